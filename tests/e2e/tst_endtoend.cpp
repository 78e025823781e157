#include "alarmsimulator.h"
#include "childprocess.h"
#include "freeloopbackport.h"
#include "programdirectory.h"
#include "tcprelay.h"
#include "terminal/ipping.h"
#include "virtualdisplay.h"
#include "windowpoints.h"
#include "xdotool.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTcpServer>
#include <QTest>
#include <array>
#include <memory>

namespace {
constexpr int WINDOW_WAIT = 10000;     // milliseconds for a program's window to show
constexpr int LISTEN_WAIT = 5000;      // milliseconds for the server to listen after the click
constexpr int ANNOUNCE_WAIT = 15000;   // milliseconds: ping 1 s, connect 2 s, announce 3 s
constexpr int PORTS_OPEN_WAIT = 15000; // milliseconds: the serial timer runs every 5 s
constexpr int FRAME_WAIT = 2000;       // milliseconds for a sent command to reach its unit
constexpr int ATTEMPT_WAIT = 1000;     // milliseconds per try while the ports may be closed
constexpr int SILENCE = 1500;          // milliseconds in which a unit must stay quiet
constexpr int BOX_WAIT = 5000;         // milliseconds for a message box to show
constexpr int END_WAIT = 5000;         // milliseconds for a program to end after an answer
constexpr int GUI_SETTLE = 300;        // milliseconds for a click to take effect in the window
constexpr int REPORT_WAIT = 3000;      // milliseconds: the unit's answer, or 500 ms without one
constexpr int UNIT_COUNT = 2;

const QString SERVER_TITLE = QStringLiteral("QuillonV1.0");
const QString CLOSE_TITLE = QStringLiteral("系统提示");
const QString SECOND_COPY_TITLE = QStringLiteral("出错提示");
const QString DEFAULT_SAVE_INI = QStringLiteral(DEFAULT_SAVE_INI_PATH);
const QByteArray DEFAULT_PORT_LINE = "Server_Port=50000";
const QByteArray SOFTNAME_KEY = "Softname=";
const QByteArray ANNOUNCEMENT = QByteArray::fromHex("FA010102"); // highest unit in use: 2
const QByteArray COMMAND_HEAD = QByteArray::fromHex("FA01");
const QString CRC_OK = QStringLiteral(" CRC ok");
// The server's lasting log (its standard error): the command's one line with its outcome, and
// what the alarm panel's state line labSgState shows.
const QString RECORD_PATTERN =
    QStringLiteral("command \\d+: \\S+ connection \\d+ unit %1 [^:]+: %2 after \\d+ ms");
const QString PANEL_PATTERN = QStringLiteral("alarm panel state line: 报警器%1：%2$");
const QString CONFIRMED_PANEL = QStringLiteral("已执行（\\d\\d:\\d\\d:\\d\\d）");
const QString NO_ANSWER_PANEL = QStringLiteral("无应答");
const QString STATE_HOME = QStringLiteral("/state");
constexpr quint8 CONFIRMED = 0x00;

// The terminal's report of a command to unit: FA 01 03 unit outcome.
QByteArray Report(int unit, quint8 outcome)
{
    return QByteArray::fromHex("FA0103") + char(unit) + char(outcome);
}

// Reports as the terminal sends them, FA 01 05 and the command's number before each: without
// those numbers, which only count the commands of the connection.
QByteArray WithoutNumbers(QByteArray wire)
{
    const QByteArray head = QByteArray::fromHex("FA0105");
    constexpr qsizetype NUMBERED_HEAD_BYTES = 5;
    for (qsizetype at = wire.indexOf(head); at >= 0; at = wire.indexOf(head, at))
        wire.remove(at, NUMBERED_HEAD_BYTES);
    return wire;
}

// The server's line of a command with its outcome and its panel line, as patterns of the
// lasting log.
QStringList ReportLines(int unit, const QString& panel)
{
    return {RECORD_PATTERN.arg(unit).arg(panel), PANEL_PATTERN.arg(unit).arg(panel)};
}

// The six command buttons in their order, with the bytes their unit must receive.
struct Command
{
    const char* caption;
    QByteArray bytes;
};
// An index here is also the number handed to ServerPoints::command, so the two must keep the same
// order. The bytes are the same for both units; which unit is meant stands only in the unit number
// that follows COMMAND_HEAD on the wire.
const std::array<Command, 6> COMMANDS{{
    {"声音1+闪光", QByteArray::fromHex("0110001A000101CE18")},
    {"声音2+闪光", QByteArray::fromHex("0110001A0001040E1B")},
    {"声音1", QByteArray::fromHex("0110001A0001034FD9")},
    {"声音2", QByteArray::fromHex("0110001A000105CFDB")},
    {"闪光", QByteArray::fromHex("0110001A0001028E19")},
    {"全关闭", QByteArray::fromHex("0110001A0001000FD8")},
}};
// Indices into COMMANDS, 0 for 声音1+闪光 up to 5 for 全关闭; they must change with the table.
constexpr int SOUND1_FLASH = 0;
constexpr int SOUND2 = 3;
constexpr int FLASH = 4;
constexpr int ALL_OFF = 5;

QString Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

// Whether something listens on TCP port at any local address, from the kernel's tables.
bool Listening(quint16 port)
{
    const QByteArray localPort =
        ':' + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    constexpr const char* LISTEN_STATE = "0A";
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() > 3 && fields[1].endsWith(localPort) && fields[3] == LISTEN_STATE)
                return true;
        }
    }
    return false;
}

