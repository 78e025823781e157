/*
 * Turns a settings text such as "9600,n,8,1" into typed line settings. The four fields are checked
 * from left to right and the first bad one ends the parse with nullopt, so a caller never sees a
 * half-filled result.
 */
#include "terminal/serialport.h"

#include <QStringList>

namespace {
constexpr int SETTINGS_FIELDS = 4;
} // namespace

std::optional<SerialPort::LineSettings> SerialPort::parseSettings(const QString& settings)
{
    const QStringList fields = settings.split(QLatin1Char(','));
    // Empty parts count as fields: "9600,,8,1" passes here and fails at the parity, while a
    // trailing comma makes five fields and fails at once.
    if (fields.size() != SETTINGS_FIELDS)
        return std::nullopt;
    LineSettings line;

    const QString rate = fields.at(0).trimmed();
    bool ok = false;
    // An empty rate clears ok, which ends the test below before at(0) could read past the text.
    const qint32 baud = rate.toInt(&ok);
    // toInt takes a sign; a rate is digits only.
    if (!ok || baud <= 0 || rate.at(0) == QLatin1Char('+'))
        return std::nullopt;
    line.baudRate = baud;

    const QString parity = fields.at(1).trimmed().toLower();
    if (parity == QLatin1String("n"))
        line.parity = QSerialPort::NoParity;
    else if (parity == QLatin1String("e"))
        line.parity = QSerialPort::EvenParity;
    else if (parity == QLatin1String("o"))
        line.parity = QSerialPort::OddParity;
    else if (parity == QLatin1String("m"))
        line.parity = QSerialPort::MarkParity;
    else if (parity == QLatin1String("s"))
        line.parity = QSerialPort::SpaceParity;
    else
        return std::nullopt;

    const int dataBits = fields.at(2).trimmed().toInt(&ok);
    if (!ok || dataBits < QSerialPort::Data5 || dataBits > QSerialPort::Data8)
        return std::nullopt;
    // The enum's values are the bit counts themselves, so the range check above makes this cast
    // valid.
    line.dataBits = QSerialPort::DataBits(dataBits);

    const QString stop = fields.at(3).trimmed();
    if (stop == QLatin1String("1"))
        line.stopBits = QSerialPort::OneStop;
    else if (stop == QLatin1String("1.5"))
        line.stopBits = QSerialPort::OneAndHalfStop;
    else if (stop == QLatin1String("2"))
        line.stopBits = QSerialPort::TwoStop;
    else
        return std::nullopt;
    return line;
}
