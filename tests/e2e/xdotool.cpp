#include "xdotool.h"

#include "commandrun.h"
#include "xdotooltitle.h"

#include <QRegularExpression>
#include <QTest>

namespace {
const QString XDOTOOL = QStringLiteral("xdotool");
const QString IMPORT = QStringLiteral("import"); // ImageMagick
} // namespace

Xdotool::Xdotool(const QString& display) : m_environment(QProcessEnvironment::systemEnvironment())
{
    m_environment.insert(QStringLiteral("DISPLAY"), display);
}

bool Xdotool::run(const QString& program, const QStringList& arguments, QString* output)
{
    const CommandRun run = RunCommand(m_environment, program, arguments, COMMAND_WAIT);
    if (!run.finished) {
        m_lastError = program + QStringLiteral(" did not finish: ") + arguments.join(u' ');
        return false;
    }
    if (output)
        *output = run.output;
    if (!run.succeeded) {
        m_lastError =
            program + u' ' + arguments.join(u' ') + QStringLiteral(" failed: ") + run.errors;
        return false;
    }
    return true;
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
    QString found;
    const bool shown = QTest::qWaitFor(
        [&] {
            QString output;
            run(XDOTOOL,
                {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                 QStringLiteral("--pid"), QString::number(pid), QStringLiteral("--name"),
                 XdotoolExactTitle(title)},
                &output);
            found = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts).value(0);
            return !found.isEmpty();
        },
        timeout);
    return shown ? found : QString();
}

bool Xdotool::click(const QString& window, const QPoint& at)
{
    return run(XDOTOOL, {QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                         QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                         QStringLiteral("1")});
}

bool Xdotool::move(const QString& window, const QPoint& to)
{
    return run(XDOTOOL, {QStringLiteral("windowmove"), window, QString::number(to.x()),
                         QString::number(to.y())});
}

bool Xdotool::focus(const QString& window)
{
    return run(XDOTOOL, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
}

bool Xdotool::key(const QString& window, const QString& keys)
{
    return focus(window) && run(XDOTOOL, {QStringLiteral("key"), keys});
}

bool Xdotool::type(const QString& window, const QString& text)
{
    return focus(window) && run(XDOTOOL, {QStringLiteral("type"), text});
}

QSize Xdotool::size(const QString& window)
{
    QString output;
    if (!run(XDOTOOL, {QStringLiteral("getwindowgeometry"), window}, &output))
        return {};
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