quint16 FreePort()
{
    return FreeLoopbackPort();
}
} // namespace

// The real programs under Xvfb, driven by clicks: the server, one terminal with simulated
// units on COM1 and COM2, and a relay between them that records the wire.
class tst_EndToEnd : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs initTestCase once, then the four tests in the order declared here, with init
    // before and cleanup after each of them.
    void initTestCase();
    void init();
    void cleanup();
    void everyCommandReachesItsUnit();
    void terminalReconnectsToRestartedServer();
    void unpluggedUnitIsReopened();
    void secondTerminalEndsAtOnce();

private:
    QString startServer();
    QString closeServerWithYes();
    QString startTerminal();
    QString connectTerminal();
    QString waitForAnnouncement(int connection);
    QString press(int unit, int command);
    QString sendUntilArrives(int unit, int command, int timeout);
    QString expectArrival(int unit, int command);
    QString expectSilence(int unit);
    QString expectServerLines(qsizetype from, const QStringList& patterns);
    QProcessEnvironment environment(const ProgramDirectory& directory) const;
    QString diagnostics();
    void saveScreenshots(const QString& stem);

    // These four are set once in initTestCase and serve all tests; cleanup leaves them alone.
    VirtualDisplay m_display;
    std::unique_ptr<Xdotool> m_xdotool;
    QString m_terminalTitle;
    QByteArray m_saveIni;

    // The rest belongs to one test: init fills the port, directories, relay and units, while
    // startServer and startTerminal fill the programs and windows.
    quint16 m_serverPort = 0;
    std::unique_ptr<ProgramDirectory> m_serverDir;
    std::unique_ptr<ProgramDirectory> m_terminalDir;
    std::unique_ptr<ChildProcess> m_server;
    std::unique_ptr<ChildProcess> m_terminal;
    QString m_serverWindow;
    QString m_terminalWindow;
    std::unique_ptr<TcpRelay> m_relay;
    // Unit n sits at index n - 1, with a simulator of its own so that one unit can be stopped
    // alone.
    std::array<std::unique_ptr<AlarmSimulator>, UNIT_COUNT> m_units;
};

// Each step returns an empty text or what did not happen.
#define STEP(step)                                                                                 \
    do {                                                                                           \
        const QString failed = (step);                                                             \
        QVERIFY2(failed.isEmpty(), qPrintable(failed + diagnostics()));                            \
    } while (false)

