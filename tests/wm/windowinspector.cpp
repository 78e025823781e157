#include "windowinspector.h"

#include "commandrun.h"
#include "xdotooltitle.h"

#include <QRegularExpression>

namespace {
const QString XPROP = QStringLiteral("xprop");
const QString XWININFO = QStringLiteral("xwininfo");
const QString XDOTOOL = QStringLiteral("xdotool");
const QStringList ROOT{QStringLiteral("-root")};

int Field(const QString& xwininfo, const QString& name)
{
    const QRegularExpression line(QStringLiteral("^\\s*") + QRegularExpression::escape(name) +
                                      QStringLiteral(":\\s*(-?\\d+)"),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(xwininfo);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}
} // namespace

WindowInspector::WindowInspector(const QString& display)
    : m_environment(QProcessEnvironment::systemEnvironment())
{
    // Replaces an inherited DISPLAY, so that the tools do not ask the desktop the tests were
    // started from.
    m_environment.insert(QStringLiteral("DISPLAY"), display);
}

QString WindowInspector::run(const QString& program, const QStringList& arguments, bool* ok)
{
    const CommandRun run = RunCommand(m_environment, program, arguments, COMMAND_WAIT);
    if (ok)
        *ok = run.finished && run.succeeded;
    return run.output;
}

QList<int> WindowInspector::cardinals(const QStringList& target, const QString& property)
{
    const QString output = run(XPROP, target + QStringList{property});
    QList<int> numbers;
    // A property that is set prints like "_NET_WORKAREA(CARDINAL) = 0, 0, 1280, 770", which gives
    // 0, 0, 1280 and 770. One that is not set prints no type in brackets and fails this test.
    if (!output.startsWith(property + QStringLiteral("(CARDINAL)")))
        return numbers;
    for (const QString& number : output.section(QLatin1Char('='), 1).split(QLatin1Char(',')))
        numbers.append(number.trimmed().toInt());
    return numbers;
}

bool WindowInspector::managerRunning()
{
    // Looks only at the property, not at whether its window still lives, so one left by an ended
    // manager would count as running.
    return run(XPROP, ROOT + QStringList{QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
        .contains(QStringLiteral("window id"));
}

void WindowInspector::forgetManager()
{
    for (const char* property : {"_NET_SUPPORTING_WM_CHECK", "_NET_WORKAREA"})
        run(XPROP, ROOT + QStringList{QStringLiteral("-remove"), QLatin1String(property)});
}

QRect WindowInspector::workArea()
{
    const QList<int> area = cardinals(ROOT, QStringLiteral("_NET_WORKAREA"));
    // The property holds four numbers per desktop; the first four, those of the first desktop, are
    // used.
    if (area.size() < 4)
        return {};
    return QRect(area[0], area[1], area[2], area[3]);
}

QString WindowInspector::mainWindow(qint64 pid, const QString& title)
{
    // With --all a window must match both the pid and the name; otherwise either one would do.
    const QStringList windows =
        run(XDOTOOL, {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--pid"),
                      QString::number(pid), QStringLiteral("--name"), XdotoolExactTitle(title)})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QString largest;
    qint64 largestArea = 0;
    for (const QString& window : windows) {
        const QRect client = clientGeometry(window);
        const qint64 area = qint64(client.width()) * client.height();
        // Starting from 0, the strict comparison keeps the first of equally large windows. A 22x22
        // icon (484) loses to an 800x600 window (480000).
        if (client.isValid() && area > largestArea) {
            largest = window;
            largestArea = area;
        }
    }
    return largest;
}

QStringList WindowInspector::states(const QString& window)
{
    return atoms(window, QStringLiteral("_NET_WM_STATE"));
}

QStringList WindowInspector::allowedActions(const QString& window)
{
    return atoms(window, QStringLiteral("_NET_WM_ALLOWED_ACTIONS"));
}

QStringList WindowInspector::atoms(const QString& window, const QString& property)
{
    const QString output = run(XPROP, {QStringLiteral("-id"), window, property});
    if (!output.startsWith(property + QStringLiteral("(ATOM)")))
        return {};
    QStringList atoms;
    // An empty property leaves one blank piece after '=', which must not count as an atom.
    for (const QString& atom : output.section(QLatin1Char('='), 1).split(QLatin1Char(',')))
        if (!atom.trimmed().isEmpty())
            atoms.append(atom.trimmed());
    return atoms;
}

QMargins WindowInspector::frameExtents(const QString& window)
{
    // EWMH order: left, right, top, bottom.
    const QList<int> extents =
        cardinals({QStringLiteral("-id"), window}, QStringLiteral("_NET_FRAME_EXTENTS"));
    if (extents.size() != 4)
        return {};
    // QMargins takes left, top, right, bottom, hence the swapped middle indexes: 1, 1, 20, 5
    // becomes left 1, top 20, right 1, bottom 5.
    return QMargins(extents[0], extents[2], extents[1], extents[3]);
}

QRect WindowInspector::clientGeometry(const QString& window)
{
    const QString output = run(XWININFO, {QStringLiteral("-id"), window});
    const int width = Field(output, QStringLiteral("Width"));
    const int height = Field(output, QStringLiteral("Height"));
    if (width <= 0 || height <= 0)
        return {};
    return QRect(Field(output, QStringLiteral("Absolute upper-left X")),
                 Field(output, QStringLiteral("Absolute upper-left Y")), width, height);
}

QString WindowInspector::otherWindow(qint64 pid, const QString& main)
{
    const QStringList windows =
        run(XDOTOOL, {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                      QStringLiteral("--pid"), QString::number(pid)})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& window : windows)
        if (window != main)
            return window;
    return {};
}

bool WindowInspector::iconic(const QString& window)
{
    return run(XPROP, {QStringLiteral("-id"), window, QStringLiteral("WM_STATE")})
        .contains(QStringLiteral("window state: Iconic"));
}

bool WindowInspector::minimise(const QString& window)
{
    bool ok = false;
    // Success means that xdotool ended well, not that the window is minimised yet; iconic() tells
    // that.
    run(XDOTOOL, {QStringLiteral("windowminimize"), window}, &ok);
    return ok;
}

bool WindowInspector::click(const QString& window, const QPoint& at)
{
    bool ok = false;
    // Moving and clicking share one xdotool run. The click names no window, so it goes to whatever
    // lies under the pointer.
    run(XDOTOOL,
        {QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(at.x()),
         QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")},
        &ok);
    return ok;
}

QString WindowInspector::visibleWindow(qint64 pid, const QString& title)
{
    QStringList arguments{QStringLiteral("search"), QStringLiteral("--all"),
                          QStringLiteral("--onlyvisible")};
    if (pid > 0)
        arguments << QStringLiteral("--pid") << QString::number(pid);
    arguments << QStringLiteral("--name") << XdotoolExactTitle(title);
    return run(XDOTOOL, arguments).section(QLatin1Char('\n'), 0, 0).trimmed();
}

QList<qulonglong> WindowInspector::stacking()
{
    const QString output =
        run(XPROP, ROOT + QStringList{QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    QList<qulonglong> windows;
    const QRegularExpression id(QStringLiteral("0x[0-9a-fA-F]+"));
    for (auto match = id.globalMatch(output.section(QLatin1Char('#'), 1)); match.hasNext();)
        windows << match.next().captured().toULongLong(nullptr, 16);
    return windows;
}

bool WindowInspector::urgent(const QString& window)
{
    return run(XPROP, {QStringLiteral("-id"), window, QStringLiteral("WM_HINTS")})
               .contains(QStringLiteral("urgency"), Qt::CaseInsensitive) ||
           states(window).contains(QStringLiteral("_NET_WM_STATE_DEMANDS_ATTENTION"));
}

QString WindowInspector::title(const QString& window)
{
    return run(XDOTOOL, {QStringLiteral("getwindowname"), window}).trimmed();
}

bool WindowInspector::activate(const QString& window)
{
    bool ok = false;
    run(XDOTOOL, {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window}, &ok);
    return ok;
}

bool WindowInspector::key(const QString& keys)
{
    bool ok = false;
    run(XDOTOOL, {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys}, &ok);
    return ok;
}
