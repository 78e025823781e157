#include "virtualdisplay.h"

#include <QElapsedTimer>
#include <poll.h>
#include <unistd.h>

namespace {
const QString XVFB = QStringLiteral("Xvfb");
// -displayfd 1: Xvfb picks a free number and writes it to stdout once it accepts clients.
// -noreset: without it the server resets whenever its last client leaves, and a program that
// connects during the reset (the next test's, right after the last one ended) is refused.
const QStringList XVFB_ARGUMENTS{QStringLiteral("-displayfd"),   QStringLiteral("1"),
                                 QStringLiteral("-screen"),      QStringLiteral("0"),
                                 QStringLiteral("1600x1024x24"), QStringLiteral("-nolisten"),
                                 QStringLiteral("tcp"),          QStringLiteral("-noreset")};
} // namespace

bool VirtualDisplay::start(QString* error, const QString& logPath)
{
    QString why;
    if (!m_xvfb.start(XVFB, XVFB_ARGUMENTS,
                      ChildProgram::environment({}, {QStringLiteral("DISPLAY")}), {}, logPath, true,
                      &why)) {
        *error = QStringLiteral("Xvfb did not start (is the package xvfb installed?): ") + why;
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    QByteArray out;
    while (!out.contains('\n')) {
        const qint64 left = READY_WAIT - clock.elapsed();
        pollfd p{m_xvfb.stdoutFd(), POLLIN, 0};
        char buffer[64];
        ssize_t n = 0;
        if (left <= 0 || ::poll(&p, 1, int(left)) <= 0 ||
            (n = ::read(m_xvfb.stdoutFd(), buffer, sizeof buffer)) <= 0)
            break;
        out.append(buffer, n);
    }
    bool number = false;
    out.trimmed().toInt(&number);
    if (!out.contains('\n') || !number) {
        *error = QStringLiteral("Xvfb reported no display number: ") + m_xvfb.logTail();
        m_xvfb.kill();
        return false;
    }
    m_name = QLatin1Char(':') + QString::fromLatin1(out.trimmed());
    return true;
}

void VirtualDisplay::stop()
{
    m_xvfb.stop();
    m_name.clear();
}

QProcessEnvironment VirtualDisplay::environment(const QString& runtimeDirectory) const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_name);
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    if (!runtimeDirectory.isEmpty())
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDirectory);
    return environment;
}
