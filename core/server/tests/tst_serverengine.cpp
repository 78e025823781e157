#include "allbytesread.h"
#include "fakeprocessexit.h"
#include "freeloopbackport.h"
#include "lastinglog.h"
#include "linkprotocol.h"
#include "logcapture.h"
#include "nameframe.h"
#include "scriptedmessageboxes.h"
#include "server/alertlist.h"
#include "server/serverengine.h"
#include "singleinstance.h"
#include "testlockname.h"

#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <map>
#include <memory>

using Answer = MessageBoxes::Answer;

namespace {
const QString ADDRESS = QStringLiteral("192.168.1.10");

quint16 FreePort()
{
    return FreeLoopbackPort();
}

// Message boxes that also note themselves in the engine's event list, to check the order.
class OrderedBoxes : public ScriptedMessageBoxes
{
public:
    // Keeps a reference, so the list must be created before this object and outlive it.
    explicit OrderedBoxes(QStringList& events) : m_events(events) {}
    Answer ask(const QString& text, const QString& title, Icon icon, Buttons buttons) override
    {
        // Noted before the base class answers, so the box stands ahead of whatever the engine
        // reports once it has the answer.
        m_events << QStringLiteral("box:") + text;
        return ScriptedMessageBoxes::ask(text, title, icon, buttons);
    }

private:
    QStringList& m_events;
};

// The lasting log's messages of the server's categories while it lives.
class LastingLogCapture
{
public:
    LastingLogCapture()
    {
        s_lines.clear();
        s_warnings.clear();
        s_details.clear();
        m_previous = qInstallMessageHandler(&LastingLogCapture::handle);
    }
    ~LastingLogCapture() { qInstallMessageHandler(m_previous); }
    static QStringList lines() { return s_lines; }
    static QStringList warnings() { return s_warnings; }
    // Lines at debug, where a test enables them.
    static QStringList details() { return s_details; }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        const QString category = QString::fromLatin1(context.category);
        if (!category.startsWith(QStringLiteral("quillon.server.")))
            return;
        if (type == QtInfoMsg || type == QtWarningMsg)
            s_lines << text;
        if (type == QtDebugMsg)
            s_details << text;
        if (type == QtWarningMsg)
            s_warnings << text;
    }

    static inline QStringList s_lines;
    static inline QStringList s_warnings;
    static inline QStringList s_details;
    QtMessageHandler m_previous = nullptr;
};

// An engine after start-up, with its reports noted in order.
constexpr int NAMES_WAIT = 800; // milliseconds
// Milliseconds the loop runs for an event that must not come where no later event of the same
// source can show it would have: after the last event of a closed socket.
constexpr int NOTHING_LATER_WAIT = 50;

struct Engine
{
    QStringList events;
    OrderedBoxes boxes{events};
    FakeProcessExit exit;
    ServerEngine engine;

    Engine()
    {
        QObject::connect(&engine, &ServerEngine::logLine, &engine,
                         [this](const QString& line) { events << QStringLiteral("log:") + line; });
        QObject::connect(&engine, &ServerEngine::listenSwitchChanged, &engine, [this](bool on) {
            events << (on ? QStringLiteral("switch:on") : QStringLiteral("switch:off"));
        });
        QObject::connect(
            &engine, &ServerEngine::trayStateChanged, &engine,
            [this](TrayState state) { events << QStringLiteral("tray:%1").arg(int(state)); });
        engine.formLoad(false);
        // Stand-ins send no names: theirs settle after this wait, not the terminals' 3 s.
        engine.connections().setNamesWait(NAMES_WAIT);
    }

    bool listen()
    {
        engine.setPortText(QString::number(FreePort()));
        engine.Cmd_NIC_Listen_Click(ADDRESS);
        return engine.connections().isListening();
    }
    quint16 port() { return engine.connections().listeningPort(); }

    // A terminal stand-in accepted into the slot; empty when it did not get there.
    std::unique_ptr<QTcpSocket> connectIntoSlot(int slot)
    {
        // The caller names the slot it expects the engine to fill. It must be free at the call,
        // since a slot already holding a terminal has a connection number other than 0 and would
        // satisfy that half of the wait at once.
        auto client = std::make_unique<QTcpSocket>();
        client->connectToHost(QHostAddress::LocalHost, port());
        // Both ends are awaited because they learn of the connection separately: the client may be
        // connected before the engine has accepted it into a slot. The wait runs the event loop,
        // which the engine in this same thread needs in order to accept.
        if (!QTest::qWaitFor([&] {
                return engine.connections().connectionId(slot) != 0 &&
                       client->state() == QAbstractSocket::ConnectedState;
            }))
            return {};
        return client;
    }

    // A terminal in slot 1 that announced 3 units, picked with unit 2, and sent "全关闭" to
    // unit 2; events hold only what came after the command's line. Empty when a step failed.
    std::unique_ptr<QTcpSocket> commandToUnit2()
    {
        if (!listen())
            return {};
        auto terminal = connectIntoSlot(1);
        if (!terminal)
            return {};
        terminal->write(QByteArray::fromHex("FA010103"));
        if (!QTest::qWaitFor([&] { return events.contains(ANNOUNCED_3); }))
            return {};
        engine.pickSlot(1);
        engine.pickUnit(2);
        engine.Com_Sg_Send_Click(5);
        if (events.last() != SENT_TO_2)
            return {};
        events.clear();
        return terminal;
    }
    static inline const QString ANNOUNCED_3 = QStringLiteral("log:→收到【FA010103】报警器个数信息");
    static inline const QString SENT_TO_2 =
        QStringLiteral("log:←发送【FA01020110001A0001000FD8】指令");
};

QList<QByteArray> HexPieces(std::initializer_list<const char*> texts)
{
    QList<QByteArray> pieces;
    for (const char* text : texts)
        pieces << QByteArray::fromHex(text);
    return pieces;
}

// Writes the pieces one after the other, each once the slot has read the one before.
bool SendPieces(Engine& e, QTcpSocket& terminal, const QList<QByteArray>& pieces)
{
    for (const QByteArray& piece : pieces) {
        terminal.write(piece);
        const QString text = QString::fromLatin1(piece.toHex().toUpper());
        if (!QTest::qWaitFor([&] { return e.engine.connections().Rcv_Str(1) == text; }))
            return false;
    }
    return true;
}
} // namespace

class tst_ServerEngine : public QObject
{
    Q_OBJECT
private slots:
    void startUpMakesClosedSlotsOnly();
    void secondCopyIsRefusedAndEnds();
    void configurationHeldByARunningServerIsRefused();
    void listenSwitchStartsAndStops();
    void listeningFails_data();
    void listeningFails();
    void pickRowRules_data();
    void pickRowRules();
    void commandGoesOutFlushedBeforeItsLine();
    void commandToClosedSlotSendsAndLogsNothing();
    void commandGoesToTerminalThatTookThePickedSlot();
    void closeRequest_data();
    void closeRequest();
    void paneLinesAndConnectionDetailsReachTheLastingLog();
    void reportOutcomeReachesPaneLineAndLastingLog_data();
    void reportOutcomeReachesPaneLineAndLastingLog();
    void reportNotCountedStaysOutOfPaneAndLine_data();
    void reportNotCountedStaysOutOfPaneAndLine();
    void terminalThatNeverConfirmsIsNotedAfterTheWait();
    void eachCommandIsSettledOnceByItsOwnNumber();
    void everyRoadTakesTheSameSteps_data();
    void everyRoadTakesTheSameSteps();
    void deliveryLineFollowsPickedUnitAndSlot();
    void healthFramesKeepStateAndAlert_data();
    void healthFramesKeepStateAndAlert();
    void healthBeforeTheAnnouncementIsNotBelieved();
    void ignoredHealthIsSummedUp_data();
    void ignoredHealthIsSummedUp();
    void flappingLineIsToldInBrief();
    void oldTerminalLeavesHealthUnknown();
    void announcedTerminalThatDropsIsAlertedAndCleared();
    void alertsFollowEachTerminalByItsName();
    void alertListFollowsTheEngine();
    void commandToAllUnitsSumsUpOutcomes_data();
    void commandToAllUnitsSumsUpOutcomes();
    void commandToAllUnitsNeedsAnAnnouncedTerminal();
};

void tst_ServerEngine::startUpMakesClosedSlotsOnly()
{
    Engine e;
    QVERIFY(!e.exit.exited());
    QCOMPARE(e.engine.listenCaption(), QStringLiteral("开始侦听"));
    QCOMPARE(e.engine.portText(), QStringLiteral("50000"));
    QVERIFY(!e.engine.listenSwitchOn());
    QVERIFY(!e.engine.connections().isListening());
    // Slots count from 1 up to and including Svr_Num; 0 stands for no slot, which is also what
    // pickedSlot() gives before a pick.
    for (int i = 1; i <= ConnectionTable::Svr_Num; ++i) {
        QVERIFY(e.engine.connections().Winsock_Svr(i));
        QCOMPARE(e.engine.connections().Winsock_Svr(i)->state(), QAbstractSocket::UnconnectedState);
    }
    QCOMPARE(e.engine.pickedSlot(), 0);
    QVERIFY(e.events.isEmpty());
}