void tst_EndToEnd::initTestCase()
{
    // The terminal connects only after its ping has been answered.
    if (IP_Ping::AvailableChannel() == IP_Ping::Channel::None)
        QSKIP("the terminal cannot ping here: neither an ICMP datagram socket "
              "(net.ipv4.ping_group_range) nor a raw socket (root or CAP_NET_RAW) may be opened");
    QString error;
    QVERIFY2(m_display.start(&error), qPrintable(error));
    m_xdotool = std::make_unique<Xdotool>(m_display.name());

    QFile saveIni(DEFAULT_SAVE_INI);
    QVERIFY2(saveIni.open(QIODevice::ReadOnly), qPrintable(DEFAULT_SAVE_INI));
    m_saveIni = saveIni.readAll();
    // init swaps this line for one with the relay's port, and QByteArray::replace does nothing
    // when it finds no match; the terminal would then keep port 50000 and miss the relay.
    QVERIFY2(m_saveIni.contains(DEFAULT_PORT_LINE), "the default Save.ini has no Server_Port line");
    const qsizetype name = m_saveIni.indexOf(SOFTNAME_KEY);
    QVERIFY2(name >= 0, "the default Save.ini has no Softname");
    const qsizetype from = name + SOFTNAME_KEY.size();
    QStringDecoder gbk("GBK");
    // The value ends before the carriage return of its line, and its bytes are GBK. startTerminal
    // looks for the main window by the decoded text.
    m_terminalTitle = gbk(m_saveIni.mid(from, m_saveIni.indexOf('\r', from) - from));
}

void tst_EndToEnd::init()
{
    QString error;
    m_serverPort = FreePort();
    m_serverDir = std::make_unique<ProgramDirectory>();
    QVERIFY2(m_serverDir->create(QStringLiteral(SERVER_PATH), &error), qPrintable(error));
    m_relay = std::make_unique<TcpRelay>();
    QVERIFY2(m_relay->listen(m_serverPort), "the relay cannot listen on 127.0.0.1");

    m_terminalDir = std::make_unique<ProgramDirectory>();
    QVERIFY2(m_terminalDir->create(QStringLiteral(TERMINAL_PATH), &error), qPrintable(error));
    QByteArray saveIni = m_saveIni;
    saveIni.replace(DEFAULT_PORT_LINE, "Server_Port=" + QByteArray::number(m_relay->port()));
    QVERIFY2(m_terminalDir->writeFile(QStringLiteral("Save.ini"), saveIni, &error),
             qPrintable(error));
    for (int unit = 1; unit <= UNIT_COUNT; ++unit) {
        m_units[size_t(unit - 1)] = std::make_unique<AlarmSimulator>();
        QVERIFY2(m_units[size_t(unit - 1)]->start(m_terminalDir->path(), {unit}, &error),
                 qPrintable(error));
    }
}

// Screenshots come first, while the windows still exist. The programs go before the units, the
// relay and the directories they use; reset does nothing for those a test did not start.
void tst_EndToEnd::cleanup()
{
    if (QTest::currentTestFailed())
        saveScreenshots(QString::fromLatin1(QTest::currentTestFunction()));
    m_terminal.reset();
    m_server.reset();
    for (auto& unit : m_units)
        unit.reset();
    m_relay.reset();
    m_serverWindow.clear();
    m_terminalWindow.clear();
    m_terminalDir.reset();
    m_serverDir.reset();
}

QString tst_EndToEnd::startServer()
{
    m_server = std::make_unique<ChildProcess>();
    if (!m_server->start(m_serverDir->programPath(), {}, environment(*m_serverDir),
                         m_serverDir->path()))
        return QStringLiteral("quillon_server did not start");
    m_serverWindow = m_xdotool->findWindow(m_server->pid(), SERVER_TITLE, WINDOW_WAIT);
    if (m_serverWindow.isEmpty())
        return QStringLiteral("the server window \"%1\" did not show").arg(SERVER_TITLE);
    if (!m_xdotool->move(m_serverWindow, SERVER_PLACE))
        return QStringLiteral("moving the server window failed: ") + m_xdotool->lastError();
    // The operator types the port over the default and starts listening.
    if (!m_xdotool->click(m_serverWindow, ServerPoints::PORT_FIELD) ||
        !m_xdotool->key(m_serverWindow, QStringLiteral("ctrl+a")) ||
        !m_xdotool->type(m_serverWindow, QString::number(m_serverPort)) ||
        !m_xdotool->click(m_serverWindow, ServerPoints::LISTEN))
        return QStringLiteral("typing the port and clicking 开始侦听 failed: ") +
               m_xdotool->lastError();
    if (!QTest::qWaitFor([this] { return Listening(m_serverPort); }, LISTEN_WAIT))
        return QStringLiteral("the server does not listen on port %1 after 开始侦听")
            .arg(m_serverPort);
    return {};
}

