#include "childprocess.h"
#include "programdirectory.h"
#include "virtualdisplay.h"
#include "windowinspector.h"

#include <QFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

namespace {
constexpr int MANAGER_WAIT = 10000;   // milliseconds for the window manager to announce itself
constexpr int TRAY_WAIT = 10000;      // milliseconds for tint2's tray to start
constexpr int WINDOW_WAIT = 15000;    // milliseconds for a main window to show and be framed
constexpr int CENTRE_WAIT = 10000;    // milliseconds for the frame to stand centred
constexpr int TOLERANCE = 2;          // half pixels: the frame's centre within 1 px
const QPoint TRAY_ICON_POINT{10, 10}; // pixels inside the 22-pixel tray icon

const QString SERVER = QStringLiteral("server");
const QString TERMINAL = QStringLiteral("terminal");
const QString SERVER_TITLE = QStringLiteral("QuillonV1.0");
const QString DEFAULT_SAVE_INI = QStringLiteral(DEFAULT_SAVE_INI_PATH);
const QByteArray SOFTNAME_KEY = "Softname=";
const QString SKIP_TASKBAR = QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR");
const QString MINIMIZE_ACTION = QStringLiteral("_NET_WM_ACTION_MINIMIZE");
const QString OPENBOX = QStringLiteral("openbox");
const QString XFWM4 = QStringLiteral("xfwm4");
const QString BUS_DAEMON = QStringLiteral("dbus-daemon"); // xfwm4 reads its settings over D-Bus
const QString TRAY_STARTED = QStringLiteral("systray started"); // tint2 owns the tray selection
// A panel with a taskbar and a tray, along the bottom.
const QByteArray TINT2RC = "panel_items = TS\n"
                           "panel_position = bottom center horizontal\n"
                           "panel_size = 100% 30\n"
                           "taskbar_mode = single_desktop\n"
                           "systray_icon_size = 22\n";
const QStringList TOOLS{QStringLiteral("Xvfb"),     OPENBOX,
                        QStringLiteral("tint2"),    QStringLiteral("xprop"),
                        QStringLiteral("xwininfo"), QStringLiteral("xdotool")};

// Twice the distance of the frame's centre from the area's centre, per axis: half pixels.
QPoint CentreOffset(const QRect& frame, const QRect& area)
{
    return QPoint(2 * frame.x() + frame.width() - 2 * area.x() - area.width(),
                  2 * frame.y() + frame.height() - 2 * area.y() - area.height());
}
} // namespace

// The real programs' main windows under openbox and xfwm4, with and without tint2's tray.
class tst_WindowManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void mainWindowOnDesktop_data();
    void mainWindowOnDesktop();

private:
    QProcessEnvironment desktopEnvironment(const QString& runtimeDirectory = {}) const;
    // Runs this window manager on the display, ending the one before; empty or why not.
    QString startManager(const QString& manager);
    void stopManager();

    QByteArray m_saveIni;
    QRect m_fullArea;
    QString m_terminalTitle;
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<VirtualDisplay> m_display;
    QString m_managerName;
    std::unique_ptr<ChildProcess> m_bus;
    std::unique_ptr<ChildProcess> m_manager;
    std::unique_ptr<ChildProcess> m_tint2;
    std::unique_ptr<ProgramDirectory> m_programDir;
    std::unique_ptr<ChildProcess> m_program;
};

void tst_WindowManager::initTestCase()
{
    for (const QString& tool : TOOLS)
        if (QStandardPaths::findExecutable(tool).isEmpty())
            QSKIP(qPrintable(tool + QStringLiteral(" is missing (packages xvfb, openbox, tint2, "
                                                   "x11-utils, xdotool)")));
    QFile saveIni(DEFAULT_SAVE_INI);
    QVERIFY2(saveIni.open(QIODevice::ReadOnly), qPrintable(DEFAULT_SAVE_INI));
    m_saveIni = saveIni.readAll();
    const qsizetype name = m_saveIni.indexOf(SOFTNAME_KEY);
    QVERIFY2(name >= 0, "the default Save.ini has no Softname");
    const qsizetype from = name + SOFTNAME_KEY.size();
    QStringDecoder gbk("GBK");
    m_terminalTitle = gbk(m_saveIni.mid(from, m_saveIni.indexOf('\r', from) - from));

    // One display for all rows; the manager changes between rows, the tray comes and goes with
    // tint2.
    QString error;
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    m_display = std::make_unique<VirtualDisplay>();
    QVERIFY2(m_display->start(&error), qPrintable(error));
}