void tst_ServerEngine::configurationHeldByARunningServerIsRefused()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("server.conf"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QString name = UniqueTestLockName(QStringLiteral("tst_serverengine"));
    SingleInstance service(name, path);
    QVERIFY(ServerEngine::ClaimConfiguration(service, path));
    QStringList events;
    OrderedBoxes boxes(events);
    FakeProcessExit exit;
    // Another file is free; the service's is not, and the refusal ends the program with 2.
    const QString other = dir.filePath(QStringLiteral("other.conf"));
    SingleInstance free(name, other);
    QVERIFY(ServerEngine::ClaimConfiguration(free, other));
    QVERIFY(events.isEmpty());
    SingleInstance window(name, path);
    QVERIFY(!ServerEngine::ClaimConfiguration(window, path));
    QCOMPARE(events, QStringList{QStringLiteral("box:    配置文件【") + path +
                                 QStringLiteral("】已由运行中的服务器使用，本程序不再启动！   ")});
    QCOMPARE(boxes.boxes().at(0).title, QStringLiteral("出错提示"));
    QCOMPARE(boxes.boxes().at(0).icon, MessageBoxes::Icon::Stop);
    QCOMPARE(exit.codes(), QList<int>{ServerEngine::EXIT_CONFIG_HELD});
    QCOMPARE(ServerEngine::EXIT_CONFIG_HELD, 2);
}

void tst_ServerEngine::secondCopyIsRefusedAndEnds()
{
    QStringList events;
    OrderedBoxes boxes(events);
    FakeProcessExit exit;
    ServerEngine engine;
    QVERIFY(!engine.formLoad(true));
    QCOMPARE(events, QStringList{QStringLiteral("box:服务器端软件已运行！")});
    QCOMPARE(boxes.boxes().at(0).title, QStringLiteral("出错提示"));
    QCOMPARE(boxes.boxes().at(0).icon, MessageBoxes::Icon::Stop);
    QCOMPARE(exit.codes(), QList<int>{0});
    QVERIFY(!engine.connections().Winsock_Svr(1));
}

void tst_ServerEngine::listenSwitchStartsAndStops()
{
    Engine e;
    QVERIFY(e.listen());
    const QString port = QString::number(e.port());
    QCOMPARE(e.events, (QStringList{QStringLiteral("switch:on"),
                                    QStringLiteral("log:◆设备[192.168.1.10：") + port +
                                        QStringLiteral("]开始侦听"),
                                    QStringLiteral("tray:2")}));
    QVERIFY(e.engine.listenSwitchOn());
    QCOMPARE(e.engine.listenCaption(), QStringLiteral("停止侦听"));
    auto terminal = e.connectIntoSlot(1);
    QVERIFY(terminal);
    QSignalSpy closed(terminal.get(), &QTcpSocket::disconnected);
    QVERIFY(closed.isValid());
    e.events.clear();

    // Blanks around the port text stay out of the line.
    e.engine.setPortText(QStringLiteral(" ") + port + QStringLiteral(" "));
    e.engine.Cmd_NIC_Listen_Click(QStringLiteral(" 192.168.1.10 "));
    QCOMPARE(e.events, (QStringList{QStringLiteral("switch:off"),
                                    QStringLiteral("log:◆设备的[192.168.1.10：") + port +
                                        QStringLiteral("]端口已经成功关闭"),
                                    QStringLiteral("tray:1")}));
    QVERIFY(!e.engine.listenSwitchOn());
    QVERIFY(!e.engine.connections().isListening());
    QTRY_COMPARE(closed.count(), 1);
    // The own close raises no close line.
    QTest::qWait(NOTHING_LATER_WAIT);
    QCOMPARE(e.events.size(), 3);
}

void tst_ServerEngine::listeningFails_data()
{
    QTest::addColumn<QString>("portText"); // empty: a port another program holds
    QTest::addColumn<QString>("warning");  // the lasting log's, with its cause; %1 the port
    // The port is known only at run time, so the text keeps %1 and the test fills it in. The cause
    // after the colon is the socket's own error text.
    QTest::newRow("port in use") << QString()
                                 << QStringLiteral(
                                        "cannot listen on TCP port %1: The bound address "
                                        "is already in use");
    QTest::newRow("not a number") << QStringLiteral("abc")
                                  << QStringLiteral(
                                         "cannot listen: 'abc' is not a TCP port from 0 to 65535");
    // A number, but too large for a port. Cut to 16 bits it would become 70000 - 65536 = 4464, a
    // usable port, so the text has to be refused before any such conversion.
    QTest::newRow("above 65535") << QStringLiteral("70000")
                                 << QStringLiteral(
                                        "cannot listen: '70000' is not a TCP port from 0 to 65535");
}

void tst_ServerEngine::listeningFails()
{
    QFETCH(QString, portText);
    QFETCH(QString, warning);
    Engine e;
    // Declared in the test's own scope so that it holds the port to the end. In the other rows it
    // stays unused.
    QTcpServer holder;
    if (portText.isEmpty()) {
        QVERIFY(holder.listen(QHostAddress::AnyIPv4, 0));
        portText = QString::number(holder.serverPort());
    }
    e.engine.setPortText(portText);
    // Opened after start-up and right before the click, so the list compared below holds the
    // warnings of this one attempt.
    LogCapture log("quillon.server.link");
    e.engine.Cmd_NIC_Listen_Click(ADDRESS);
    // The port is filled in only where the text has a place for it, because QString::arg complains
    // when there is no place marker.
    QCOMPARE(log.at(QtWarningMsg),
             QStringList{warning.contains(QStringLiteral("%1")) ? warning.arg(portText) : warning});
    // The caption reads "停止侦听" while the box is up, and returns after it.
    QCOMPARE(e.events, (QStringList{QStringLiteral("switch:on"),
                                    QStringLiteral("log:◆设备的网络端口号打开失败"),
                                    QStringLiteral("box:    网络端口号打开失败！   "),
                                    QStringLiteral("switch:off"), QStringLiteral("tray:1")}));
    QCOMPARE(e.boxes.boxes().at(0).title, QStringLiteral("错误提示"));
    QCOMPARE(e.boxes.boxes().at(0).icon, MessageBoxes::Icon::Stop);
    QVERIFY(!e.engine.listenSwitchOn());
    QVERIFY(!e.engine.connections().isListening());
    // A failed attempt must not leave the switch stuck: the next click, with a free port, has to
    // start listening as usual.
    QVERIFY(e.listen());
}

void tst_ServerEngine::commandGoesOutFlushedBeforeItsLine()
{
    Engine e;
    QVERIFY(e.listen());
    auto first = e.connectIntoSlot(1);
    QVERIFY(first);
    auto second = e.connectIntoSlot(2);
    QVERIFY(second);
    e.engine.pickSlot(2);
    QCOMPARE(e.engine.pickedSlot(), 2);
    qint64 unsentAtLine = -1;
    connect(&e.engine, &ServerEngine::logLine, this,
            [&] { unsentAtLine = e.engine.connections().Winsock_Svr(2)->bytesToWrite(); });
    e.engine.pickUnit(2);
    e.events.clear();
    const QString text = QStringLiteral("FA01020110001A0001000FD8");
    e.engine.Com_Sg_Send_Click(5);
    QCOMPARE(e.events,
             QStringList{QStringLiteral("log:←发送【") + text + QStringLiteral("】指令")});
    QCOMPARE(unsentAtLine, qint64(0));
    const QByteArray expected = QByteArray::fromHex("FA01020110001A0001000FD8");
    QTRY_COMPARE(second->bytesAvailable(), qint64(expected.size()));
    QCOMPARE(second->readAll(), expected);
    // The next command to the first slot, to another unit, is the first thing it gets.
    e.engine.pickSlot(1);
    e.engine.pickUnit(1);
    e.engine.Com_Sg_Send_Click(5);
    const QByteArray own = QByteArray::fromHex("FA01010110001A0001000FD8");
    QTRY_COMPARE(first->bytesAvailable(), qint64(own.size()));
    QCOMPARE(first->readAll(), own);
}

void tst_ServerEngine::commandToClosedSlotSendsAndLogsNothing()
{
    Engine e;
    QVERIFY(e.listen());
    auto terminal = e.connectIntoSlot(1);
    QVERIFY(terminal);
    e.engine.pickSlot(1);
    terminal->disconnectFromHost();
    QTRY_COMPARE(e.engine.connections().connectionId(1), quint64(0));
    e.events.clear();
    e.engine.Com_Sg_Send_Click(5);
    QVERIFY(e.events.isEmpty());
    // Nothing picked yet: slot 0 is no slot.
    Engine fresh;
    fresh.engine.Com_Sg_Send_Click(5);
    QVERIFY(fresh.events.isEmpty());
}

void tst_ServerEngine::commandGoesToTerminalThatTookThePickedSlot()
{
    Engine e;
    QVERIFY(e.listen());
    auto first = e.connectIntoSlot(1);
    QVERIFY(first);
    e.engine.pickSlot(1);
    const quint64 picked = e.engine.pickedConnection();
    first->disconnectFromHost();
    QTRY_COMPARE(e.engine.connections().connectionId(1), quint64(0));
    auto second = e.connectIntoSlot(1);
    QVERIFY(second);
    QVERIFY(e.engine.connections().connectionId(1) != picked);
    e.events.clear();
    e.engine.Com_Sg_Send_Click(5);
    QCOMPARE(e.events, QStringList{QStringLiteral("log:←发送【FA01010110001A0001000FD8】指令")});
    QTRY_COMPARE(second->bytesAvailable(), qint64(12));
    QCOMPARE(second->readAll(), QByteArray::fromHex("FA01010110001A0001000FD8"));
    // The pick itself stays as it was: the panel shows what it showed.
    QCOMPARE(e.engine.pickedSlot(), 1);
}

void tst_ServerEngine::closeRequest_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("No") << int(Answer::No);
    QTest::newRow("Yes") << int(Answer::Yes);
}

