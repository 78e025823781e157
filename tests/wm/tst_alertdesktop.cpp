#include "childprocess.h"
#include "commandrun.h"
#include "programdirectory.h"
#include "programrun.h"
#include "virtualdisplay.h"
#include "windowinspector.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

namespace {
constexpr int START_WAIT = 15000; // milliseconds for a helper or the server to be ready
constexpr int ALERT_WAIT = 10000; // milliseconds for an alert to arrive everywhere
// Milliseconds for the server to read the announcement before the unit's line goes: the window
// in front hides every sign of it.
constexpr int ANNOUNCEMENT_READ_WAIT = 300;
// Milliseconds in which no note may come, and the alert window must stay: neither has an event.
constexpr int NO_NOTE_WAIT = 500;
constexpr int STAYS_WAIT = 1500;
const QString SERVER_TITLE = QStringLiteral("QuillonV1.0");
const QString ALERT_TITLE = QStringLiteral("告警");
const QString OPENBOX = QStringLiteral("openbox");
const QString XFWM4 = QStringLiteral("xfwm4");
const QString PYTHON = QStringLiteral("/usr/bin/python3"); // Debian's, with python3-pyatspi
// The accessibility bus's launcher: on the test's session bus, and gone with it.
const QString BUS_LAUNCHER = QStringLiteral("/usr/libexec/at-spi-bus-launcher");
constexpr int LAUNCHER_END_WAIT = 5000; // milliseconds for it to end its bus and itself
const QString DUNST = QStringLiteral("dunst");
const QString XFCE4_NOTIFYD =
    QStringLiteral("/usr/lib/x86_64-linux-gnu/xfce4/notifyd/xfce4-notifyd");
const QString TRAY_STARTED = QStringLiteral("systray started");
const QString SENTENCE = QStringLiteral("终端设备[127.0.0.1]报警器2串口断开");
const QStringList TOOLS{QStringLiteral("Xvfb"),
                        OPENBOX,
                        XFWM4,
                        QStringLiteral("tint2"),
                        QStringLiteral("dbus-send"),
                        QStringLiteral("dbus-daemon"),
                        QStringLiteral("xprop"),
                        QStringLiteral("xwininfo"),
                        QStringLiteral("xdotool"),
                        QStringLiteral("xlogo")};
const QByteArray TINT2RC = "panel_items = TS\n"
                           "panel_position = bottom center horizontal\n"
                           "panel_size = 100% 30\n"
                           "systray_icon_size = 22\n";
// Every note dunst shows is written down by its script: appname|summary|body|urgency.
const QByteArray DUNSTRC_TEMPLATE = "[global]\n"
                                    "    monitor = 0\n"
                                    "[record]\n"
                                    "    appname = \"*\"\n"
                                    "    script = %1\n";
const QByteArray NOTE_SCRIPT =
    "#!/bin/sh\n"
    "printf '%s|%s|%s|%s\\n' \"$1\" \"$2\" \"$3\" \"$5\" >> \"$0.notes\"\n";
// What a screen reader hears of the program: AT-SPI events with their object's role and name.
const QByteArray LISTENER =
    "import pyatspi, sys\n"
    "def heard(e):\n"
    "    try:\n"
    "        role, name = e.source.getRoleName(), e.source.name\n"
    "    except Exception:\n"
    "        return\n"
    "    if e.type.startswith('object:state-changed:showing') and not e.detail1:\n"
    "        return\n"
    "    print('%s|%s|%s' % (e.type, role, name), flush=True)\n"
    "for kind in ('object:state-changed:showing', 'object:property-change:accessible-name'):\n"
    "    pyatspi.Registry.registerEventListener(heard, kind)\n"
    "print('READY', flush=True)\n"
    "pyatspi.Registry.start()\n";

// What a screen reader finds in the server's windows: the name of every table cell.
const QByteArray CELLS = "import pyatspi\n"
                         "def walk(node, depth):\n"
                         "    for child in node:\n"
                         "        if child is None:\n"
                         "            continue\n"
                         "        if child.getRoleName() == 'table cell':\n"
                         "            print('cell|' + child.name, flush=True)\n"
                         "        elif depth < 12:\n"
                         "            walk(child, depth + 1)\n"
                         "for app in pyatspi.Registry.getDesktop(0):\n"
                         "    if app is not None and app.name == 'quillon_server':\n"
                         "        walk(app, 0)\n";

bool WriteFile(const QString& path, const QByteArray& contents, bool executable = false)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
        return false;
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    return true;
}

QString ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
} // namespace

// The real server on a desktop: a lost unit, with another window in front, reaches the
// operator by the raised alert window, a desktop notification (or the tray) and an AT-SPI
// event, and stays until acknowledged by keyboard.
class tst_AlertDesktop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void lostUnitReachesTheOperator_data();
    void lostUnitReachesTheOperator();

