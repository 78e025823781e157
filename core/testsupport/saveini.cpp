#include "saveini.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace {
const QString CR_LF = QStringLiteral("\r\n");
} // namespace

QStringList SaveIni::lines() const
{
    QStringList out = {QStringLiteral("[System]"), QStringLiteral("Softname=") + softname,
                       QStringLiteral("Developer=") + developer,
                       QStringLiteral("Server_IP=") + serverIp,
                       QStringLiteral("Server_Port=") + serverPort};
    if (!name.isEmpty())
        out << QStringLiteral("Name=") + name;
    for (int row = 0; row < ROWS; ++row) {
        out << QStringLiteral("[Com%1]").arg(row + 1)
            << QStringLiteral("Enabled=") + enabled[size_t(row)]
            << QStringLiteral("Com_Num=") + comNum[size_t(row)]
            << QStringLiteral("Com_Bps=") + comBps[size_t(row)];
        if (!unitNames[size_t(row)].isEmpty())
            out << QStringLiteral("Name=") + unitNames[size_t(row)];
    }
    return out;
}

QByteArray SaveIni::bytes() const
{
    QStringEncoder encoder("GBK");
    return encoder(lines().join(CR_LF) + CR_LF);
}

QStringList IniLines(const QByteArray& bytes)
{
    QStringDecoder decoder("GBK");
    QStringList lines = QString(decoder(bytes)).split(CR_LF);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}