QString tst_WindowManager::startManager(const QString& manager)
{
    if (manager == m_managerName && m_manager && m_manager->running())
        return {};
    stopManager();
    WindowInspector inspector(m_display->name());
    QProcessEnvironment environment = desktopEnvironment();
    QStringList arguments{QStringLiteral("--sm-disable")};
    if (manager == XFWM4) {
        // A bus of its own, gone with the manager; no accessibility bus started through it.
        m_bus = std::make_unique<ChildProcess>();
        if (!m_bus->start(BUS_DAEMON,
                          {QStringLiteral("--session"), QStringLiteral("--nofork"),
                           QStringLiteral("--print-address")},
                          environment))
            return QStringLiteral("dbus-daemon did not start");
        QString address;
        if (!QTest::qWaitFor(
                [&] {
                    address = m_bus->output().section(QLatin1Char('\n'), 0, 0).trimmed();
                    return address.startsWith(QStringLiteral("unix:"));
                },
                MANAGER_WAIT))
            return QStringLiteral("dbus-daemon told no address: ") + m_bus->output();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
        arguments = {QStringLiteral("--compositor=off"), QStringLiteral("--sm-client-disable")};
    }
    m_manager = std::make_unique<ChildProcess>();
    if (!m_manager->start(manager, arguments, environment))
        return manager + QStringLiteral(" did not start");
    if (!QTest::qWaitFor([&] { return inspector.managerRunning(); }, MANAGER_WAIT) ||
        !QTest::qWaitFor([&] { return inspector.workArea().isValid(); }, MANAGER_WAIT))
        return manager + QStringLiteral(" did not announce itself: ") + m_manager->output();
    m_fullArea = inspector.workArea();
    m_managerName = manager;
    return {};
}

void tst_WindowManager::stopManager()
{
    m_manager.reset();
    m_bus.reset();
    m_managerName.clear();
    // The next manager announces itself afresh: what the last one left on the root goes.
    WindowInspector(m_display->name()).forgetManager();
}

void tst_WindowManager::cleanupTestCase()
{
    if (m_display)
        stopManager();
    if (m_display)
        m_display->stop();
    m_display.reset();
    m_home.reset();
}

void tst_WindowManager::cleanup()
{
    if (QTest::currentTestFailed()) {
        for (ChildProcess* child : {m_program.get(), m_tint2.get(), m_manager.get(), m_bus.get()})
            if (child)
                qWarning().noquote() << "--" << child->name() << ":\n" << child->output();
    }
    m_program.reset();
    m_programDir.reset();
    m_tint2.reset();
}

QProcessEnvironment tst_WindowManager::desktopEnvironment(const QString& runtimeDirectory) const
{
    QProcessEnvironment environment = m_display->environment(runtimeDirectory);
    // Nothing of the user's desktop: no settings, and no tray reached over a session bus.
    environment.insert(QStringLiteral("HOME"), m_home->path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home->path());
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home->path());
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    return environment;
}

void tst_WindowManager::mainWindowOnDesktop_data()
{
    QTest::addColumn<QString>("manager");
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("tray");
    for (const QString& manager : {OPENBOX, XFWM4}) {
        const QByteArray m = manager.toLatin1();
        QTest::addRow("%s, server with tray", m.data()) << manager << SERVER << true;
        QTest::addRow("%s, server without tray", m.data()) << manager << SERVER << false;
        QTest::addRow("%s, terminal with tray", m.data()) << manager << TERMINAL << true;
        QTest::addRow("%s, terminal without tray", m.data()) << manager << TERMINAL << false;
    }
}

