#include "fakeprocessexit.h"
#include "linkprotocol.h"
#include "logcapture.h"
#include "scriptedmessageboxes.h"
#include "serverengine.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <memory>

using Answer = MessageBoxes::Answer;

namespace {
const QString ADDRESS = QStringLiteral("192.168.1.10");

quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::AnyIPv4, 0))
        return 0;
    return probe.serverPort();
}

// Message boxes that also note themselves in the engine's event list, to check the order.
class OrderedBoxes : public ScriptedMessageBoxes
{
public:
    explicit OrderedBoxes(QStringList& events) : m_events(events) {}
    Answer ask(const QString& text, const QString& title, Icon icon, Buttons buttons) override
    {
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
        m_previous = qInstallMessageHandler(&LastingLogCapture::handle);
    }
    ~LastingLogCapture() { qInstallMessageHandler(m_previous); }
    static QStringList lines() { return s_lines; }
    static QStringList warnings() { return s_warnings; }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        const QString category = QString::fromLatin1(context.category);
        if (!category.startsWith(QStringLiteral("quillon.server.")))
            return;
        if (type == QtInfoMsg || type == QtWarningMsg)
            s_lines << text;
        if (type == QtWarningMsg)
            s_warnings << text;
    }
    static inline QStringList s_lines;
    static inline QStringList s_warnings;
    QtMessageHandler m_previous = nullptr;
};

// An engine after start-up, with its reports noted in order.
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
        QObject::connect(&engine, &ServerEngine::trayStateChanged, &engine,
                         [this](int state) { events << QStringLiteral("tray:%1").arg(state); });
        engine.Form_Load(false);
    }

    bool listen()
    {
        engine.setPortText(QString::number(freePort()));
        engine.Cmd_NIC_Listen_Click(ADDRESS);
        return engine.connections().isListening();
    }
    quint16 port() { return engine.connections().listeningPort(); }

    // A terminal stand-in accepted into the slot; empty when it did not get there.
    std::unique_ptr<QTcpSocket> connectIntoSlot(int slot)
    {
        auto client = std::make_unique<QTcpSocket>();
        client->connectToHost(QHostAddress::LocalHost, port());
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
        engine.PickSlot(1);
        engine.PickUnit(2);
        engine.Data_Send_Ok(Make_Command_Str(QStringLiteral("2"), 5));
        if (events.last() != SENT_TO_2)
            return {};
        events.clear();
        return terminal;
    }
    static inline const QString ANNOUNCED_3 = QStringLiteral("log:→收到【FA010103】报警器个数信息");
    static inline const QString SENT_TO_2 =
        QStringLiteral("log:←发送【FA01020110001A0001000FD8】指令");
};

QList<QByteArray> hexPieces(std::initializer_list<const char*> texts)
{
    QList<QByteArray> pieces;
    for (const char* text : texts)
        pieces << QByteArray::fromHex(text);
    return pieces;
}

// Writes the pieces one after the other, each once the slot has read the one before.
bool sendPieces(Engine& e, QTcpSocket& terminal, const QList<QByteArray>& pieces)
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
    void listenSwitchStartsAndStops();
    void listeningFails_data();
    void listeningFails();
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
    void deliveryLineFollowsPickedUnitAndSlot();
};

void tst_ServerEngine::startUpMakesClosedSlotsOnly()
{
    Engine e;
    QVERIFY(!e.exit.exited());
    QCOMPARE(e.engine.listenCaption(), QStringLiteral("开始侦听"));
    QCOMPARE(e.engine.portText(), QStringLiteral("50000"));
    QVERIFY(!e.engine.listenSwitchOn());
    QVERIFY(!e.engine.connections().isListening());
    for (int i = 1; i <= ConnectionTable::Svr_Num; ++i) {
        QVERIFY(e.engine.connections().Winsock_Svr(i));
        QCOMPARE(e.engine.connections().Winsock_Svr(i)->state(), QAbstractSocket::UnconnectedState);
    }
    QCOMPARE(e.engine.pickedSlot(), 0);
    QVERIFY(e.events.isEmpty());
}

