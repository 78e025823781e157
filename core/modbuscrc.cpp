/*
 * Folds each byte into a 16-bit register, lowest bit first, without a table or state kept between
 * calls; empty input returns 0xFFFF.
 */
#include "modbuscrc.h"

namespace {
constexpr quint16 CRC_START = 0xFFFF;
constexpr quint16 CRC_POLYNOMIAL = 0xA001; // 0x8005 bit-reversed
constexpr int BITS_PER_BYTE = 8;
} // namespace

quint16 Crc16Modbus(QByteArrayView bytes)
{
    quint16 crc = CRC_START;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < BITS_PER_BYTE; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ CRC_POLYNOMIAL) : quint16(crc >> 1);
    }
    return crc;
}
