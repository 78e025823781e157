/*
 * Moves the pointer and types on one X display by writing commands to an xdotool process that
 * stays open. start() must succeed first, since the other methods need its pipes or the display it
 * stores. Most actions are a send() followed by a sync(), so they return once xdotool has worked
 * through the lines; findWindow() runs separate processes instead. An action that returns false
 * may already have been carried out in part.
 */
#include "xdotoolsession.h"

#include "benchclock.h"
#include "xdotooltitle.h"

#include <QDir>
#include <poll.h>
#include <unistd.h>

namespace {
const QString XDOTOOL = QStringLiteral("/usr/bin/xdotool");
} // namespace

bool XdotoolSession::start(const QString& display, const QString& logDirectory, QString* error)
{
    m_display = display;
    m_logDirectory = logDirectory;
    // The "-" makes xdotool read its commands from stdin. The display and log directory are kept
    // because findWindow() starts its own processes with them.
    return m_xdotool.start(XDOTOOL, {QStringLiteral("-")},
                           ChildProgram::environment({QStringLiteral("DISPLAY=") + display}), {},
                           QDir(logDirectory).filePath(QStringLiteral("xdotool.log")), true, error);
}

bool XdotoolSession::send(const QString& lines)
{
    const QByteArray bytes = lines.toUtf8();
    // A short write counts as a failure; the rest is not sent again.
    return ::write(m_xdotool.stdinFd(), bytes.constData(), size_t(bytes.size())) == bytes.size();
}

bool XdotoolSession::sync()
{
    if (!send(QStringLiteral("getmouselocation\n")))
        return false;
    const std::int64_t start = BenchClock::nowNs();
    char c = 0;
    for (;;) {
        // The whole answer shares one COMMAND_WAIT: after 1200 ms the next poll may wait 3800. The
        // test for left <= 0 must come before the poll, where a negative timeout means waiting
        // without end.
        const int left = COMMAND_WAIT - int(BenchClock::msSince(start));
        pollfd p{m_xdotool.stdoutFd(), POLLIN, 0};
        // Reading single bytes takes nothing beyond the line break that ends this answer.
        if (left <= 0 || ::poll(&p, 1, left) <= 0 || ::read(m_xdotool.stdoutFd(), &c, 1) != 1)
            return false;
        if (c == '\n')
            return true;
    }
}

QString XdotoolSession::findWindow(pid_t pid, const QString& title, int timeout)
{
    // A search that finds nothing fails, which would end a script: a program of its own.
    const std::int64_t start = BenchClock::nowNs();
    while (BenchClock::msSince(start) < timeout) {
        ChildProgram search;
        QString error;
        if (search.start(XDOTOOL,
                         {QStringLiteral("search"), QStringLiteral("--all"),
                          QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                          QString::number(pid), QStringLiteral("--name"), XdotoolExactTitle(title)},
                         ChildProgram::environment({QStringLiteral("DISPLAY=") + m_display}), {},
                         QDir(m_logDirectory).filePath(QStringLiteral("xdotool-search.log")), true,
                         &error)) {
            QByteArray out;
            char buffer[256];
            ssize_t n = 0;
            pollfd p{search.stdoutFd(), POLLIN, 0};
            // Reads until the search closes its output or stays silent for COMMAND_WAIT. The
            // caller's timeout is checked only between searches, so a slow one can run past it.
            while (::poll(&p, 1, COMMAND_WAIT) > 0 &&
                   (n = ::read(search.stdoutFd(), buffer, sizeof buffer)) > 0)
                out.append(buffer, n);
            search.waitForEnd(COMMAND_WAIT);
            // Several matches come one per line and the first is taken: "123\n456\n" gives "123".
            // No output gives an empty string, and the search is repeated.
            const QString window = QString::fromLatin1(out).split(QLatin1Char('\n')).value(0);
            if (!window.trimmed().isEmpty())
                return window.trimmed();
        }
        BenchClock::pause(WINDOW_POLL);
    }
    return {};
}

bool XdotoolSession::click(const QString& window, const QPoint& at)
{
    return send(QStringLiteral("mousemove --window %1 %2 %3\nclick 1\n")
                    .arg(window)
                    .arg(at.x())
                    .arg(at.y())) &&
           sync();
}

bool XdotoolSession::move(const QString& window, const QPoint& to)
{
    return send(QStringLiteral("windowmove --sync %1 %2 %3\n")
                    .arg(window)
                    .arg(to.x())
                    .arg(to.y())) &&
           sync();
}

bool XdotoolSession::typeInto(const QString& window, const QString& keys, const QString& text)
{
    // The keys are pressed before the text is typed, so they can prepare the field. A line break
    // ends a command, so neither keys nor text may contain one.
    return send(QStringLiteral("windowfocus --sync %1\nkey %2\ntype %3\n")
                    .arg(window, keys, text)) &&
           sync();
}

std::int64_t XdotoolSession::pressAndRelease(const QString& window, const QPoint& at, int settle)
{
    // The program sees the pointer arrive before the press, as under a real hand.
    if (!send(
            QStringLiteral("mousemove --window %1 %2 %3\n").arg(window).arg(at.x()).arg(at.y())) ||
        !sync())
        return 0;
    BenchClock::pause(settle);
    // Waiting for the press here makes the second pause count from a press that xdotool has
    // carried out.
    if (!send(QStringLiteral("mousedown 1\n")) || !sync())
        return 0;
    BenchClock::pause(settle);
    // No sync() after the release: its round trip would delay the returned time.
    if (!send(QStringLiteral("mouseup 1\n")))
        return 0;
    return BenchClock::nowNs();
}