private:
    // A bus of the test's own, its address in the environment under variable.
    QString startBus(std::unique_ptr<ChildProcess>& bus, const QStringList& arguments,
                     const QString& variable, QProcessEnvironment& environment);
    bool startChild(std::unique_ptr<ChildProcess>& child, const QString& program,
                    const QStringList& arguments, const QProcessEnvironment& environment);

    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<VirtualDisplay> m_display;
    // In the order they are ended: the server first, the bus last.
    std::unique_ptr<ChildProcess> m_server;
    std::unique_ptr<ChildProcess> m_front;
    std::unique_ptr<ChildProcess> m_listener;
    std::unique_ptr<ChildProcess> m_dunst;
    std::unique_ptr<ChildProcess> m_tint2;
    std::unique_ptr<ChildProcess> m_manager;
    std::unique_ptr<ChildProcess> m_atspi;
    std::unique_ptr<ChildProcess> m_bus;
    std::unique_ptr<ProgramDirectory> m_programDir;
};

void tst_AlertDesktop::initTestCase()
{
    for (const QString& tool : TOOLS)
        if (QStandardPaths::findExecutable(tool).isEmpty())
            QSKIP(qPrintable(tool + QStringLiteral(" is missing (packages xvfb, openbox, xfwm4, "
                                                   "tint2, dbus-daemon, dbus-bin, x11-utils, "
                                                   "x11-apps, xdotool)")));
    if (!QFile::exists(BUS_LAUNCHER) || !QFile::exists(PYTHON))
        QSKIP("at-spi2-core or python3 is missing (packages at-spi2-core, python3-pyatspi)");
    m_display = std::make_unique<VirtualDisplay>();
    QString error;
    QVERIFY2(m_display->start(&error), qPrintable(error));
}

void tst_AlertDesktop::cleanupTestCase()
{
    if (m_display)
        m_display->stop();
    m_display.reset();
}

void tst_AlertDesktop::cleanup()
{
    if (QTest::currentTestFailed())
        for (ChildProcess* child :
             {m_server.get(), m_listener.get(), m_dunst.get(), m_manager.get(), m_atspi.get()})
            if (child)
                qWarning().noquote() << "--" << child->name() << ":\n" << child->output();
    for (auto* child : {&m_server, &m_front, &m_listener, &m_dunst, &m_tint2, &m_manager, &m_bus})
        child->reset();
    // With the session bus gone the launcher ends the accessibility bus and itself; a signal
    // would leave that bus behind.
    if (m_atspi && !m_atspi->waitForEnd(LAUNCHER_END_WAIT))
        qWarning("at-spi-bus-launcher did not end with its session bus");
    m_atspi.reset();
    m_programDir.reset();
    m_home.reset();
    // The next manager announces itself afresh.
    if (m_display)
        WindowInspector(m_display->name()).forgetManager();
}

bool tst_AlertDesktop::startChild(std::unique_ptr<ChildProcess>& child, const QString& program,
                                  const QStringList& arguments,
                                  const QProcessEnvironment& environment)
{
    child = std::make_unique<ChildProcess>();
    return child->start(program, arguments, environment, m_home->path());
}

QString tst_AlertDesktop::startBus(std::unique_ptr<ChildProcess>& bus, const QStringList& arguments,
                                   const QString& variable, QProcessEnvironment& environment)
{
    if (!startChild(bus, QStringLiteral("dbus-daemon"),
                    arguments +
                        QStringList{QStringLiteral("--nofork"), QStringLiteral("--print-address")},
                    environment))
        return QStringLiteral("dbus-daemon did not start");
    QString address;
    if (!QTest::qWaitFor(
            [&] {
                address = bus->output().section(QLatin1Char('\n'), 0, 0).trimmed();
                return address.startsWith(QStringLiteral("unix:"));
            },
            START_WAIT))
        return QStringLiteral("dbus-daemon told no address: ") + bus->output();
    environment.insert(variable, address);
    return {};
}

void tst_AlertDesktop::lostUnitReachesTheOperator_data()
{
    QTest::addColumn<QString>("manager");
    QTest::addColumn<bool>("tray");
    QTest::addColumn<QString>("notifier"); // the notification daemon; empty: none
    QTest::newRow("openbox without a panel, dunst") << OPENBOX << false << DUNST;
    QTest::newRow("xfwm4 without a panel, xfce4-notifyd") << XFWM4 << false << XFCE4_NOTIFYD;
    QTest::newRow("xfwm4 with tint2's tray, dunst") << XFWM4 << true << DUNST;
    QTest::newRow("openbox, no tray, no notification service") << OPENBOX << false << QString();
}

