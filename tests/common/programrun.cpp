#include "programrun.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace {
constexpr int CONNECT_WAIT = 500;           // milliseconds for each try
constexpr int BELOW_EPHEMERAL_PORTS = 8000; // ports just below the ephemeral range to draw from
constexpr int PRIVILEGED_PORTS = 1024;
constexpr int PORT_ATTEMPTS = 50;
} // namespace

PrivateDirectory::PrivateDirectory()
{
    QFile::setPermissions(path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QProcessEnvironment ProgramEnvironment(const QString& directory, const QString& platform)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), directory);
    environment.insert(QStringLiteral("XDG_STATE_HOME"), directory);
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("JOURNAL_STREAM"));
    if (!platform.isEmpty())
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    return environment;
}

quint16 FreeLoopbackPort()
{
    // Below the kernel's ephemeral range: a port inside it can be taken by any client's
    // connection between this probe and the program's listen.
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    int lowest = 0;
    if (range.open(QIODevice::ReadOnly))
        lowest = QString::fromLatin1(range.readAll()).split(QLatin1Char('\t')).value(0).toInt();
    if (lowest > BELOW_EPHEMERAL_PORTS + PRIVILEGED_PORTS) {
        for (int attempt = 0; attempt < PORT_ATTEMPTS; ++attempt) {
            const auto port =
                quint16(lowest - 1 - QRandomGenerator::global()->bounded(BELOW_EPHEMERAL_PORTS));
            QTcpServer probe;
            if (probe.listen(QHostAddress::LocalHost, port))
                return port;
        }
    }
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool WaitUntilListening(quint16 port, int timeout, const std::function<bool()>& stop)
{
    return QTest::qWaitFor(
        [&] {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port);
            return socket.waitForConnected(CONNECT_WAIT) || (stop && stop());
        },
        timeout);
}