void tst_ServerEngine::secondCopyIsRefusedAndEnds()
{
    QStringList events;
    OrderedBoxes boxes(events);
    FakeProcessExit exit;
    ServerEngine engine;
    QVERIFY(!engine.Form_Load(true));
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
    QTest::qWait(50);
    QCOMPARE(e.events.size(), 3);
}

void tst_ServerEngine::listeningFails_data()
{
    QTest::addColumn<QString>("portText"); // empty: a port another program holds
    QTest::addColumn<QString>("warning");  // the lasting log's, with its cause; %1 the port
    QTest::newRow("port in use") << QString()
                                 << QStringLiteral(
                                        "cannot listen on TCP port %1: The bound address "
                                        "is already in use");
    QTest::newRow("not a number") << QStringLiteral("abc")
                                  << QStringLiteral(
                                         "cannot listen: 'abc' is not a TCP port from 0 to 65535");
    QTest::newRow("above 65535") << QStringLiteral("70000")
                                 << QStringLiteral(
                                        "cannot listen: '70000' is not a TCP port from 0 to 65535");
}

void tst_ServerEngine::listeningFails()
{
    QFETCH(QString, portText);
    QFETCH(QString, warning);
    Engine e;
    QTcpServer holder;
    if (portText.isEmpty()) {
        QVERIFY(holder.listen(QHostAddress::AnyIPv4, 0));
        portText = QString::number(holder.serverPort());
    }
    e.engine.setPortText(portText);
    LogCapture log("quillon.server.link");
    e.engine.Cmd_NIC_Listen_Click(ADDRESS);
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
    e.engine.PickSlot(2);
    QCOMPARE(e.engine.pickedSlot(), 2);
    qint64 unsentAtLine = -1;
    connect(&e.engine, &ServerEngine::logLine, this,
            [&] { unsentAtLine = e.engine.connections().Winsock_Svr(2)->bytesToWrite(); });
    e.events.clear();
    // The line carries the text as passed, blanks included; the bytes come from the trimmed text.
    const QString text = QStringLiteral(" FA01020110001A0001000FD8");
    e.engine.Data_Send_Ok(text);
    QCOMPARE(e.events,
             QStringList{QStringLiteral("log:←发送【") + text + QStringLiteral("】指令")});
    QCOMPARE(unsentAtLine, qint64(0));
    const QByteArray expected = QByteArray::fromHex("FA01020110001A0001000FD8");
    QTRY_COMPARE(second->bytesAvailable(), qint64(expected.size()));
    QCOMPARE(second->readAll(), expected);
    QTest::qWait(50);
    QCOMPARE(first->bytesAvailable(), qint64(0));
}

void tst_ServerEngine::commandToClosedSlotSendsAndLogsNothing()
{
    Engine e;
    QVERIFY(e.listen());
    auto terminal = e.connectIntoSlot(1);
    QVERIFY(terminal);
    e.engine.PickSlot(1);
    terminal->disconnectFromHost();
    QTRY_COMPARE(e.engine.connections().connectionId(1), quint64(0));
    e.events.clear();
    e.engine.Data_Send_Ok(QStringLiteral("FA01010110001A0001000FD8"));
    QVERIFY(e.events.isEmpty());
    // Nothing picked yet: slot 0 is no slot.
    Engine fresh;
    fresh.engine.Data_Send_Ok(QStringLiteral("FA01010110001A0001000FD8"));
    QVERIFY(fresh.events.isEmpty());
}