void tst_ServerEngine::closeRequest()
{
    QFETCH(int, answer);
    const bool yes = Answer(answer) == Answer::Yes;
    Engine e;
    QVERIFY(e.listen());
    auto terminal = e.connectIntoSlot(1);
    QVERIFY(terminal);
    QSignalSpy closed(terminal.get(), &QTcpSocket::disconnected);
    QVERIFY(closed.isValid());
    e.events.clear();
    e.boxes.queue(Answer(answer));
    QCOMPARE(e.engine.closeRequest(), yes);
    QCOMPARE(e.events, QStringList{QStringLiteral("box:    是否关闭本系统？   ")});
    QCOMPARE(e.boxes.boxes().at(0).title, QStringLiteral("系统提示"));
    QCOMPARE(e.boxes.boxes().at(0).icon, MessageBoxes::Icon::Question);
    QCOMPARE(e.boxes.boxes().at(0).buttons, MessageBoxes::Buttons::YesNo);
    QCOMPARE(e.engine.connections().isListening(), !yes);
    if (yes) {
        QTRY_COMPARE(closed.count(), 1);
    } else {
        // The terminal is still heard: its announcement after the answer is read.
        terminal->write(QByteArray::fromHex("FA010103"));
        QTRY_VERIFY(e.engine.announcedCount(1) > 0);
        QCOMPARE(closed.count(), 0);
        QCOMPARE(terminal->state(), QAbstractSocket::ConnectedState);
        QVERIFY(e.engine.listenSwitchOn());
    }
}

void tst_ServerEngine::paneLinesAndConnectionDetailsReachTheLastingLog()
{
    LastingLogCapture capture;
    Engine e;
    QVERIFY(e.listen());
    auto terminal = e.connectIntoSlot(1);
    QVERIFY(terminal);
    const QString peer = QString::number(terminal->localPort());
    const quint64 connection = e.engine.connections().connectionId(1);
    terminal->write(QByteArray::fromHex("FA010103"));
    QTRY_VERIFY(e.events.contains(QStringLiteral("log:→收到【FA010103】报警器个数信息")));
    e.engine.pickSlot(1);
    e.engine.Com_Sg_Send_Click(5);
    terminal->disconnectFromHost();
    QTRY_COMPARE(e.engine.connections().connectionId(1), quint64(0));

    QStringList paneLines;
    for (const QString& event : std::as_const(e.events))
        if (event.startsWith(QStringLiteral("log:")))
            paneLines << event.mid(4);
    // Listening, request, count, command, close, and the alert for an announced terminal.
    QCOMPARE(paneLines.size(), 6);
    const QStringList lasting = LastingLogCapture::lines();
    // Every pane line, in order, with the details between them or after it; the command's in
    // its own line once it has its outcome.
    qsizetype from = 0;
    for (const QString& line : std::as_const(paneLines)) {
        if (line.startsWith(QStringLiteral("←发送")))
            continue;
        while (from < lasting.size() && !lasting.at(from).startsWith(line))
            ++from;
        QVERIFY2(from < lasting.size(), qPrintable(line));
    }
    QVERIFY(lasting.filter(QStringLiteral("←发送")).isEmpty());
    // The command's line names the terminal, its connection, the unit and its outcome: the
    // terminal went before it reported.
    const QStringList commands = lasting.filter(QRegularExpression(QStringLiteral("^command ")));
    QCOMPARE(commands.size(), 1);
    const QRegularExpression record(
        QStringLiteral("^command \\d+: 127\\.0\\.0\\.1 connection %1 unit 1 全关闭: 终端未确认 "
                       "after \\d+ ms$")
            .arg(connection));
    QVERIFY2(record.match(commands.first()).hasMatch(), qPrintable(commands.first()));
    QVERIFY(LastingLogCapture::warnings().contains(commands.first()));
    int opened = 0;
    int closedLines = 0;
    for (const QString& line : lasting) {
        if (!line.contains(QStringLiteral("127.0.0.1")) || !line.contains(peer))
            continue;
        opened += line.contains(QStringLiteral("accepted"));
        closedLines += line.contains(QStringLiteral("closed"));
    }
    QCOMPARE(opened, 1);
    QCOMPARE(closedLines, 1);
}

void tst_ServerEngine::reportOutcomeReachesPaneLineAndLastingLog_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces"); // written one after the other
    QTest::addColumn<QStringList>("paneLines");    // the pane's lines after the command's
    QTest::addColumn<QString>("panelLine");        // a pattern: the time is the report's
    QTest::addColumn<int>("announcements");        // counts announced along with the report
    const QString confirmed = QStringLiteral("^报警器2：已执行（\\d\\d:\\d\\d:\\d\\d）$");
    const QString executed = QStringLiteral("→收到【FA01030200】报警器2执行成功");
    const QString announced = QStringLiteral("→收到【FA010104】报警器个数信息");
    QTest::newRow("confirmed") << HexPieces({"FA01030200"}) << QStringList{executed} << confirmed
                               << 0;
    QTest::newRow("no answer") << HexPieces({"FA01030201"})
                               << QStringList{QStringLiteral("→收到【FA01030201】报警器2无应答")}
                               << QStringLiteral("^报警器2：无应答$") << 0;
    QTest::newRow("wrong answer") << HexPieces({"FA01030202"})
                                  << QStringList{QStringLiteral(
                                         "→收到【FA01030202】报警器2应答错误")}
                                  << QStringLiteral("^报警器2：应答错误$") << 0;
    QTest::newRow("not written") << HexPieces({"FA01030203"})
                                 << QStringList{QStringLiteral("→收到【FA01030203】报警器2未发送")}
                                 << QStringLiteral("^报警器2：未发送（串口未打开）$") << 0;
    QTest::newRow("cut in pieces")
        << HexPieces({"FA", "0103", "02", "00"}) << QStringList{executed} << confirmed << 0;
    QTest::newRow("behind an announcement in one read")
        << HexPieces({"FA010104FA01030200"}) << QStringList{announced, executed} << confirmed << 1;
    QTest::newRow("before an announcement, cut inside the report")
        << HexPieces({"00FA0103", "0200FA010104"}) << QStringList{executed, announced} << confirmed
        << 1;
}

void tst_ServerEngine::reportOutcomeReachesPaneLineAndLastingLog()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(QStringList, paneLines);
    QFETCH(QString, panelLine);
    QFETCH(int, announcements);
    constexpr int WAIT_MS = 200;
    LastingLogCapture capture;
    // The details too, as QT_LOGGING_RULES would have them.
    QLoggingCategory::setFilterRules(QStringLiteral("quillon.server.alarm.debug=true"));
    const auto rules = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
    Engine e;
    e.engine.deliveries().setConfirmWait(WAIT_MS);
    QSignalSpy announced(&e.engine.connections(), &ConnectionTable::alarmCountAnnounced);
    QSignalSpy shown(&e.engine, &ServerEngine::deliveryLineChanged);
    QVERIFY(announced.isValid() && shown.isValid());
    auto terminal = e.commandToUnit2();
    QVERIFY(terminal);
    QCOMPARE(e.engine.deliveryLine(), QStringLiteral("报警器2：等待应答……"));
    QCOMPARE(shown.last().at(0).toString(), e.engine.deliveryLine());
    announced.clear();

    QVERIFY(SendPieces(e, *terminal, pieces));
    QStringList expected;
    for (const QString& line : std::as_const(paneLines))
        expected << QStringLiteral("log:") + line;
    QTRY_COMPARE(e.events, expected);
    const QRegularExpression pattern(panelLine);
    QVERIFY2(pattern.match(e.engine.deliveryLine()).hasMatch(),
             qPrintable(e.engine.deliveryLine()));
    QCOMPARE(shown.last().at(0).toString(), e.engine.deliveryLine());
    // A report changes no count; an announcement beside it is read as ever.
    QCOMPARE(announced.count(), announcements);
    if (announcements > 0)
        QCOMPARE(announced.at(0).at(1).toString(), QStringLiteral("4"));
    // The lasting log has one line for the command, with the terminal, the unit and what
    // became of it, in under 200 bytes with its date and category.
    const QStringList commands =
        LastingLogCapture::lines().filter(QRegularExpression(QStringLiteral("^command ")));
    QCOMPARE(commands.size(), 1);
    const QString outcome = e.engine.deliveryLine().section(QStringLiteral("："), 1);
    const QString record = QStringLiteral(": 127.0.0.1 connection %1 unit 2 ")
                               .arg(e.engine.connections().connectionId(1));
    QVERIFY2(
        commands.first().contains(record) &&
            commands.first().contains(QStringLiteral(": ") + outcome + QStringLiteral(" after ")),
        qPrintable(commands.first()));
    QVERIFY2(LastingLog::Line(QDateTime::currentDateTime(), QtWarningMsg, "quillon.server.alarm",
                              commands.first())
                     .size() <= 200,
             qPrintable(commands.first()));
    // The report's own line is a detail now.
    QVERIFY(LastingLogCapture::lines().filter(QStringLiteral("】报警器2")).isEmpty());
    // What the unit did not carry out is a warning; a confirmation is not.
    QCOMPARE(LastingLogCapture::warnings().contains(commands.first()),
             !outcome.startsWith(QStringLiteral("已执行")));
    // The state line's detail, at debug, names the terminal and the unit it is about.
    const QString stateLine =
        QStringLiteral("slot 1: connection %1 from 127.0.0.1 port %2, unit 2: alarm panel "
                       "state line: ")
            .arg(e.engine.connections().connectionId(1))
            .arg(terminal->localPort()) +
        e.engine.deliveryLine();
    QVERIFY2(LastingLogCapture::details().contains(stateLine),
             qPrintable(LastingLogCapture::details().join(QLatin1Char('\n'))));
    QVERIFY(!LastingLogCapture::lines().contains(stateLine));
    // A report ends the wait: the old terminal's line does not follow. Only the tracker's own
    // timer running out can show it, and nothing else happens meanwhile.
    const QString line = e.engine.deliveryLine();
    QTest::qWait(2 * WAIT_MS);
    QCOMPARE(e.engine.deliveryLine(), line);
}