void tst_AlertDesktop::lostUnitReachesTheOperator()
{
    QFETCH(QString, manager);
    QFETCH(bool, tray);
    QFETCH(QString, notifier);
    if (!notifier.isEmpty() && !QFile::exists(QStandardPaths::findExecutable(notifier)) &&
        !QFile::exists(notifier))
        QSKIP(qPrintable(notifier + QStringLiteral(" is missing")));
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    m_programDir = std::make_unique<ProgramDirectory>();
    QString error;
    QVERIFY2(m_programDir->create(QStringLiteral(SERVER_PATH), &error), qPrintable(error));

    QProcessEnvironment environment = m_display->environment(m_programDir->runtimeDirectory());
    environment.insert(QStringLiteral("HOME"), m_home->path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home->path());
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home->path());
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    environment.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
    environment.remove(QStringLiteral("NO_AT_BRIDGE"));
    error = startBus(m_bus, {QStringLiteral("--session")},
                     QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), environment);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(
        startChild(m_atspi, BUS_LAUNCHER, {QStringLiteral("--launch-immediately")}, environment));

    WindowInspector inspector(m_display->name());
    const QStringList managerArguments =
        manager == XFWM4
            ? QStringList{QStringLiteral("--compositor=off"), QStringLiteral("--sm-client-disable")}
            : QStringList{QStringLiteral("--sm-disable")};
    QVERIFY(startChild(m_manager, manager, managerArguments, environment));
    QTRY_VERIFY_WITH_TIMEOUT(inspector.managerRunning(), START_WAIT);
    if (tray) {
        const QString rc = m_home->filePath(QStringLiteral("tint2rc"));
        QVERIFY(WriteFile(rc, TINT2RC));
        QVERIFY(
            startChild(m_tint2, QStringLiteral("tint2"), {QStringLiteral("-c"), rc}, environment));
        QTRY_VERIFY_WITH_TIMEOUT(m_tint2->output().contains(TRAY_STARTED), START_WAIT);
    }
    const QString script = m_home->filePath(QStringLiteral("note.sh"));
    const QString notes = script + QStringLiteral(".notes");
    if (notifier == DUNST) {
        QVERIFY(WriteFile(script, NOTE_SCRIPT, true));
        const QString dunstrc = m_home->filePath(QStringLiteral("dunstrc"));
        QVERIFY(WriteFile(dunstrc, QString::fromLatin1(DUNSTRC_TEMPLATE).arg(script).toUtf8()));
        QVERIFY(startChild(m_dunst, DUNST, {QStringLiteral("-config"), dunstrc}, environment));
    } else if (notifier == XFCE4_NOTIFYD) {
        QVERIFY(startChild(m_dunst, XFCE4_NOTIFYD, {}, environment));
    }
    const QString listener = m_home->filePath(QStringLiteral("listener.py"));
    QVERIFY(WriteFile(listener, LISTENER));
    QVERIFY(startChild(m_listener, PYTHON, {listener}, environment));
    QTRY_VERIFY_WITH_TIMEOUT(m_listener->output().contains(QStringLiteral("READY")), START_WAIT);
    if (!notifier.isEmpty()) // the daemon owns the service's name on the bus
        QTRY_VERIFY2_WITH_TIMEOUT(
            RunCommand(environment, QStringLiteral("dbus-send"),
                       {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                        QStringLiteral("--dest=org.freedesktop.DBus"),
                        QStringLiteral("/org/freedesktop/DBus"),
                        QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                        QStringLiteral("string:org.freedesktop.Notifications")},
                       START_WAIT)
                .output.contains(QStringLiteral("boolean true")),
            qPrintable(m_dunst->output()), START_WAIT);

    // The server, listening from the start, with its accessibility bridge on.
    const quint16 port = FreeLoopbackPort();
    QVERIFY(port != 0);
    const QString config = m_programDir->path() + QStringLiteral("/quillon_server.conf");
    QVERIFY(WriteFile(
        config, QStringLiteral("[Server]\nPort=%1\nListenAtStart=true\n").arg(port).toUtf8()));
    QProcessEnvironment serverEnvironment = environment;
    serverEnvironment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"),
                             QStringLiteral("1"));
    m_server = std::make_unique<ChildProcess>();
    QVERIFY(m_server->start(m_programDir->programPath(), {QStringLiteral("--config"), config},
                            serverEnvironment, m_programDir->path()));
    QString mainWindow;
    QTRY_VERIFY_WITH_TIMEOUT(
        !(mainWindow = inspector.mainWindow(m_server->pid(), SERVER_TITLE)).isEmpty(), START_WAIT);
    QTcpSocket terminal;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            if (terminal.state() == QAbstractSocket::UnconnectedState)
                terminal.connectToHost(QHostAddress::LocalHost, port);
            return terminal.waitForConnected(200);
        }(),
        START_WAIT);
    terminal.write(QByteArray::fromHex("FA010103"));
    QVERIFY(terminal.waitForBytesWritten(START_WAIT));

    // Another program's window in front, with the keyboard.
    QVERIFY(startChild(m_front, QStringLiteral("xlogo"),
                       {QStringLiteral("-geometry"), QStringLiteral("900x700+0+0")}, environment));
    QString front;
    QTRY_VERIFY_WITH_TIMEOUT(
        !(front = inspector.visibleWindow(0, QStringLiteral("xlogo"))).isEmpty(), START_WAIT);
    QVERIFY(inspector.activate(front));
    QTest::qWait(ANNOUNCEMENT_READ_WAIT);
    QVERIFY(inspector.visibleWindow(m_server->pid(), ALERT_TITLE).isEmpty());

    QElapsedTimer clock;
    terminal.write(QByteArray::fromHex("FA01040201"));
    QVERIFY(terminal.waitForBytesWritten(START_WAIT));
    clock.start();
    const QString news = QStringLiteral("新告警：") + SENTENCE + QStringLiteral("，未确认");

    // The window: up, above the other program's, asking for attention.
    QString alertWindow;
    QTRY_VERIFY_WITH_TIMEOUT(
        !(alertWindow = inspector.visibleWindow(m_server->pid(), ALERT_TITLE)).isEmpty(),
        ALERT_WAIT);
    QTRY_VERIFY_WITH_TIMEOUT(inspector.stacking().indexOf(alertWindow.toULongLong()) >
                                 inspector.stacking().indexOf(front.toULongLong()),
                             ALERT_WAIT);
    QTRY_VERIFY_WITH_TIMEOUT(inspector.urgent(alertWindow), ALERT_WAIT);
    const qint64 windowAfter = clock.elapsed();
    QCOMPARE(inspector.title(mainWindow), QStringLiteral("QuillonV1.0 [未确认告警1条]"));

    // The screen reader: the news line, an alert, shows with the alert's text.
    const QString heard = QStringLiteral("object:state-changed:showing|alert|") + news;
    QTRY_VERIFY2_WITH_TIMEOUT(m_listener->output().contains(heard),
                              qPrintable(m_listener->output()), ALERT_WAIT);
    const qint64 heardAfter = clock.elapsed();

    // The notification service, where there is no tray to show it.
    qint64 notedAfter = -1;
    const QString note =
        QStringLiteral("QuillonV1.0|告警|") + SENTENCE + QStringLiteral("，未确认|CRITICAL\n");
    if (notifier == DUNST && !tray) {
        QTRY_COMPARE_WITH_TIMEOUT(ReadFile(notes), note, ALERT_WAIT);
        notedAfter = clock.elapsed();
    } else if (notifier == XFCE4_NOTIFYD) {
        // It shows the note in a window of its own.
        QTRY_VERIFY_WITH_TIMEOUT(!inspector.otherWindow(m_dunst->pid(), QString()).isEmpty(),
                                 ALERT_WAIT);
        notedAfter = clock.elapsed();
    } else {
        QTest::qWait(NO_NOTE_WAIT);
        QCOMPARE(ReadFile(notes), QString());
    }
    qInfo().noquote() << QStringLiteral("alert window raised and urgent after %1 ms, AT-SPI "
                                        "after %2 ms, notification after %3 ms")
                             .arg(windowAfter)
                             .arg(heardAfter)
                             .arg(notedAfter);

    // The grid marks the terminal's row, in its alarm count cell's name.
    const QString cells = m_home->filePath(QStringLiteral("cells.py"));
    QVERIFY(WriteFile(cells, CELLS));
    const CommandRun found = RunCommand(environment, PYTHON, {cells}, START_WAIT);
    QVERIFY2(found.output.contains(QStringLiteral("cell|报警器个数：3，告警：报警器2串口断开\n")),
             qPrintable(found.output + found.errors));

    // It stays until acknowledged, by the keyboard.
    QTest::qWait(STAYS_WAIT);
    QVERIFY(!inspector.visibleWindow(m_server->pid(), ALERT_TITLE).isEmpty());
    QVERIFY(inspector.activate(alertWindow));
    QVERIFY(inspector.key(QStringLiteral("alt+a")));
    QTRY_COMPARE_WITH_TIMEOUT(inspector.title(mainWindow), SERVER_TITLE, ALERT_WAIT);
    const QString acknowledged = QStringLiteral("object:property-change:accessible-name|alert|"
                                                "已确认：") +
                                 SENTENCE + QStringLiteral("，已确认");
    QTRY_VERIFY2_WITH_TIMEOUT(m_listener->output().contains(acknowledged),
                              qPrintable(m_listener->output()), ALERT_WAIT);
}

QTEST_GUILESS_MAIN(tst_AlertDesktop)
#include "tst_alertdesktop.moc"