void tst_ServerEngine::commandGoesToTerminalThatTookThePickedSlot()
{
    Engine e;
    QVERIFY(e.listen());
    auto first = e.connectIntoSlot(1);
    QVERIFY(first);
    e.engine.PickSlot(1);
    const quint64 picked = e.engine.pickedConnection();
    first->disconnectFromHost();
    QTRY_COMPARE(e.engine.connections().connectionId(1), quint64(0));
    auto second = e.connectIntoSlot(1);
    QVERIFY(second);
    QVERIFY(e.engine.connections().connectionId(1) != picked);
    e.events.clear();
    e.engine.Data_Send_Ok(QStringLiteral("FA01010110001A0001000FD8"));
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
    QCOMPARE(e.engine.CloseRequest(), yes);
    QCOMPARE(e.events, QStringList{QStringLiteral("box:    是否关闭本系统？   ")});
    QCOMPARE(e.boxes.boxes().at(0).title, QStringLiteral("系统提示"));
    QCOMPARE(e.boxes.boxes().at(0).icon, MessageBoxes::Icon::Question);
    QCOMPARE(e.boxes.boxes().at(0).buttons, MessageBoxes::Buttons::YesNo);
    QCOMPARE(e.engine.connections().isListening(), !yes);
    if (yes) {
        QTRY_COMPARE(closed.count(), 1);
    } else {
        QTest::qWait(50);
        QCOMPARE(closed.count(), 0);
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
    e.engine.PickSlot(1);
    e.engine.Data_Send_Ok(QStringLiteral("FA01010110001A0001000FD8"));
    terminal->disconnectFromHost();
    QTRY_COMPARE(e.engine.connections().connectionId(1), quint64(0));

    QStringList paneLines;
    for (const QString& event : std::as_const(e.events))
        if (event.startsWith(QStringLiteral("log:")))
            paneLines << event.mid(4);
    QCOMPARE(paneLines.size(), 5);
    const QStringList lasting = LastingLogCapture::lines();
    // Every pane line, in order, with the details between them or after it.
    qsizetype from = 0;
    for (const QString& line : std::as_const(paneLines)) {
        while (from < lasting.size() && !lasting.at(from).startsWith(line))
            ++from;
        QVERIFY2(from < lasting.size(), qPrintable(line));
    }
    // The command's line names the terminal, its slot and the unit.
    const QString sent = QStringLiteral("←发送【FA01010110001A0001000FD8】指令 (slot 1: connection "
                                        "%1 from 127.0.0.1 port %2, unit 1)")
                             .arg(connection)
                             .arg(peer);
    QVERIFY2(lasting.contains(sent), qPrintable(lasting.join(QLatin1Char('\n'))));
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
    QTest::newRow("confirmed") << hexPieces({"FA01030200"}) << QStringList{executed} << confirmed
                               << 0;
    QTest::newRow("no answer") << hexPieces({"FA01030201"})
                               << QStringList{QStringLiteral("→收到【FA01030201】报警器2无应答")}
                               << QStringLiteral("^报警器2：无应答$") << 0;
    QTest::newRow("wrong answer") << hexPieces({"FA01030202"})
                                  << QStringList{QStringLiteral(
                                         "→收到【FA01030202】报警器2应答错误")}
                                  << QStringLiteral("^报警器2：应答错误$") << 0;
    QTest::newRow("not written") << hexPieces({"FA01030203"})
                                 << QStringList{QStringLiteral("→收到【FA01030203】报警器2未发送")}
                                 << QStringLiteral("^报警器2：未发送（串口未打开）$") << 0;
    QTest::newRow("cut in pieces")
        << hexPieces({"FA", "0103", "02", "00"}) << QStringList{executed} << confirmed << 0;
    QTest::newRow("behind an announcement in one read")
        << hexPieces({"FA010104FA01030200"}) << QStringList{announced, executed} << confirmed << 1;
    QTest::newRow("before an announcement, cut inside the report")
        << hexPieces({"00FA0103", "0200FA010104"}) << QStringList{executed, announced} << confirmed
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

    QVERIFY(sendPieces(e, *terminal, pieces));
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
    // The lasting log has the same line, with the terminal it came from.
    const QString detail = paneLines.filter(QStringLiteral("】报警器2")).constFirst() +
                           QStringLiteral(" (slot 1: connection %1 from 127.0.0.1 port %2)")
                               .arg(e.engine.connections().connectionId(1))
                               .arg(terminal->localPort());
    QVERIFY2(LastingLogCapture::lines().contains(detail), qPrintable(detail));
    // What the unit did not carry out is a warning; a confirmation is not.
    QCOMPARE(LastingLogCapture::warnings().contains(detail),
             !detail.contains(QStringLiteral("执行成功")));
    // The state line's detail names the terminal and the unit it is about.
    QVERIFY2(LastingLogCapture::lines().contains(
                 QStringLiteral("slot 1: connection %1 from 127.0.0.1 port %2, unit 2: alarm panel "
                                "state line: ")
                     .arg(e.engine.connections().connectionId(1))
                     .arg(terminal->localPort()) +
                 e.engine.deliveryLine()),
             qPrintable(LastingLogCapture::lines().join(QLatin1Char('\n'))));
    // A report ends the wait: the old terminal's line does not follow.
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
    QTest::newRow("older command") << QStringLiteral("FA01030200") << true << false << notCounted;
    QTest::newRow("slot changed hands")
        << QStringLiteral("FA01030200") << false << true << notCounted;
    QTest::newRow("unit never commanded")
        << QStringLiteral("FA01030300") << false << false << notCounted;
    QTest::newRow("unknown outcome")
        << QStringLiteral("FA01030207") << false << false << QStringLiteral("not understood");
    QTest::newRow("unit 9") << QStringLiteral("FA01030900") << false << false
                            << QStringLiteral("not understood");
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
        e.engine.Data_Send_Ok(command);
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
    const QString lineBefore = e.engine.deliveryLine();

    terminal->write(QByteArray::fromHex(report.toLatin1() + "FA010104"));
    QTRY_COMPARE(e.events, expected);
    QCOMPARE(e.engine.deliveryLine(), lineBefore);
    const QString peer = QStringLiteral("127.0.0.1 port %1").arg(terminal->localPort());
    QStringList details;
    for (const QString& line : LastingLogCapture::lines())
        if (line.contains(report) && line.contains(peer))
            details << line;
    QCOMPARE(details.size(), 1);
    QVERIFY2(details.constFirst().contains(detail), qPrintable(details.constFirst()));
    QVERIFY(!details.constFirst().contains(QStringLiteral("→收到")));
    if (secondCommand) {
        // The report of the latest command counts.
        terminal->write(QByteArray::fromHex("FA01030201"));
        QTRY_COMPARE(e.events.last(), QStringLiteral("log:→收到【FA01030201】报警器2无应答"));
        QCOMPARE(e.engine.deliveryLine(), QStringLiteral("报警器2：无应答"));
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
    // A report after the wait still counts for the command.
    terminal->write(QByteArray::fromHex("FA01030203"));
    QTRY_COMPARE(e.engine.deliveryLine(), QStringLiteral("报警器2：未发送（串口未打开）"));
    QCOMPARE(e.events, QStringList{QStringLiteral("log:→收到【FA01030203】报警器2未发送")});
    // The next command waits again.
    e.engine.Data_Send_Ok(Make_Command_Str(QStringLiteral("2"), 1));
    QCOMPARE(e.engine.deliveryLine(), QStringLiteral("报警器2：等待应答……"));
    QTRY_COMPARE(e.engine.deliveryLine(), QStringLiteral("报警器2：终端未确认"));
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

    e.engine.PickUnit(1);
    QCOMPARE(e.engine.deliveryLine(), QString());
    e.engine.PickUnit(2);
    QCOMPARE(e.engine.deliveryLine(), wrong);
    e.engine.PickSlot(2);
    QCOMPARE(e.engine.deliveryLine(), QString());
    e.engine.PickSlot(1);
    QCOMPARE(e.engine.deliveryLine(), wrong);
    QCOMPARE(shown.count(), 4);
    // A command on slot 2 changes nothing on the line of slot 1.
    e.engine.PickSlot(2);
    e.engine.Data_Send_Ok(Make_Command_Str(QStringLiteral("2"), 5));
    QCOMPARE(e.engine.deliveryLine(), QStringLiteral("报警器2：等待应答……"));
    e.engine.PickSlot(1);
    QCOMPARE(e.engine.deliveryLine(), wrong);
    // The terminal gone, what was known of it goes with it.
    first->disconnectFromHost();
    QTRY_COMPARE(e.engine.deliveryLine(), QString());
    QCOMPARE(shown.last().at(0).toString(), QString());
    // Stopping the listener ends the other connection too.
    e.engine.PickSlot(2);
    QCOMPARE(e.engine.deliveryLine(), QStringLiteral("报警器2：等待应答……"));
    e.engine.Cmd_NIC_Listen_Click(ADDRESS);
    QCOMPARE(e.engine.deliveryLine(), QString());
}

QTEST_GUILESS_MAIN(tst_ServerEngine)
#include "tst_serverengine.moc"