void tst_ServerEngine::reportNotCountedStaysOutOfPaneAndLine_data()
{
    QTest::addColumn<QString>("report");     // hex, written joined with an announcement of 4
    QTest::addColumn<bool>("secondCommand"); // a second command to unit 2 before the report
    QTest::addColumn<bool>("newTerminal");   // the report comes from a terminal that took slot 1
    QTest::addColumn<QString>("detail");     // in the lasting log
    const QString notCounted = QStringLiteral("not counted");
    // A numbered report names its command: a number no command of the connection has, or one
    // of a command to another unit, settles nothing.
    QTest::newRow("number of no command")
        << QStringLiteral("FA01050007FA01030200") << true << false << notCounted;
    QTest::newRow("number of a command to another unit")
        << QStringLiteral("FA01050000FA01030300") << false << false << notCounted;
    QTest::newRow("slot changed hands")
        << QStringLiteral("FA01030200") << false << true << notCounted;
    QTest::newRow("unit never commanded")
        << QStringLiteral("FA01030300") << false << false << notCounted;
    // The framer passes over what holds no report of a unit: not even a detail is kept of it.
    QTest::newRow("unknown outcome") << QStringLiteral("FA01030207") << false << false << QString();
    QTest::newRow("unit 9") << QStringLiteral("FA01030900") << false << false << QString();
}

void tst_ServerEngine::reportNotCountedStaysOutOfPaneAndLine()
{
    QFETCH(QString, report);
    QFETCH(bool, secondCommand);
    QFETCH(bool, newTerminal);
    QFETCH(QString, detail);
    LastingLogCapture capture;
    Engine e;
    auto terminal = e.commandToUnit2();
    QVERIFY(terminal);
    QStringList expected;
    if (secondCommand) {
        const QString command = Make_Command_Str(QStringLiteral("2"), 0);
        e.engine.Com_Sg_Send_Click(0);
        expected << QStringLiteral("log:") + SentFrameLine(command);
    }
    if (newTerminal) {
        terminal->disconnectFromHost();
        QTRY_COMPARE(e.engine.connections().connectionId(1), quint64(0));
        terminal = e.connectIntoSlot(1);
        QVERIFY(terminal);
        // The line showed the first terminal's command; the new one has had none.
        QCOMPARE(e.engine.deliveryLine(), QString());
        e.events.clear();
        expected.clear();
    }
    expected << QStringLiteral("log:→收到【FA010104】报警器个数信息");
    // The terminal at the address that dropped is back.
    if (newTerminal)
        expected << QStringLiteral("log:◆终端设备[127.0.0.1]恢复联接");
    const QString lineBefore = e.engine.deliveryLine();

    terminal->write(QByteArray::fromHex(report.toLatin1() + "FA010104"));
    QTRY_COMPARE(e.events, expected);
    QCOMPARE(e.engine.deliveryLine(), lineBefore);
    const QString peer = QStringLiteral("127.0.0.1 port %1").arg(terminal->localPort());
    QStringList details;
    for (const QString& line : LastingLogCapture::lines())
        if (line.contains(report) && line.contains(peer))
            details << line;
    QCOMPARE(details.size(), detail.isEmpty() ? 0 : 1);
    if (!detail.isEmpty()) {
        QVERIFY2(details.constFirst().contains(detail), qPrintable(details.constFirst()));
        QVERIFY(!details.constFirst().contains(QStringLiteral("→收到")));
    }
    if (secondCommand) {
        // The report numbered as the latest command counts for it.
        terminal->write(QByteArray::fromHex("FA01050001FA01030201"));
        QTRY_COMPARE(e.events.last(), QStringLiteral("log:→收到【FA01030201】报警器2无应答"));
        QCOMPARE(e.engine.deliveryLine(), QStringLiteral("报警器2：无应答"));
    }
}

void tst_ServerEngine::eachCommandIsSettledOnceByItsOwnNumber()
{
    Engine e;
    QVERIFY(e.listen());
    QVERIFY(e.engine.sendCommand(1, 1, 0).isEmpty());
    auto terminal = e.connectIntoSlot(1);
    QVERIFY(terminal);
    terminal->write(QByteArray::fromHex("FA010103"));
    QTRY_VERIFY(e.events.contains(Engine::ANNOUNCED_3));
    e.engine.pickSlot(1);
    e.engine.pickUnit(2);
    QSignalSpy settled(&e.engine.deliveries(), &DeliveryTracker::commandSettled);
    QVERIFY(settled.isValid());
    const quint64 first = e.engine.sendCommand(1, 2, 0).value(0);
    const quint64 second = e.engine.sendCommand(1, 2, 5).value(0);
    QVERIFY(first != 0 && second != 0 && first != second);
    // The numbers decide, not the order: the second command's report comes first.
    terminal->write(QByteArray::fromHex("FA01050001FA01030201FA01050000FA01030200"));
    QTRY_COMPARE(settled.size(), 2);
    const quint64 connection = e.engine.connections().connectionId(1);
    const auto record = [&](int k) { return settled.at(k).at(0).value<DeliveryTracker::Record>(); };
    QCOMPARE(record(0).connection, connection);
    QCOMPARE(record(0).unit, 2);
    QCOMPARE(record(0).id, second);
    QCOMPARE(record(0).state, DeliveryTracker::State::NoAnswer);
    // The record keeps what was asked: its button and where it came from.
    QCOMPARE(record(0).button, 5);
    QCOMPARE(record(0).origin, QString());
    QVERIFY(record(0).latest);
    QCOMPARE(record(1).id, first);
    QCOMPARE(record(1).state, DeliveryTracker::State::Confirmed);
    QCOMPARE(record(1).button, 0);
    QVERIFY(!record(1).latest);
    // The line shows the latest command: the unit never acknowledged it.
    QCOMPARE(e.engine.deliveryLine(), QStringLiteral("报警器2：无应答"));
    // Settled once: the end of the connection adds nothing.
    terminal->disconnectFromHost();
    QTRY_COMPARE(e.engine.connections().connectionId(1), quint64(0));
    QCOMPARE(settled.size(), 2);
}

void tst_ServerEngine::everyRoadTakesTheSameSteps_data()
{
    // Terminal A in slot 1 announced 2 units, B in slot 2 one; slot 1 is picked.
    QTest::addColumn<bool>("press"); // a button of the panel, else sendCommand
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("unit");
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("origin");
    QTest::addColumn<QString>("sends"); // "A2:1": terminal A's unit 2, button 1; in order
    constexpr int ALL = ServerEngine::ALL_UNITS;
    QTest::newRow("press of unit 2") << true << 1 << 2 << 1 << QString() << "A2:1";
    QTest::newRow("press with 全部") << true << 1 << ALL << 3 << QString() << "A1:3,A2:3";
    QTest::newRow("one unit from elsewhere")
        << false << 1 << 2 << 4 << QStringLiteral("MQTT quillon/x/terminal/a/2/set") << "A2:4";
    QTest::newRow("every unit of a terminal")
        << false << 2 << ALL << 0 << QStringLiteral("MQTT quillon/x/terminal/b/set") << "B1:0";
    QTest::newRow("every terminal") << false << int(ServerEngine::EVERY_TERMINAL) << ALL << 5
                                    << QStringLiteral("MQTT quillon/x/set") << "A1:5,A2:5,B1:5";
}