void tst_WindowManager::mainWindowOnDesktop()
{
    QFETCH(QString, manager);
    QFETCH(QString, program);
    QFETCH(bool, tray);
    if (manager == XFWM4)
        for (const QString& tool : {XFWM4, BUS_DAEMON})
            if (QStandardPaths::findExecutable(tool).isEmpty())
                QSKIP(qPrintable(tool + QStringLiteral(" is missing (packages xfwm4, dbus)")));
    QString error = startManager(manager);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    WindowInspector inspector(m_display->name());
    if (!tray) // the last row's panel is gone, with its strut
        QTRY_COMPARE_WITH_TIMEOUT(inspector.workArea(), m_fullArea, TRAY_WAIT);
    if (tray) {
        const QString tint2rc = m_home->filePath(QStringLiteral("tint2rc"));
        QFile rc(tint2rc);
        QVERIFY(rc.open(QIODevice::WriteOnly) && rc.write(TINT2RC) == TINT2RC.size());
        rc.close();
        m_tint2 = std::make_unique<ChildProcess>();
        QVERIFY(m_tint2->start(QStringLiteral("tint2"), {QStringLiteral("-c"), tint2rc},
                               desktopEnvironment()));
        QTRY_VERIFY2_WITH_TIMEOUT(m_tint2->output().contains(TRAY_STARTED),
                                  qPrintable(m_tint2->output()), TRAY_WAIT);
        // The panel's strut is in the work area before the program asks for it.
        QTRY_VERIFY_WITH_TIMEOUT(inspector.workArea().height() < m_fullArea.height(), TRAY_WAIT);
    }

    m_programDir = std::make_unique<ProgramDirectory>();
    const bool server = program == SERVER;
    QVERIFY2(m_programDir->create(
                 server ? QStringLiteral(SERVER_PATH) : QStringLiteral(TERMINAL_PATH), &error),
             qPrintable(error));
    if (!server)
        QVERIFY2(m_programDir->writeFile(QStringLiteral("Save.ini"), m_saveIni, &error),
                 qPrintable(error));
    m_program = std::make_unique<ChildProcess>();
    QVERIFY(m_program->start(m_programDir->programPath(), {},
                             desktopEnvironment(m_programDir->runtimeDirectory()),
                             m_programDir->path()));
    const QString title = server ? SERVER_TITLE : m_terminalTitle;
    QString window;
    QTRY_VERIFY_WITH_TIMEOUT(!(window = inspector.mainWindow(m_program->pid(), title)).isEmpty(),
                             WINDOW_WAIT);
    QTRY_VERIFY_WITH_TIMEOUT(!inspector.frameExtents(window).isNull(), WINDOW_WAIT);

    // Without a tray the taskbar entry is the only way back to a minimised window.
    QTRY_COMPARE_WITH_TIMEOUT(inspector.states(window).contains(SKIP_TASKBAR), tray, WINDOW_WAIT);
    // Off the taskbar or not, the frame offers to minimise the window.
    QVERIFY2(inspector.allowedActions(window).contains(MINIMIZE_ACTION),
             qPrintable(inspector.allowedActions(window).join(QLatin1Char(' '))));

    const QRect area = inspector.workArea();
    QRect frame;
    QPoint offset;
    const auto centred = [&] {
        frame = inspector.clientGeometry(window).marginsAdded(inspector.frameExtents(window));
        offset = CentreOffset(frame, area);
        return qAbs(offset.x()) <= TOLERANCE && qAbs(offset.y()) <= TOLERANCE;
    };
    const bool stood = QTest::qWaitFor(centred, CENTRE_WAIT);
    qInfo().noquote() << QStringLiteral("frame %1,%2 %3x%4 in work area %5x%6: centre off by "
                                        "%7, %8 px")
                             .arg(frame.x())
                             .arg(frame.y())
                             .arg(frame.width())
                             .arg(frame.height())
                             .arg(area.width())
                             .arg(area.height())
                             .arg(offset.x() / 2.0)
                             .arg(offset.y() / 2.0);
    QVERIFY2(stood, "the window's frame is not centred on the work area");

    if (!tray)
        return;
    // Minimised, the window keeps its state; a left click on the tray icon brings it back.
    QVERIFY(inspector.minimise(window));
    QTRY_VERIFY_WITH_TIMEOUT(inspector.iconic(window), WINDOW_WAIT);
    QVERIFY(inspector.states(window).contains(SKIP_TASKBAR));
    QString trayIcon;
    QTRY_VERIFY_WITH_TIMEOUT(
        !(trayIcon = inspector.otherWindow(m_program->pid(), window)).isEmpty(), WINDOW_WAIT);
    QVERIFY(inspector.click(trayIcon, TRAY_ICON_POINT));
    QTRY_VERIFY_WITH_TIMEOUT(!inspector.iconic(window), WINDOW_WAIT);
    QVERIFY(inspector.states(window).contains(SKIP_TASKBAR));
}

QTEST_GUILESS_MAIN(tst_WindowManager)
#include "tst_windowmanager.moc"
