#include "programrun.h"

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <csignal>

namespace {
constexpr int CONNECT_WAIT = 500; // milliseconds for each try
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
    // Dropped even when platform is empty, so that a setting inherited from the shell does not
    // reach the program.
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("JOURNAL_STREAM"));
    if (!platform.isEmpty())
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    return environment;
}

bool WaitUntilListening(quint16 port, int timeout, const std::function<bool()>& stop)
{
    return QTest::qWaitFor(
        [&] {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port);
            // A stop() that holds also yields true, so the caller must check which condition ended
            // the wait.
            return socket.waitForConnected(CONNECT_WAIT) || (stop && stop());
        },
        timeout);
}

bool HangUpAndWaitFor(QProcess& program, QByteArray& log, const QByteArray& line, int timeout)
{
    const qsizetype from = log.size();
    if (::kill(pid_t(program.processId()), SIGHUP) != 0)
        return false;
    return QTest::qWaitFor(
        [&] {
            log += program.readAllStandardError();
            return log.indexOf(line, from) >= 0;
        },
        timeout);
}