void tst_ServerEngine::everyRoadTakesTheSameSteps()
{
    QFETCH(bool, press);
    QFETCH(int, slot);
    QFETCH(int, unit);
    QFETCH(int, button);
    QFETCH(QString, origin);
    QFETCH(QString, sends);
    LastingLogCapture capture;
    Engine e;
    QVERIFY(e.listen());
    std::map<char, std::unique_ptr<QTcpSocket>> terminals;
    const std::map<char, int> slotOf{{'A', 1}, {'B', 2}};
    for (const auto& [name, announced] : {std::pair{'A', 2}, std::pair{'B', 1}}) {
        terminals[name] = e.connectIntoSlot(slotOf.at(name));
        QVERIFY(terminals[name]);
        terminals[name]->write(QByteArray::fromHex("FA01010" + QByteArray::number(announced)));
        QTRY_COMPARE(e.engine.announcedCount(slotOf.at(name)), announced);
    }
    e.engine.pickSlot(1);
    e.engine.pickUnit(unit);
    QSignalSpy sent(&e.engine, &ServerEngine::commandSent);
    QVERIFY(sent.isValid());
    e.events.clear();

    QList<quint64> ids;
    if (press)
        e.engine.Com_Sg_Send_Click(button);
    else
        ids = e.engine.sendCommand(slot, unit, button, origin);

    // Each frame as a press sends it: written, logged (naming where it came from), followed.
    const QStringList expected = sends.split(QLatin1Char(','));
    QCOMPARE(sent.size(), expected.size());
    std::map<char, QByteArray> bytes;
    QStringList lines;
    for (qsizetype k = 0; k < expected.size(); ++k) {
        const char name = expected[k].at(0).toLatin1();
        const int toUnit = expected[k].mid(1, 1).toInt();
        const int toButton = expected[k].mid(3).toInt();
        QCOMPARE(toButton, button);
        const QString text = Make_Command_Str(QString::number(toUnit), toButton);
        bytes[name] += QByteArray::fromHex(text.toLatin1());
        const QString line =
            QStringLiteral("←发送【") + text + QStringLiteral("】指令") +
            (origin.isEmpty() ? QString()
                              : QStringLiteral("（来自") + origin + QStringLiteral("）"));
        lines << QStringLiteral("log:") + line;
        const QList<QVariant> signal = sent.at(k);
        const quint64 connection = e.engine.connections().connectionId(slotOf.at(name));
        QCOMPARE(signal.at(0).toInt(), slotOf.at(name));
        QCOMPARE(signal.at(1).value<quint64>(), connection);
        QCOMPARE(signal.at(2).toInt(), toUnit);
        QCOMPARE(signal.at(3).toInt(), button);
        QCOMPARE(signal.at(4).toString(), origin);
        const quint64 command = signal.at(5).value<quint64>();
        QVERIFY(command != 0);
        if (!press)
            QCOMPARE(ids.value(k), command);
        const auto record = e.engine.deliveries().status(connection, toUnit);
        QVERIFY(record);
        QCOMPARE(record->id, command);
        QCOMPARE(record->button, button);
        QCOMPARE(record->origin, origin);
        QCOMPARE(record->state, DeliveryTracker::State::Waiting);
        // Its one line in the lasting log waits for its outcome; the sent line is a detail.
        QVERIFY(LastingLogCapture::lines().filter(line).isEmpty());
        QVERIFY(LastingLogCapture::lines()
                    .filter(QStringLiteral("command %1: ").arg(command))
                    .isEmpty());
    }
    QCOMPARE(e.events, lines);
    for (auto& [name, terminal] : terminals) {
        QByteArray arrived;
        QTRY_VERIFY((arrived += terminal->readAll()).size() >= bytes[name].size());
        QCOMPARE(arrived, bytes[name]);
    }
}

void tst_ServerEngine::terminalThatNeverConfirmsIsNotedAfterTheWait()
{
    constexpr int WAIT_MS = 300;
    Engine e;
    e.engine.deliveries().setConfirmWait(WAIT_MS);
    QSignalSpy announced(&e.engine.connections(), &ConnectionTable::alarmCountAnnounced);
    QVERIFY(announced.isValid());
    auto terminal = e.commandToUnit2();
    QVERIFY(terminal);
    QCOMPARE(announced.count(), 1);
    QCOMPARE(e.engine.deliveryLine(), QStringLiteral("报警器2：等待应答……"));
    QTRY_COMPARE(e.engine.deliveryLine(), QStringLiteral("报警器2：终端未确认"));
    // No line and no count of its own: the old kind of terminal is no fault.
    QVERIFY(e.events.isEmpty());
    QCOMPARE(announced.count(), 1);
    // A report after the wait is too late: the command stays unconfirmed, and the report takes
    // its place in line, so that the next report is judged for the next command.
    terminal->write(QByteArray::fromHex("FA01030203FA010104"));
    QTRY_COMPARE(announced.count(), 2);
    QCOMPARE(e.engine.deliveryLine(), QStringLiteral("报警器2：终端未确认"));
    QCOMPARE(e.events, QStringList{QStringLiteral("log:→收到【FA010104】报警器个数信息")});
    // The next command waits again, and its own report counts.
    e.engine.Com_Sg_Send_Click(1);
    QCOMPARE(e.engine.deliveryLine(), QStringLiteral("报警器2：等待应答……"));
    terminal->write(QByteArray::fromHex("FA01030200"));
    QTRY_VERIFY(e.engine.deliveryLine().startsWith(QStringLiteral("报警器2：已执行")));
}

void tst_ServerEngine::deliveryLineFollowsPickedUnitAndSlot()
{
    Engine e;
    auto first = e.commandToUnit2();
    QVERIFY(first);
    auto second = e.connectIntoSlot(2);
    QVERIFY(second);
    first->write(QByteArray::fromHex("FA01030202"));
    const QString wrong = QStringLiteral("报警器2：应答错误");
    QTRY_COMPARE(e.engine.deliveryLine(), wrong);
    QSignalSpy shown(&e.engine, &ServerEngine::deliveryLineChanged);
    QVERIFY(shown.isValid());

    e.engine.pickUnit(1);
    QCOMPARE(e.engine.deliveryLine(), QString());
    e.engine.pickUnit(2);
    QCOMPARE(e.engine.deliveryLine(), wrong);
    e.engine.pickSlot(2);
    QCOMPARE(e.engine.deliveryLine(), QString());
    e.engine.pickSlot(1);
    QCOMPARE(e.engine.deliveryLine(), wrong);
    QCOMPARE(shown.count(), 4);
    // A command on slot 2 changes nothing on the line of slot 1.
    e.engine.pickSlot(2);
    e.engine.Com_Sg_Send_Click(5);
    QCOMPARE(e.engine.deliveryLine(), QStringLiteral("报警器2：等待应答……"));
    e.engine.pickSlot(1);
    QCOMPARE(e.engine.deliveryLine(), wrong);
    // The terminal gone, what was known of it goes with it.
    first->disconnectFromHost();
    QTRY_COMPARE(e.engine.deliveryLine(), QString());
    QCOMPARE(shown.last().at(0).toString(), QString());
    // Stopping the listener ends the other connection too.
    e.engine.pickSlot(2);
    QCOMPARE(e.engine.deliveryLine(), QStringLiteral("报警器2：等待应答……"));
    e.engine.Cmd_NIC_Listen_Click(ADDRESS);
    QCOMPARE(e.engine.deliveryLine(), QString());
}

namespace {
// Events and health of an engine with a terminal in slot 1 that announced 3 units.
struct HealthBench
{
    Engine e;
    std::unique_ptr<QTcpSocket> terminal;
    QStringList alerts;  // "!text" for a warning, "+text" for news
    QStringList changes; // "slot/unit=state"

    bool start(const char* announcement = "FA010103")
    {
        QObject::connect(&e.engine, &ServerEngine::alert, &e.engine,
                         [this](const QString&, const QString& text, bool warning) {
                             alerts << (warning ? QStringLiteral("!") : QStringLiteral("+")) + text;
                         });
        QObject::connect(&e.engine, &ServerEngine::unitHealthChanged, &e.engine,
                         [this](int slot, int unit, UnitHealth health) {
                             changes
                                 << QStringLiteral("%1/%2=%3").arg(slot).arg(unit).arg(int(health));
                         });
        if (!e.listen())
            return false;
        terminal = e.connectIntoSlot(1);
        if (!terminal)
            return false;
        terminal->write(QByteArray::fromHex(announcement));
        if (!QTest::qWaitFor([&] { return e.engine.announcedCount(1) > 0; }))
            return false;
        e.events.clear();
        return true;
    }
    QList<int> health(int units = 3) const
    {
        QList<int> states;
        for (int unit = 1; unit <= units; ++unit)
            states << int(e.engine.unitHealth(1, unit));
        return states;
    }
};
// Plain integers, so that they fit the data tables and a failed comparison prints the values.
constexpr int OPEN = int(UnitHealth::Open);
constexpr int LOST = int(UnitHealth::Lost);
constexpr int BUSY = int(UnitHealth::Busy);
constexpr int ABSENT = int(UnitHealth::Absent);
constexpr int UNKNOWN = int(UnitHealth::Unknown);
// The beginning of a pane line about this terminal. The tray alert has the same text without the
// leading sign.
const QString AT = QStringLiteral("◆终端设备[127.0.0.1]");
} // namespace

void tst_ServerEngine::healthFramesKeepStateAndAlert_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces"); // written one after the other
    QTest::addColumn<QList<int>>("health");        // units 1 to 3 after them
    QTest::addColumn<QStringList>("lines");        // the pane's lines, each also a tray alert
    QTest::addColumn<int>("warnings");             // of those, warnings in the lasting log
    QTest::newRow("all open: no news") << HexPieces({"FA01040100", "FA01040200", "FA01040300"})
                                       << QList<int>{OPEN, OPEN, OPEN} << QStringList{} << 0;
    QTest::newRow("lost, then back") << HexPieces({"FA01040200", "FA01040201", "FA01040200"})
                                     << QList<int>{UNKNOWN, OPEN, UNKNOWN}
                                     << QStringList{AT + QStringLiteral("报警器2串口断开！"),
                                                    AT + QStringLiteral("报警器2串口恢复正常")}
                                     << 1;
    QTest::newRow("busy and absent from the start")
        << HexPieces({"FA01040102FA01040303"}) << QList<int>{BUSY, UNKNOWN, ABSENT}
        << QStringList{AT + QStringLiteral("报警器1串口被占用！"),
                       AT + QStringLiteral("报警器3无串口设备！")}
        << 2;
    QTest::newRow("the same state twice alerts once")
        << HexPieces({"FA01040101", "FA01040101"}) << QList<int>{LOST, UNKNOWN, UNKNOWN}
        << QStringList{AT + QStringLiteral("报警器1串口断开！")} << 1;
    QTest::newRow("cut anywhere, joined with a report")
        << HexPieces({"FA0104", "0301FA01", "0301", "00FA01040300"})
        << QList<int>{UNKNOWN, UNKNOWN, OPEN}
        << QStringList{AT + QStringLiteral("报警器3串口断开！"),
                       AT + QStringLiteral("报警器3串口恢复正常")}
        << 1;
    QTest::newRow("unknown state and unit 9 change nothing")
        << HexPieces({"FA010401FF", "FA01040904", "FA01040107", "FA01040100"})
        << QList<int>{OPEN, UNKNOWN, UNKNOWN} << QStringList{} << 0;
    // Believed only for the units announced (3), and a state known already is no news.
    QTest::newRow("unit 4 not announced")
        << HexPieces({"FA01040401", "FA01040100"}) << QList<int>{OPEN, UNKNOWN, UNKNOWN}
        << QStringList{} << 0;
    QTest::newRow("the same lost state again and again")
        << HexPieces({"FA01040201", "FA01040201FA01040201", "FA01040201", "FA01040300"})
        << QList<int>{UNKNOWN, LOST, OPEN} << QStringList{AT + QStringLiteral("报警器2串口断开！")}
        << 1;
}

