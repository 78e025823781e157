#include "freeloopbackport.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTcpServer>

namespace {
constexpr int BELOW_EPHEMERAL_PORTS = 8000; // ports just below the ephemeral range to draw from
constexpr int PRIVILEGED_PORTS = 1024;
constexpr int PORT_ATTEMPTS = 50;
} // namespace

quint16 FreeLoopbackPort()
{
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    int lowest = 0;
    if (range.open(QIODevice::ReadOnly))
        lowest = QString::fromLatin1(range.readAll()).split(QLatin1Char('\t')).value(0).toInt();
    if (lowest > BELOW_EPHEMERAL_PORTS + PRIVILEGED_PORTS) {
        for (int attempt = 0; attempt < PORT_ATTEMPTS; ++attempt) {
            const auto port =
                quint16(lowest - 1 - QRandomGenerator::global()->bounded(BELOW_EPHEMERAL_PORTS));
            QTcpServer probe;
            if (probe.listen(QHostAddress::AnyIPv4, port))
                return port;
        }
    }
    QTcpServer probe;
    probe.listen(QHostAddress::AnyIPv4, 0);
    return probe.serverPort();
}
