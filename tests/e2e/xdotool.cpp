/*
 * Drives a virtual display by running xdotool, and ImageMagick's import for pictures. Pointer,
 * window and key commands go through xdotool(), which starts a program for each command until
 * startSession succeeds and from then on writes lines to one process. Commands whose output is
 * needed, the searches and the geometry, go through run() in either mode, so the session's stdout
 * carries nothing but the answers syncSession waits for. A failing run or session exchange leaves
 * its reason in m_lastError, which a later success does not clear.
 */
#include "xdotool.h"

#include "commandrun.h"
#include "xdotooltitle.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>
#include <poll.h>
#include <unistd.h>

namespace {
const QString XDOTOOL = QStringLiteral("xdotool");
const QString IMPORT = QStringLiteral("import"); // ImageMagick
} // namespace

Xdotool::Xdotool(const QString& display) : m_environment(QProcessEnvironment::systemEnvironment())
{
    // Replaces a DISPLAY inherited from the test's own environment, so that both kinds of run
    // reach the given display.
    m_environment.insert(QStringLiteral("DISPLAY"), display);
}

bool Xdotool::startSession(const QString& logPath, QString* error)
{
    // The result selects the mode for later commands: after a failed start they keep running as
    // separate programs.
    m_inSession = m_session.start(XDOTOOL, {QStringLiteral("-")}, m_environment.toStringList(), {},
                                  logPath, true, error);
    return m_inSession;
}

void Xdotool::pause(int milliseconds)
{
    // With no descriptors, poll is a plain sleep that handles no Qt events, while qWait keeps
    // handling them.
    if (m_inSession)
        ::poll(nullptr, 0, milliseconds);
    else
        QTest::qWait(milliseconds);
}

bool Xdotool::run(const QString& program, const QStringList& arguments, QString* output)
{
    const CommandRun run = RunCommand(m_environment, program, arguments, COMMAND_WAIT);
    if (!run.finished) {
        m_lastError = program + QStringLiteral(" did not finish: ") + arguments.join(u' ');
        return false;
    }
    // Handed over before the exit code is checked, so a caller such as windowsOf can use the
    // output of a failed run. A run that did not finish leaves *output untouched.
    if (output)
        *output = run.output;
    if (!run.succeeded) {
        m_lastError =
            program + u' ' + arguments.join(u' ') + QStringLiteral(" failed: ") + run.errors;
        return false;
    }
    return true;
}

bool Xdotool::sendLine(const QStringList& arguments)
{
    const QByteArray bytes = (arguments.join(u' ') + u'\n').toUtf8();
    // The newline ends the command for xdotool. A partial write counts as a failure, because the
    // rest of the line is not sent again.
    if (::write(m_session.stdinFd(), bytes.constData(), size_t(bytes.size())) == bytes.size())
        return true;
    m_lastError = QStringLiteral("xdotool - did not take: ") + arguments.join(u' ') +
                  QLatin1Char(' ') + m_session.logTail();
    return false;
}

bool Xdotool::syncSession()
{
    // A query answers one line once everything before it is done.
    if (!sendLine({QStringLiteral("getmouselocation")}))
        return false;
    QElapsedTimer clock;
    clock.start();
    char c = 0;
    for (;;) {
        const qint64 left = COMMAND_WAIT - clock.elapsed();
        pollfd p{m_session.stdoutFd(), POLLIN, 0};
        // COMMAND_WAIT covers the whole answer, not each byte. The check on left comes first
        // because a negative timeout would make poll wait without limit. Reading single bytes
        // stops exactly at the newline, so nothing of a later answer is consumed.
        if (left <= 0 || ::poll(&p, 1, int(left)) <= 0 ||
            ::read(m_session.stdoutFd(), &c, 1) != 1) {
            m_lastError = QStringLiteral("xdotool - did not answer: ") + m_session.logTail();
            return false;
        }
        if (c == '\n')
            return true;
    }
}

bool Xdotool::xdotool(const QStringList& arguments, bool sync)
{
    // Without a session, sync has no effect: run() returns only after the program has ended or its
    // wait has run out.
    if (!m_inSession)
        return run(XDOTOOL, arguments);
    return sendLine(arguments) && (!sync || syncSession());
}

QStringList Xdotool::windowsOf(qint64 pid)
{
    QString output;
    // Exit code 1 only says that nothing matched.
    run(XDOTOOL,
        {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
         QString::number(pid)},
        &output);
    return output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString Xdotool::findWindow(qint64 pid, const QString& title, int timeout)
{
    // A search that finds nothing fails, which would end a session: a program of its own.
    QString found;
    const auto look = [&] {
        QString output;
        // By default xdotool search accepts a window that meets any one of the conditions; --all
        // demands both the process and the title. If several windows match, the first line of
        // output is taken.
        run(XDOTOOL,
            {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
             QStringLiteral("--pid"), QString::number(pid), QStringLiteral("--name"),
             XdotoolExactTitle(title)},
            &output);
        found = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts).value(0).trimmed();
        return !found.isEmpty();
    };
    if (!m_inSession)
        return QTest::qWaitFor(look, timeout) ? found : QString();
    QElapsedTimer clock;
    clock.start();
    // Looks at least once, even with a timeout of 0. The time is checked only between looks, so
    // the call can outlast timeout by a pause and a search.
    do {
        if (look())
            return found;
        pause(POLL);
    } while (clock.elapsed() < timeout);
    return {};
}

bool Xdotool::click(const QString& window, const QPoint& at)
{
    return xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                    QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                    QStringLiteral("1")});
}

bool Xdotool::move(const QString& window, const QPoint& to)
{
    return xdotool(
        {QStringLiteral("windowmove"), window, QString::number(to.x()), QString::number(to.y())});
}

bool Xdotool::focus(const QString& window)
{
    // With --sync xdotool returns once the window has the focus. key() and type() depend on this,
    // since they name no window and their keys go to whichever has the focus.
    return xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
}

bool Xdotool::key(const QString& window, const QString& keys)
{
    return focus(window) && xdotool({QStringLiteral("key"), keys});
}

bool Xdotool::type(const QString& window, const QString& text)
{
    return focus(window) && xdotool({QStringLiteral("type"), text});
}

bool Xdotool::pressAndRelease(const QString& window, const QPoint& at, int settle)
{
    // The program sees the pointer arrive before the press, as under a real hand.
    if (!xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                  QString::number(at.x()), QString::number(at.y())}))
        return false;
    pause(settle);
    if (!xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}))
        return false;
    pause(settle);
    return xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}, false);
}

QSize Xdotool::size(const QString& window)
{
    QString output;
    if (!run(XDOTOOL, {QStringLiteral("getwindowgeometry"), window}, &output))
        return {};
    // "Geometry: 800x600" gives QSize(800, 600); the default QSize returned on failure is invalid.
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("Geometry: (\\d+)x(\\d+)")).match(output);
    if (!match.hasMatch())
        return {};
    return {match.captured(1).toInt(), match.captured(2).toInt()};
}

bool Xdotool::screenshot(const QString& window, const QString& path)
{
    return run(IMPORT, {QStringLiteral("-window"), window, path});
}
