#include "fakeprocessexit.h"
#include "scriptedmessageboxes.h"
#include "serverengine.h"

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
        m_previous = qInstallMessageHandler(&LastingLogCapture::handle);
    }
    ~LastingLogCapture() { qInstallMessageHandler(m_previous); }
    static QStringList lines() { return s_lines; }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        const QString category = QString::fromLatin1(context.category);
        if (type == QtInfoMsg && category.startsWith(QStringLiteral("quillon.server.")))
            s_lines << text;
    }
    static inline QStringList s_lines;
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
};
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
    QTest::newRow("port in use") << QString();
    QTest::newRow("not a number") << QStringLiteral("abc");
    QTest::newRow("above 65535") << QStringLiteral("70000");
}

void tst_ServerEngine::listeningFails()
{
    QFETCH(QString, portText);
    Engine e;
    QTcpServer holder;
    if (portText.isEmpty()) {
        QVERIFY(holder.listen(QHostAddress::AnyIPv4, 0));
        portText = QString::number(holder.serverPort());
    }
    e.engine.setPortText(portText);
    e.engine.Cmd_NIC_Listen_Click(ADDRESS);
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
    // Every pane line, in order, with the details between them.
    qsizetype from = 0;
    for (const QString& line : std::as_const(paneLines)) {
        from = lasting.indexOf(line, from);
        QVERIFY2(from >= 0, qPrintable(line));
    }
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

QTEST_GUILESS_MAIN(tst_ServerEngine)
#include "tst_serverengine.moc"
