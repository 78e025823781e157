#include "framereport.h"

#include "linkprotocol.h"
#include "modbuscrc.h"

namespace {
constexpr int CRC_AT = 7;  // the CRC follows the six header bytes and the mode byte
constexpr int MODE_AT = 6; // the mode byte follows the register count
constexpr quint8 BYTE_MASK = 0xFF;
constexpr int BITS_PER_BYTE = 8;
const QByteArray WRITE_HEADER = QByteArray::fromHex("0110001A0001"); // unit 1, register 26, 1

const QString CRC_BAD = QStringLiteral("CRC bad (expected %1): frame ignored");
const QString NOT_A_WRITE =
    QStringLiteral("CRC ok, but not a write of register 26 to unit 1: frame ignored");
const QString KNOWN_MODE = QStringLiteral("CRC ok, mode %1 %2");
const QString UNKNOWN_MODE = QStringLiteral("CRC ok, mode %1 is unknown");

QByteArray CrcBytes(quint16 crc)
{
    QByteArray bytes;
    bytes.append(char(crc & BYTE_MASK)); // low byte first
    bytes.append(char(crc >> BITS_PER_BYTE));
    return bytes;
}
} // namespace

QString HexBytes(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

FrameReport FrameReport::inspect(const QByteArray& frame)
{
    const QByteArray expectedCrc = CrcBytes(Crc16Modbus(QByteArrayView(frame).first(CRC_AT)));
    if (frame.mid(CRC_AT) != expectedCrc)
        return {CRC_BAD.arg(HexBytes(expectedCrc)), false};
    if (!frame.startsWith(WRITE_HEADER))
        return {NOT_A_WRITE, false};
    const quint8 mode = quint8(frame[MODE_AT]);
    const QString modeHex = HexBytes(frame.mid(MODE_AT, 1));
    for (const AlarmCommand& command : AlarmCommands()) {
        if (quint8(command.mode) == mode)
            return {KNOWN_MODE.arg(modeHex, command.caption), true};
    }
    return {UNKNOWN_MODE.arg(modeHex), true};
}

QByteArray FrameReport::writeReply()
{
    return WRITE_HEADER + CrcBytes(Crc16Modbus(WRITE_HEADER));
}