void tst_ServerEngine::healthFramesKeepStateAndAlert()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(QList<int>, health);
    QFETCH(QStringList, lines);
    QFETCH(int, warnings);
    LastingLogCapture capture;
    HealthBench b;
    QVERIFY(b.start());
    QCOMPARE(b.health(), (QList<int>{UNKNOWN, UNKNOWN, UNKNOWN}));
    for (const QByteArray& piece : std::as_const(pieces)) {
        // Separate arrivals, so that the cuts are seen: each read before the next is sent.
        b.terminal->write(piece);
        QVERIFY(b.terminal->waitForBytesWritten(1000));
        QTRY_VERIFY(AllBytesRead(*b.e.engine.connections().Winsock_Svr(1)));
    }
    // The last piece is in when its frame's details are.
    const QString last = QString::fromLatin1(pieces.last().right(5).toHex().toUpper());
    QTRY_VERIFY(std::any_of(LastingLogCapture::lines().cbegin(), LastingLogCapture::lines().cend(),
                            [&](const QString& l) { return l.contains(last); }));
    QCOMPARE(b.health(), health);
    QStringList paneLines;
    for (const QString& event : std::as_const(b.e.events))
        paneLines << event.mid(4);
    QCOMPARE(paneLines, lines);
    QStringList alerts;
    for (const QString& line : lines)
        alerts << (line.endsWith(QStringLiteral("！")) ? QStringLiteral("!")
                                                       : QStringLiteral("+")) +
                      line.mid(1);
    QCOMPARE(b.alerts, alerts);
    QCOMPARE(LastingLogCapture::warnings().size(), warnings);
    for (const QString& warning : LastingLogCapture::warnings())
        QVERIFY(lines.contains(warning));
    // Each reported change once, in order; unitHealth() agrees with the last of each.
    for (int unit = 1; unit <= 3; ++unit) {
        QString lastChange;
        for (const QString& change : std::as_const(b.changes))
            if (change.startsWith(QStringLiteral("1/%1=").arg(unit)))
                lastChange = change;
        if (health[unit - 1] != UNKNOWN)
            QCOMPARE(lastChange, QStringLiteral("1/%1=%2").arg(unit).arg(health[unit - 1]));
    }
}

void tst_ServerEngine::ignoredHealthIsSummedUp_data()
{
    QTest::addColumn<qint64>("interval"); // milliseconds between summary lines
    QTest::addColumn<bool>("summedOnTheWay");
    QTest::newRow("once a minute: summed up when the connection ends")
        << ServerEngine::IGNORED_SUMMARY_INTERVAL << false;
    QTest::newRow("a short interval: summed up on the way too") << qint64(100) << true;
}

void tst_ServerEngine::ignoredHealthIsSummedUp()
{
    QFETCH(qint64, interval);
    QFETCH(bool, summedOnTheWay);
    LastingLogCapture capture;
    HealthBench b;
    b.e.engine.setIgnoredSummaryInterval(interval);
    QVERIFY(b.start());
    auto forger = b.e.connectIntoSlot(2);
    QVERIFY(forger);
    const QByteArray forged = QByteArray::fromHex("FA01040101FA01040102");
    constexpr int BURST = 100; // frames
    for (int burst = 0; burst < 2; ++burst) {
        forger->write(forged.repeated(BURST / 2));
        QVERIFY(forger->waitForBytesWritten(1000));
        // The announced terminal's frame behind it shows that the forger's were read.
        b.terminal->write(QByteArray::fromHex(burst == 0 ? "FA01040300" : "FA01040301"));
        QTRY_COMPARE(b.e.engine.unitHealth(1, 3), burst == 0 ? UnitHealth::Open : UnitHealth::Lost);
        // A summary on the way needs its interval over before the next ignored frame; the
        // interval is the time itself, with no event of its own to wait for.
        if (summedOnTheWay)
            QTest::qWait(int(interval) + 50);
    }
    const auto summaries = [] {
        return LastingLogCapture::lines().filter(QStringLiteral("more health frame(s) ignored"));
    };
    QCOMPARE(summaries().size() > 0, summedOnTheWay);
    forger->disconnectFromHost();
    // The rest when the connection ends; every frame counted once, the first one told whole.
    const QString total = QStringLiteral("%1 in all").arg(2 * BURST);
    QTRY_VERIFY(!summaries().isEmpty() && summaries().constLast().endsWith(total));
    QCOMPARE(LastingLogCapture::lines().filter(QStringLiteral("has not announced")).size(), 1);
    const QRegularExpression more(QStringLiteral(": (\\d+) more health frame\\(s\\) ignored"));
    int counted = 1;
    for (const QString& line : summaries()) {
        const QRegularExpressionMatch match = more.match(line);
        QVERIFY2(match.hasMatch() && line.contains(QStringLiteral("connection")), qPrintable(line));
        counted += match.captured(1).toInt();
    }
    QCOMPARE(counted, 2 * BURST);
    QCOMPARE(summaries().size() > 1, summedOnTheWay);
}

void tst_ServerEngine::healthBeforeTheAnnouncementIsNotBelieved()
{
    LastingLogCapture capture;
    HealthBench b;
    QVERIFY(b.start());
    // A second connection that never announces sends health frames, many of them.
    auto forger = b.e.connectIntoSlot(2);
    QVERIFY(forger);
    const QByteArray forged = QByteArray::fromHex("FA01040101FA01040102FA01040103");
    forger->write(forged.repeated(100));
    QVERIFY(forger->waitForBytesWritten(1000));
    // The announced terminal's frame behind it shows that the forger's were read.
    b.terminal->write(QByteArray::fromHex("FA01040300"));
    QTRY_COMPARE(b.e.engine.unitHealth(1, 3), UnitHealth::Open);
    QCOMPARE(b.e.engine.unitHealth(2, 1), UnitHealth::Unknown);
    QVERIFY(b.alerts.isEmpty());
    QCOMPARE(b.changes, QStringList{QStringLiteral("1/3=0")});
    // One line in the lasting log says what went on, not one per frame.
    const QStringList ignored = LastingLogCapture::lines().filter(QStringLiteral("ignored"));
    QCOMPARE(ignored.size(), 1);
    QVERIFY2(ignored.first().contains(QStringLiteral("has not announced")),
             qPrintable(ignored.first()));
    // Once it announces, its frames count.
    forger->write(QByteArray::fromHex("FA010101FA01040101"));
    QTRY_COMPARE(b.e.engine.unitHealth(2, 1), UnitHealth::Lost);
    QCOMPARE(b.alerts.size(), 1);
}

void tst_ServerEngine::flappingLineIsToldInBrief()
{
    constexpr int WINDOW = 400; // milliseconds
    LastingLogCapture capture;
    HealthBench b;
    QVERIFY(b.start());
    b.e.engine.healthNews().setWindow(WINDOW);
    // Unit 1 lost and open 50 times, then lost: 101 changes in one go.
    const QByteArray flap = QByteArray::fromHex("FA01040101FA01040100").repeated(50) +
                            QByteArray::fromHex("FA01040101");
    b.terminal->write(flap);
    QVERIFY(b.terminal->waitForBytesWritten(1000));
    // The first changes are told; the rest wait for the end of the window. The window is a
    // timer of its own: only time within it shows that nothing is told early.
    QTRY_COMPARE(b.changes.size(), HealthNews::NEWS_PER_WINDOW);
    QTest::qWait(WINDOW / 4);
    QCOMPARE(b.changes.size(), HealthNews::NEWS_PER_WINDOW);
    QCOMPARE(b.e.engine.unitHealth(1, 1), UnitHealth::Open);
    // Then the state it is in now, once, with a summary.
    QTRY_COMPARE(b.e.engine.unitHealth(1, 1), UnitHealth::Lost);
    QCOMPARE(b.changes.size(), HealthNews::NEWS_PER_WINDOW + 1);
    const QString lost = QStringLiteral("!终端设备[127.0.0.1]报警器1串口断开！");
    const QString back = QStringLiteral("+终端设备[127.0.0.1]报警器1串口恢复正常");
    QCOMPARE(b.alerts, (QStringList{lost, back, lost, back, lost}));
    const QStringList held = LastingLogCapture::warnings().filter(QStringLiteral("held back"));
    QCOMPARE(held.size(), 2);
    QVERIFY2(held.last().contains(QStringLiteral(": %1 line state changes held back")
                                      .arg(2 * 50 + 1 - HealthNews::NEWS_PER_WINDOW)),
             qPrintable(held.last()));
    // The lasting log holds a line for the changes told, not one per frame.
    QCOMPARE(LastingLogCapture::lines().filter(QStringLiteral(": health FA0104")).size(),
             HealthNews::NEWS_PER_WINDOW);
    // Nor after the next window: its end is a timer with nothing else to show for it.
    QTest::qWait(WINDOW + 100);
    QCOMPARE(b.changes.size(), HealthNews::NEWS_PER_WINDOW + 1);
}