QProcessEnvironment tst_EndToEnd::environment(const ProgramDirectory& directory) const
{
    // The lasting logs stay with the run, out of the user's own state directory.
    QProcessEnvironment environment = m_display.environment(directory.runtimeDirectory());
    environment.insert(QStringLiteral("XDG_STATE_HOME"), directory.path() + STATE_HOME);
    // The alarm panel's state line is a detail of the lasting log.
    environment.insert(QStringLiteral("QT_LOGGING_RULES"),
                       QStringLiteral("quillon.server.alarm.debug=true"));
    return environment;
}

QString tst_EndToEnd::closeServerWithYes()
{
    if (!m_xdotool->click(m_serverWindow, ServerPoints::EXIT))
        return QStringLiteral("clicking 关闭系统 failed: ") + m_xdotool->lastError();
    const QString box = m_xdotool->findWindow(m_server->pid(), CLOSE_TITLE, BOX_WAIT);
    if (box.isEmpty())
        return QStringLiteral("关闭系统 showed no box \"%1\"").arg(CLOSE_TITLE);
    const QSize size = m_xdotool->size(box);
    // The button is located from the bottom right corner, so the point follows the size of the
    // box. An invalid size is caught below before the click, because || stops at the first part
    // that is true.
    const QPoint yes(size.width() - BoxPoints::YES_FROM_RIGHT,
                     size.height() - BoxPoints::YES_FROM_BOTTOM);
    if (!size.isValid() || !m_xdotool->click(box, yes))
        return QStringLiteral("clicking the close question's Yes failed: ") +
               m_xdotool->lastError();
    if (!m_server->waitForEnd(END_WAIT))
        return QStringLiteral("the server did not end after Yes to its close question");
    return {};
}

QString tst_EndToEnd::startTerminal()
{
    m_terminal = std::make_unique<ChildProcess>();
    if (!m_terminal->start(m_terminalDir->programPath(), {}, environment(*m_terminalDir),
                           m_terminalDir->path()))
        return QStringLiteral("quillon_terminal did not start");
    m_terminalWindow = m_xdotool->findWindow(m_terminal->pid(), m_terminalTitle, WINDOW_WAIT);
    if (m_terminalWindow.isEmpty())
        return QStringLiteral("the terminal window \"%1\" did not show").arg(m_terminalTitle);
    if (!m_xdotool->move(m_terminalWindow, TERMINAL_PLACE))
        return QStringLiteral("moving the terminal window failed: ") + m_xdotool->lastError();
    return {};
}

// Brings a test to its starting point: the server listening, the terminal announced through the
// relay and unit 1 shown to be reachable. The server comes first so that it already listens when
// the terminal is told to connect.
QString tst_EndToEnd::connectTerminal()
{
    QString failed = startServer();
    if (failed.isEmpty())
        failed = startTerminal();
    if (!failed.isEmpty())
        return failed;
    if (!m_xdotool->click(m_terminalWindow, TerminalPoints::CONNECT))
        return QStringLiteral("clicking 开始联接 failed: ") + m_xdotool->lastError();
    failed = waitForAnnouncement(0);
    if (!failed.isEmpty())
        return failed;
    // The first command that arrives shows that the serial timer has opened the ports.
    return sendUntilArrives(1, SOUND1_FLASH, PORTS_OPEN_WAIT);
}

