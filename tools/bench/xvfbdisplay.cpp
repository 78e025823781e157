/*
 * Starts an X server as a child process and learns its display number from the child's stdout.
 * start() blocks until a full line has arrived, and fails when the server closes its output or
 * READY_WAIT runs out. name() is set only on success.
 */
#include "xvfbdisplay.h"

#include "benchclock.h"

#include <QDir>
#include <poll.h>
#include <unistd.h>

namespace {
const QString XVFB = QStringLiteral("/usr/bin/Xvfb");
// -displayfd 1: Xvfb picks a free number and writes it to stdout once it accepts clients.
const QStringList XVFB_ARGUMENTS{QStringLiteral("-displayfd"),   QStringLiteral("1"),
                                 QStringLiteral("-screen"),      QStringLiteral("0"),
                                 QStringLiteral("1600x1024x24"), QStringLiteral("-nolisten"),
                                 QStringLiteral("tcp")};
} // namespace

bool XvfbDisplay::start(const QString& logDirectory, QString* error)
{
    if (!m_xvfb.start(XVFB, XVFB_ARGUMENTS,
                      ChildProgram::environment({}, {QStringLiteral("DISPLAY")}), {},
                      QDir(logDirectory).filePath(QStringLiteral("xvfb.log")), true, error))
        return false;
    const std::int64_t start = BenchClock::nowNs();
    QByteArray out;
    // The number may arrive in pieces, such as "9" and then "9\n"; only the line break shows that
    // it is complete.
    while (!out.contains('\n')) {
        const int left = READY_WAIT - int(BenchClock::msSince(start));
        pollfd p{m_xvfb.stdoutFd(), POLLIN, 0};
        char buffer[64];
        ssize_t n = 0;
        // A read of 0 bytes means that Xvfb closed its output, usually because it ended, and its
        // log then goes into the error.
        if (left <= 0 || ::poll(&p, 1, left) <= 0 ||
            (n = ::read(m_xvfb.stdoutFd(), buffer, sizeof buffer)) <= 0) {
            *error = QStringLiteral("Xvfb reported no display: ") + m_xvfb.logTail();
            return false;
        }
        out.append(buffer, n);
    }
    // "99\n" becomes ":99", the form DISPLAY takes.
    m_name = QLatin1Char(':') + QString::fromLatin1(out.trimmed());
    return true;
}