void tst_ServerEngine::oldTerminalLeavesHealthUnknown()
{
    // A terminal of the old kind: it announces and reports, but sends no health frame. Not even
    // a report that nothing was written makes its unit lost.
    HealthBench b;
    QVERIFY(b.start());
    b.e.engine.pickSlot(1);
    b.e.engine.pickUnit(2);
    b.e.engine.Com_Sg_Send_Click(5);
    b.terminal->write(QByteArray::fromHex("FA01030203"));
    QTRY_COMPARE(b.e.engine.deliveryLine(), QStringLiteral("报警器2：未发送（串口未打开）"));
    // The announcement behind the report is read, and with it all the report did.
    b.terminal->write(QByteArray::fromHex("FA010103"));
    const QString announced = QStringLiteral("log:→收到【FA010103】报警器个数信息");
    QTRY_VERIFY(b.e.events.contains(announced));
    QCOMPARE(b.health(8), QList<int>(8, UNKNOWN));
    QVERIFY(b.changes.isEmpty());
    QVERIFY(b.alerts.isEmpty());
}

void tst_ServerEngine::alertsFollowEachTerminalByItsName()
{
    // Two terminals behind one address, each with its own name; they come back in the other
    // order, into each other's slots.
    HealthBench b;
    QVERIFY(b.start());
    const auto names = [](const QString& terminal, const QString& unit1 = QString()) {
        NameFrame::Names frame;
        frame.terminal = terminal;
        frame.units[0] = unit1;
        return NameFrame::Make(frame);
    };
    const QString east = QStringLiteral("东厅");
    const QString west = QStringLiteral("西厅");
    b.terminal->write(names(east, QStringLiteral("B栋3楼东楼梯")));
    QTRY_COMPARE(b.e.engine.connections().terminalName(1), east);
    auto second = b.e.connectIntoSlot(2);
    QVERIFY(second);
    second->write(QByteArray::fromHex("FA010103"));
    second->write(names(west));
    QTRY_COMPARE(b.e.engine.connections().terminalName(2), west);
    // Unit 1 is lost on both; it comes back on the second only.
    b.terminal->write(QByteArray::fromHex("FA01040101"));
    second->write(QByteArray::fromHex("FA01040101"));
    QTRY_COMPARE(b.alerts.size(), 2);
    QCOMPARE(b.alerts,
             (QStringList{QStringLiteral("!终端设备[东厅]报警器1（B栋3楼东楼梯）串口断开！"),
                          QStringLiteral("!终端设备[西厅]报警器1串口断开！")}));
    second->write(QByteArray::fromHex("FA01040100"));
    QTRY_COMPARE(b.alerts.size(), 3);
    QCOMPARE(b.alerts.last(), QStringLiteral("+终端设备[西厅]报警器1串口恢复正常"));

    // Both drop; the first to come back, into slot 1, is the second: only its drop clears.
    b.alerts.clear();
    b.terminal->disconnectFromHost();
    second->disconnectFromHost();
    QTRY_COMPARE(b.alerts.size(), 2);
    b.alerts.sort();
    QCOMPARE(b.alerts, (QStringList{QStringLiteral("!终端设备[东厅]联接中断！"),
                                    QStringLiteral("!终端设备[西厅]联接中断！")}));
    b.alerts.clear();
    auto back = b.e.connectIntoSlot(1);
    QVERIFY(back);
    back->write(QByteArray::fromHex("FA010103"));
    back->write(names(west));
    QTRY_COMPARE(b.alerts, QStringList{QStringLiteral("+终端设备[西厅]恢复联接")});
    // Its unit 1 was open when it left: nothing of the first terminal's unit 1 is cleared.
    // Unit 3 open behind it shows that the frame was read.
    const qsizetype changesBefore = b.changes.size();
    back->write(QByteArray::fromHex("FA01040100FA01040300"));
    QTRY_VERIFY(b.changes.mid(changesBefore).contains(QStringLiteral("1/3=0")));
    QCOMPARE(b.alerts, QStringList{QStringLiteral("+终端设备[西厅]恢复联接")});
    // The first comes back into slot 2: its own drop clears, and its unit 1 when it is open.
    auto other = b.e.connectIntoSlot(2);
    QVERIFY(other);
    other->write(QByteArray::fromHex("FA010103"));
    other->write(names(east, QStringLiteral("B栋3楼东楼梯")));
    QTRY_COMPARE(b.alerts.size(), 2);
    QCOMPARE(b.alerts.last(), QStringLiteral("+终端设备[东厅]恢复联接"));
    other->write(QByteArray::fromHex("FA01040100"));
    QTRY_COMPARE(b.alerts.size(), 3);
    QCOMPARE(b.alerts.last(), QStringLiteral("+终端设备[东厅]报警器1（B栋3楼东楼梯）串口恢复正常"));
}

void tst_ServerEngine::announcedTerminalThatDropsIsAlertedAndCleared()
{
    HealthBench b;
    QVERIFY(b.start());
    b.terminal->write(QByteArray::fromHex("FA01040101FA01040200"));
    QTRY_COMPARE(b.health(2), (QList<int>{LOST, OPEN}));
    b.alerts.clear();
    b.changes.clear();

    b.terminal->disconnectFromHost();
    QTRY_COMPARE(b.alerts, QStringList{QStringLiteral("!终端设备[127.0.0.1]联接中断！")});
    QVERIFY(b.e.events.contains(QStringLiteral("log:◆终端设备[127.0.0.1]联接中断！")));
    // Whatever was known of its units is unknown now.
    QCOMPARE(b.health(2), (QList<int>{UNKNOWN, UNKNOWN}));
    QCOMPARE(b.changes, (QStringList{QStringLiteral("1/1=255"), QStringLiteral("1/2=255")}));

    // It comes back: one clear line for the terminal; unit 1's line clears once it is open.
    b.alerts.clear();
    b.terminal = b.e.connectIntoSlot(1);
    QVERIFY(b.terminal);
    // Not announced yet: a drop now is no terminal's loss.
    QCOMPARE(b.e.engine.announcedCount(1), 0);
    b.terminal->write(QByteArray::fromHex("FA010103"));
    QTRY_COMPARE(b.alerts, QStringList{QStringLiteral("+终端设备[127.0.0.1]恢复联接")});
    b.terminal->write(QByteArray::fromHex("FA01040100"));
    QTRY_COMPARE(b.alerts.size(), 2);
    QCOMPARE(b.alerts.last(), QStringLiteral("+终端设备[127.0.0.1]报警器1串口恢复正常"));

    // The server's own stop ends the connection: what was known of it goes, but no alert.
    b.alerts.clear();
    b.changes.clear();
    b.e.engine.Cmd_NIC_Listen_Click(QStringLiteral("192.168.1.10"));
    QCOMPARE(b.e.engine.announcedCount(1), 0);
    QCOMPARE(b.changes, QStringList{QStringLiteral("1/1=255")});
    QVERIFY(b.alerts.isEmpty());

    // A connection that never announced drops without either.
    QVERIFY(b.e.listen());
    auto silent = b.e.connectIntoSlot(1);
    QVERIFY(silent);
    silent->disconnectFromHost();
    QTRY_COMPARE(b.e.engine.connections().connectionId(1), quint64(0));
    QVERIFY(b.alerts.isEmpty());
}

void tst_ServerEngine::alertListFollowsTheEngine()
{
    HealthBench b;
    AlertList alerts;
    alerts.follow(b.e.engine);
    QVERIFY(b.start());
    const auto rows = [&alerts] {
        QStringList shown;
        for (const AlertList::Alert& a : alerts.alerts())
            shown << a.terminal + QLatin1Char('|') + a.unit + QLatin1Char('|') + a.state +
                         (a.active() ? QStringLiteral("|active") : QStringLiteral("|cleared"));
        return shown;
    };
    b.terminal->write(QByteArray::fromHex("FA01040201"));
    QTRY_COMPARE(rows(), QStringList{QStringLiteral("127.0.0.1|报警器2|串口断开|active")});
    QCOMPARE(alerts.slotFaults(b.e.engine, 1), QStringList{QStringLiteral("报警器2串口断开")});
    QVERIFY(alerts.slotFaults(b.e.engine, 2).isEmpty());
    // Acknowledged, the line still lost: the unit still marks its terminal.
    alerts.acknowledgeAll();
    QCOMPARE(alerts.slotFaults(b.e.engine, 1), QStringList{QStringLiteral("报警器2串口断开")});
    b.terminal->disconnectFromHost();
    QTRY_COMPARE(rows(), (QStringList{QStringLiteral("127.0.0.1|报警器2|串口断开|active"),
                                      QStringLiteral("127.0.0.1||联接中断|active")}));
    b.terminal = b.e.connectIntoSlot(1);
    QVERIFY(b.terminal);
    b.terminal->write(QByteArray::fromHex("FA010103"));
    QTRY_COMPARE(rows().last(), QStringLiteral("127.0.0.1||联接中断|cleared"));
    b.terminal->write(QByteArray::fromHex("FA01040200"));
    QTRY_COMPARE(rows().size(), 1);
    // The unit's alert, acknowledged and cleared, went; the drop, cleared but not acknowledged,
    // stays and marks the terminal that is back.
    QCOMPARE(alerts.unacknowledgedCount(), 1);
    QCOMPARE(rows(), QStringList{QStringLiteral("127.0.0.1||联接中断|cleared")});
    QCOMPARE(alerts.slotFaults(b.e.engine, 1), QStringList{QStringLiteral("联接中断")});
}