QString tst_EndToEnd::waitForAnnouncement(int connection)
{
    const bool announced = QTest::qWaitFor(
        [&] {
            return m_relay->connectionCount() > connection &&
                   m_relay->connection(m_relay->connectionCount() - 1).serverReached &&
                   m_relay->connection(m_relay->connectionCount() - 1).toServer == ANNOUNCEMENT;
        },
        ANNOUNCE_WAIT);
    if (!announced)
        return QStringLiteral("no connection after number %1 reached the server with the "
                              "announcement %2 alone")
            .arg(connection)
            .arg(Hex(ANNOUNCEMENT));
    // The grid row and its alarm count are filled when the bytes are read.
    QTest::qWait(GUI_SETTLE);
    return {};
}

QString tst_EndToEnd::press(int unit, int command)
{
    // A row click always picks unit 1 again: pick the unit after it.
    if (!m_xdotool->click(m_serverWindow, ServerPoints::Row(1)) ||
        !m_xdotool->click(m_serverWindow, ServerPoints::Unit(unit)) ||
        !m_xdotool->click(m_serverWindow, ServerPoints::Command(command)))
        return QStringLiteral("clicking row 1, unit %1 and %2 failed: ")
                   .arg(unit)
                   .arg(QString::fromUtf8(COMMANDS[size_t(command)].caption)) +
               m_xdotool->lastError();
    return {};
}

QString tst_EndToEnd::sendUntilArrives(int unit, int command, int timeout)
{
    QDeadlineTimer deadline(timeout);
    while (!deadline.hasExpired()) {
        const QString failed = press(unit, command);
        if (!failed.isEmpty())
            return failed;
        const QString line = m_units[size_t(unit - 1)]->waitForFrame(unit, ATTEMPT_WAIT);
        if (!line.isEmpty()) {
            const QString expected = Hex(COMMANDS[size_t(command)].bytes) + CRC_OK;
            if (!line.contains(expected))
                return QStringLiteral("unit %1 received \"%2\" instead of %3")
                    .arg(unit)
                    .arg(line, expected);
            return {};
        }
    }
    return QStringLiteral("%1 for unit %2 never reached it within %3 ms of pressing it again "
                          "and again")
        .arg(QString::fromUtf8(COMMANDS[size_t(command)].caption))
        .arg(unit)
        .arg(timeout);
}

QString tst_EndToEnd::expectArrival(int unit, int command)
{
    const Command& sent = COMMANDS[size_t(command)];
    const QString line = m_units[size_t(unit - 1)]->waitForFrame(unit, FRAME_WAIT);
    if (line.isEmpty())
        return QStringLiteral("unit %1 received nothing after %2")
            .arg(unit)
            .arg(QString::fromUtf8(sent.caption));
    const QString expected = Hex(sent.bytes) + CRC_OK;
    if (!line.contains(expected))
        return QStringLiteral("unit %1 received \"%2\" after %3 instead of %4")
            .arg(unit)
            .arg(line, QString::fromUtf8(sent.caption), expected);
    return {};
}

// Silence can only be shown by waiting it out, so this takes the full SILENCE even when it
// succeeds.
QString tst_EndToEnd::expectSilence(int unit)
{
    QTest::qWait(SILENCE);
    const QStringList lines = m_units[size_t(unit - 1)]->takeFrames(unit);
    if (!lines.isEmpty())
        return QStringLiteral("unit %1 received what was not meant for it: %2")
            .arg(unit)
            .arg(lines.join(u'\n'));
    return {};
}

// from is a length of m_server->output() taken earlier, so older lines cannot satisfy a pattern.
// The patterns may match in any order, and missing is built anew at each look, so the message
// names just those absent at the last one.
QString tst_EndToEnd::expectServerLines(qsizetype from, const QStringList& patterns)
{
    // Each pattern matches within a line of the server's lasting log written since from.
    QStringList missing;
    const bool allFound = QTest::qWaitFor(
        [&] {
            missing.clear();
            const QStringList lines = m_server->output().mid(from).split(u'\n');
            for (const QString& pattern : patterns) {
                const QRegularExpression expression(pattern);
                bool found = false;
                for (const QString& line : lines)
                    found = found || expression.match(line).hasMatch();
                if (!found)
                    missing.append(pattern);
            }
            return missing.isEmpty();
        },
        REPORT_WAIT);
    if (!allFound)
        return QStringLiteral("the server's lasting log has no line matching: ") +
               missing.join(QStringLiteral(" | "));
    return {};
}

void tst_EndToEnd::everyCommandReachesItsUnit()
{
    STEP(connectTerminal());
    const TcpRelay::Connection& wire = m_relay->connection(0);
    QVERIFY(wire.toServer.startsWith(ANNOUNCEMENT));
    // The command that showed the ports open is confirmed; those before it went nowhere.
    QVERIFY2(
        QTest::qWaitFor([&] { return wire.toServer.endsWith(Report(1, CONFIRMED)); }, REPORT_WAIT),
        qPrintable(QStringLiteral("no confirmation of unit 1 after the announcement: ") +
                   Hex(wire.toServer)));
    const qsizetype reportsFrom = wire.toServer.size();
    QByteArray reports;
    m_units[1]->takeFrames(2);

    for (int unit = 1; unit <= UNIT_COUNT; ++unit) {
        const int other = UNIT_COUNT + 1 - unit;
        for (int command = 0; command < int(COMMANDS.size()); ++command) {
            const QByteArray before = wire.toTerminal;
            const qsizetype logFrom = m_server->output().size();
            STEP(press(unit, command));
            STEP(expectArrival(unit, command));
            // The unit's answer comes back to the server as a report, which the log pane and
            // the alarm panel's state line show.
            reports += Report(unit, CONFIRMED);
            STEP(expectServerLines(logFrom, ReportLines(unit, CONFIRMED_PANEL)));
            QCOMPARE(Hex(WithoutNumbers(wire.toServer.mid(reportsFrom))), Hex(reports));
            const QByteArray frame = COMMAND_HEAD + char(unit) + COMMANDS[size_t(command)].bytes;
            QVERIFY2(wire.toTerminal.mid(before.size()) == frame,
                     qPrintable(QStringLiteral("the server sent [%1] for %2 to unit %3, not %4")
                                    .arg(Hex(wire.toTerminal.mid(before.size())),
                                         QString::fromUtf8(COMMANDS[size_t(command)].caption))
                                    .arg(unit)
                                    .arg(Hex(frame))));
            const QStringList stray = m_units[size_t(other - 1)]->takeFrames(other);
            QVERIFY2(stray.isEmpty(),
                     qPrintable(QStringLiteral("unit %1 also received %2: %3")
                                    .arg(other)
                                    .arg(QString::fromUtf8(COMMANDS[size_t(command)].caption),
                                         stray.join(u'\n'))));
        }
    }
    // One announcement per connection, then nothing but reports.
    QCOMPARE(Hex(wire.toServer.left(ANNOUNCEMENT.size())), Hex(ANNOUNCEMENT));
    QCOMPARE(wire.toServer.count(ANNOUNCEMENT), 1);
    QCOMPARE(m_relay->connectionCount(), 1);
}

// The relay keeps its port throughout and the new server takes the old one's, so the terminal can
// come back with its settings unchanged.
void tst_EndToEnd::terminalReconnectsToRestartedServer()
{
    STEP(connectTerminal());
    STEP(closeServerWithYes());
    QVERIFY2(QTest::qWaitFor([this] { return m_relay->connection(0).closed; }, FRAME_WAIT),
             "the terminal's connection stayed open after the server ended");

    // Attempts the terminal has made since the close are counted here, so the announcement must
    // come over a later connection.
    const int before = m_relay->connectionCount();
    STEP(startServer());
    STEP(waitForAnnouncement(before));
    // Twice FRAME_WAIT, 4000 ms, leaves room for more than one attempt of ATTEMPT_WAIT.
    STEP(sendUntilArrives(2, ALL_OFF, FRAME_WAIT * 2));
    STEP(expectSilence(1));
}