void tst_ServerEngine::commandToAllUnitsSumsUpOutcomes_data()
{
    // Units without a report here stay in the waiting state, unless the row lets the wait run out.
    QTest::addColumn<QString>("reports"); // hex, after the three frames
    QTest::addColumn<bool>("waitOut");    // let the confirmation wait run out
    QTest::addColumn<QString>("line");
    // The first number counts executed units out of all that were sent the command; other outcomes
    // follow with their own counts, and those with a count of 0 are left out.
    QTest::newRow("none yet") << QString() << false
                              << QStringLiteral("全部报警器：0/3已执行，3等待应答");
    QTest::newRow("all executed") << QStringLiteral("FA01030100FA01030200FA01030300") << false
                                  << QStringLiteral("全部报警器：3/3已执行");
    // Unit 1 executed, unit 3 gave no answer and unit 2 has no report yet, so one falls into each
    // group: 1/3, 1 waiting, 1 without answer.
    QTest::newRow("one silent, one still waiting")
        << QStringLiteral("FA01030100FA01030301") << false
        << QStringLiteral("全部报警器：1/3已执行，1等待应答，1无应答");
    QTest::newRow("wrong answer and not written")
        << QStringLiteral("FA01030100FA01030202FA01030303") << false
        << QStringLiteral("全部报警器：1/3已执行，1应答错误，1未发送");
    QTest::newRow("a terminal that never confirms")
        << QString() << true << QStringLiteral("全部报警器：0/3已执行，3终端未确认");
}

void tst_ServerEngine::commandToAllUnitsSumsUpOutcomes()
{
    QFETCH(QString, reports);
    QFETCH(bool, waitOut);
    QFETCH(QString, line);
    HealthBench b;
    QVERIFY(b.start());
    b.e.engine.deliveries().setConfirmWait(waitOut ? 100 : 60000);
    b.e.engine.pickSlot(1);
    b.e.engine.pickUnit(ServerEngine::ALL_UNITS);
    QCOMPARE(b.e.engine.deliveryLine(), QString());
    b.e.engine.Com_Sg_Send_Click(4);

    // Units 1 to 3 in order, a frame and a log line each.
    QByteArray expected;
    QStringList sentLines;
    for (int unit = 1; unit <= 3; ++unit) {
        const QString text = Make_Command_Str(QString::number(unit), 4);
        expected += QByteArray::fromHex(text.toLatin1());
        sentLines << QStringLiteral("log:") + SentFrameLine(text);
    }
    QByteArray arrived;
    QTRY_VERIFY((arrived += b.terminal->readAll()).size() >= expected.size());
    QCOMPARE(arrived, expected);
    QCOMPARE(b.e.events, sentLines);

    if (!reports.isEmpty())
        b.terminal->write(QByteArray::fromHex(reports.toLatin1()));
    QTRY_COMPARE(b.e.engine.deliveryLine(), line);
    // A single unit picked shows its own line again; back on all, the sum.
    b.e.engine.pickUnit(1);
    QVERIFY(b.e.engine.deliveryLine().startsWith(QStringLiteral("报警器1：")));
    b.e.engine.pickUnit(ServerEngine::ALL_UNITS);
    QCOMPARE(b.e.engine.deliveryLine(), line);
}

void tst_ServerEngine::commandToAllUnitsNeedsAnAnnouncedTerminal()
{
    Engine e;
    QVERIFY(e.listen());
    QCOMPARE(e.engine.sendCommand(1, ServerEngine::ALL_UNITS, 0).size(), 0); // a free slot
    auto terminal = e.connectIntoSlot(1);
    QVERIFY(terminal);
    QCOMPARE(e.engine.sendCommand(1, ServerEngine::ALL_UNITS, 0).size(), 0); // not announced yet
    terminal->write(QByteArray::fromHex("FA010100"));
    QTRY_VERIFY(e.events.contains(QStringLiteral("log:→收到【FA010100】报警器个数信息")));
    QCOMPARE(e.engine.sendCommand(1, ServerEngine::ALL_UNITS, 0).size(), 0); // no unit in use
    terminal->write(QByteArray::fromHex("FA010102"));
    QTRY_COMPARE(e.engine.announcedCount(1), 2);
    QCOMPARE(e.engine.sendCommand(1, ServerEngine::ALL_UNITS, 6).size(), 0); // no such button
    QCOMPARE(e.engine.sendCommand(1, ServerEngine::ALL_UNITS, 5).size(), 2);
    QByteArray arrived;
    QTRY_VERIFY((arrived += terminal->readAll()).size() >= 24);
    QCOMPARE(arrived.size(), 24);
}

void tst_ServerEngine::pickRowRules_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("connected");    // a terminal holds slot 2 before the click
    QTest::addColumn<QString>("announced"); // the hex count it announced, none when empty
    QTest::addColumn<QString>("count");     // the count the row shows
    QTest::addColumn<bool>("picked");
    QTest::addColumn<int>("units"); // unit buttons offered when shown
    // Row 0 is the heading, so rows and slots share their numbers: row 2 is slot 2.
    QTest::newRow("header row") << 0 << false << QString() << QString() << false << 0;
    QTest::newRow("free row") << 2 << false << QString() << QString() << false << 0;
    // A connected terminal without a count is shown, with an empty count, but can't be picked. The
    // same holds for a count of 0 in the next row.
    QTest::newRow("no count") << 2 << true << QString() << QString() << false << 0;
    QTest::newRow("count 0") << 2 << true << QStringLiteral("00") << QStringLiteral("0") << false
                             << 0;
    QTest::newRow("count 3") << 2 << true << QStringLiteral("03") << QStringLiteral("3") << true
                             << 3;
    // The count is shown as announced, 9, while the buttons stop at 8, the highest unit there is.
    QTest::newRow("count 9") << 2 << true << QStringLiteral("09") << QStringLiteral("9") << true
                             << 8;
}

void tst_ServerEngine::pickRowRules()
{
    QFETCH(int, row);
    QFETCH(bool, connected);
    QFETCH(QString, announced);
    QFETCH(QString, count);
    QFETCH(bool, picked);
    QFETCH(int, units);
    Engine e;
    QVERIFY(e.listen());
    // Before: row 1 picked, unit 5 chosen, so that every change below shows.
    auto first = e.connectIntoSlot(1);
    QVERIFY(first);
    // Announces 8 units, so that unit 5 is a valid choice for the starting state.
    first->write(QByteArray::fromHex("FA010108"));
    QTRY_VERIFY(e.events.contains(QStringLiteral("log:→收到【FA010108】报警器个数信息")));
    QVERIFY(e.engine.pickRow(1));
    e.engine.pickUnit(5);
    QCOMPARE(e.engine.pickedUnit(), 5);
    QCOMPARE(e.engine.pickedSlot(), 1);

    std::unique_ptr<QTcpSocket> second;
    if (connected) {
        second = e.connectIntoSlot(2);
        QVERIFY(second);
    }
    if (!announced.isEmpty()) {
        const QString frame = QStringLiteral("FA0101") + announced;
        // Rows with a count also have a terminal in slot 2, so the pointer is set here. A new row
        // has to keep to this.
        second->write(QByteArray::fromHex(frame.toLatin1()));
        QTRY_VERIFY(e.events.contains(QStringLiteral("log:→收到【%1】报警器个数信息").arg(frame)));
    }
    // The spies come after the first pick, so they record the click under test and nothing of the
    // preparation.
    QSignalSpy shown(&e.engine, &ServerEngine::rowPicked);
    QSignalSpy refused(&e.engine, &ServerEngine::rowRefused);
    QSignalSpy unitShown(&e.engine, &ServerEngine::pickedUnitChanged);
    QVERIFY(shown.isValid() && refused.isValid() && unitShown.isValid());

    QCOMPARE(e.engine.pickRow(row), picked);

    // Whether the row is shown depends on the connection, not on the pick: a connected row raises
    // rowPicked even when pickRow() returns false, and an empty one raises rowRefused instead.
    if (connected) {
        QCOMPARE(refused.count(), 0);
        QCOMPARE(shown.count(), 1);
        QCOMPARE(shown.at(0).at(0).toString(), e.engine.connections().remoteAddress(2));
        QVERIFY(!shown.at(0).at(0).toString().isEmpty());
        QCOMPARE(shown.at(0).at(1).toString(), count);
        QCOMPARE(shown.at(0).at(2).toInt(), units);
    } else {
        QCOMPARE(refused.count(), 1);
        QCOMPARE(shown.count(), 0);
    }
    // A row that can't be picked leaves the earlier pick in force, so commands would still go to
    // slot 1 and unit 5.
    if (!picked) {
        QCOMPARE(e.engine.pickedSlot(), 1);
        QCOMPARE(e.engine.pickedUnit(), 5);
        QCOMPARE(unitShown.count(), 0);
        return;
    }
    QCOMPARE(e.engine.pickedSlot(), row);
    // A new row starts at unit 1. Keeping unit 5 would point to a unit that a terminal with 3 does
    // not have.
    QCOMPARE(e.engine.pickedUnit(), 1);
    QCOMPARE(unitShown.count(), 1);
    QCOMPARE(unitShown.at(0).at(0).toInt(), 1);
}

// Runs with a core application: sockets and timers get their event loop, and no display is needed.
QTEST_GUILESS_MAIN(tst_ServerEngine)
#include "tst_serverengine.moc"