void tst_EndToEnd::unpluggedUnitIsReopened()
{
    STEP(connectTerminal());
    QVERIFY2(m_units[1]->stop(), "the simulator of unit 2 did not end on SIGTERM");

    // While unit 2 is away its commands go nowhere, not to unit 1.
    STEP(press(2, SOUND2));
    STEP(expectSilence(1));

    // Unit 2 comes back silent: its command arrives, and the server hears it had no answer.
    QString error;
    m_units[1] = std::make_unique<AlarmSimulator>();
    QVERIFY2(m_units[1]->start(m_terminalDir->path(), {2}, &error, false), qPrintable(error));
    STEP(sendUntilArrives(2, FLASH, PORTS_OPEN_WAIT));
    const qsizetype logFrom = m_server->output().size();
    STEP(expectServerLines(logFrom, ReportLines(2, NO_ANSWER_PANEL)));
    STEP(sendUntilArrives(1, ALL_OFF, FRAME_WAIT));
    QCOMPARE(m_relay->connectionCount(), 1); // the link stayed up throughout
}

// Both copies run from one directory with one environment and so share one runtime directory,
// where the single-copy lock lives.
void tst_EndToEnd::secondTerminalEndsAtOnce()
{
    STEP(connectTerminal());
    // A local object: saveScreenshots knows only m_server and m_terminal and takes no picture of
    // this one.
    ChildProcess second;
    QVERIFY2(second.start(m_terminalDir->programPath(), {}, environment(*m_terminalDir),
                          m_terminalDir->path()),
             "the second quillon_terminal did not start");
    const QString box = m_xdotool->findWindow(second.pid(), SECOND_COPY_TITLE, BOX_WAIT);
    QVERIFY2(!box.isEmpty(), "the second terminal showed no box \"出错提示\"");
    // The box is already showing, so no further time is given for a main window to appear.
    QVERIFY2(m_xdotool->findWindow(second.pid(), m_terminalTitle, 0).isEmpty(),
             "the second terminal showed its main window");
    QVERIFY2(m_xdotool->key(box, QStringLiteral("Return")), qPrintable(m_xdotool->lastError()));
    QVERIFY2(second.waitForEnd(END_WAIT),
             "the second terminal did not end after its box was answered");

    // The refusal must leave the first copy undisturbed: its process, its link and its way to unit
    // 2 are checked in turn.
    QVERIFY2(m_terminal->running(), "the first terminal ended too");
    QCOMPARE(m_relay->connectionCount(), 1);
    QVERIFY2(!m_relay->connection(0).closed, "the first terminal's connection was closed");
    STEP(sendUntilArrives(2, ALL_OFF, FRAME_WAIT));
}

// m_relay is used without a check, so init must have made it. The programs and units may be null,
// as when startServer fails before the terminal exists.
QString tst_EndToEnd::diagnostics()
{
    QString text = QStringLiteral("\n-- wire:\n") + m_relay->record();
    if (m_server)
        text += QStringLiteral("-- quillon_server:\n") + m_server->output();
    if (m_terminal)
        text += QStringLiteral("-- quillon_terminal:\n") + m_terminal->output();
    for (size_t i = 0; i < m_units.size(); ++i) {
        if (m_units[i])
            text += QStringLiteral("-- unit %1:\n").arg(i + 1) + m_units[i]->output();
    }
    return text;
}

// The pictures land in the current directory under names like
// everyCommandReachesItsUnit-server-0.png. The number rises for each window even when its
// screenshot fails, so there can be gaps.
void tst_EndToEnd::saveScreenshots(const QString& stem)
{
    const QList<std::pair<QString, ChildProcess*>> programs{
        {QStringLiteral("server"), m_server.get()}, {QStringLiteral("terminal"), m_terminal.get()}};
    for (const auto& [name, program] : programs) {
        // The pointer is null for a program the test did not start, and one that has ended has no
        // window left to show.
        if (!program || !program->running())
            continue;
        int n = 0;
        for (const QString& window : m_xdotool->windowsOf(program->pid())) {
            const QString path =
                QDir::current().filePath(QStringLiteral("%1-%2-%3.png").arg(stem, name).arg(n++));
            if (m_xdotool->screenshot(window, path))
                qInfo("screenshot %s", qPrintable(path));
        }
    }
}

// The test shows no window of its own, so a QCoreApplication is enough; its event loop carries the
// relay's sockets.
QTEST_GUILESS_MAIN(tst_EndToEnd)
#include "tst_endtoend.moc"
