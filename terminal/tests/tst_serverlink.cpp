/*
 * Drives a whole terminal against a real TCP listener on the loopback address and checks the
 * server link from switch-on to switch-off. A click on Cmd_NIC_Connect starts the sequence, and
 * the tests call Tmr_Net_Connect_Timer themselves: the first tick pings, the second connects, the
 * third announces. Ping and serial ports are test doubles while the sockets are real, so results
 * that cross the connection are awaited. After the announcement, Tmr_Com_Round_Timer has to run
 * before a serial port is open to take forwarded data. Log lines are compared from a count taken
 * just before the step under test.
 */
#include "activitylog.h"
#include "adapterpanel.h"
#include "fakeserialport.h"
#include "ipbox.h"
#include "serialportmanager.h"
#include "serialrowsview.h"
#include "serialtestpanel.h"
#include "serverlink.h"
#include "serverlinkview.h"
#include "terminalbench.h"
#include "terminalengine.h"
#include "trayicon.h"
#include "xp_progressbar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace {
const QString ADDRESS = QStringLiteral("127.0.0.1");
// Payloads as hex text, nine bytes each. They differ in their last three bytes, so a payload that
// ends up at the wrong port or in the wrong order fails the comparison.
const QString SOUND1_FLASH = QStringLiteral("0110001A000101CE18");
const QString FLASH = QStringLiteral("0110001A0001028E19");
const QString ALL_OFF = QStringLiteral("0110001A0001000FD8");
constexpr int CONNECT_WAIT = 5000; // milliseconds
// The announcement is FA 01 01 followed by one byte that names a unit, for example FA010102.
constexpr int ANNOUNCE_BYTES = 4;

// A port on the loopback address that nobody listens on.
quint16 closedPort()
{
    // With no port given, listen() lets the system pick a free one. The number is read before
    // probe is destroyed, and its destructor ends the listening, so a later connect to that port
    // is refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

// A loaded terminal whose server is a real listener on the loopback address.
struct LinkBench
{
    explicit LinkBench(const SaveIni& ini = iniWithRows({0, 1}))
        : b(ini), link(b.w().link()), rows(b.w().rows())
    {
        // serverPort() is 0 until listen() has succeeded, so listening comes first. The port is
        // typed in after load(), so that nothing load() puts in the field can replace it.
        server.listen(QHostAddress::LocalHost);
        loaded = b.load();
        link.Server_Port()->setText(QString::number(server.serverPort()));
    }

    // The list holds rows counted from 0, while units count from 1: {0, 2} puts units 1 and 3 in
    // use. Rows not named are set to "0" explicitly, so an empty list leaves no row in use.
    static SaveIni iniWithRows(std::initializer_list<int> used)
    {
        SaveIni ini;
        ini.enabled.fill(QStringLiteral("0"));
        for (int row : used)
            ini.enabled[size_t(row)] = QStringLiteral("1");
        return ini;
    }

    // Switched on, pinged, connected and announced; the peer is the server's end.
    bool runToAnnouncement()
    {
        link.Cmd_NIC_Connect()->click();
        // The ticks are called directly instead of waiting a second for each: the first pings, the
        // second starts the connect.
        link.engine().Tmr_Net_Connect_Timer();
        link.engine().Tmr_Net_Connect_Timer();
        if (!server.waitForNewConnection(CONNECT_WAIT))
            return false;
        peer = server.nextPendingConnection();
        // The server's end can be ready before the client socket has noticed, because
        // waitForNewConnection() does not run the event loop and qWaitFor() does. The announcing
        // tick is held back until the client reports ConnectedState.
        if (!QTest::qWaitFor(
                [this] { return link.Winsock_Svr().state() == QAbstractSocket::ConnectedState; },
                CONNECT_WAIT))
            return false;
        link.engine().Tmr_Net_Connect_Timer();
        // The four bytes are only counted here, so they stay unread in peer.
        return QTest::qWaitFor([this] { return peer->bytesAvailable() >= ANNOUNCE_BYTES; },
                               CONNECT_WAIT);
    }

    // Must stay ahead of link and rows, which are references into this object's window and are
    // bound in declaration order. The server comes later and is therefore destroyed before the
    // terminal.
    TerminalBench b;
    ServerLinkView& link;
    SerialRowsView& rows;
    QTcpServer server;
    // Belongs to server, which deletes it; it is null until runToAnnouncement() has accepted a
    // connection. Tests that reconnect keep the second socket in a variable of their own.
    QTcpSocket* peer = nullptr;
    // A QVERIFY inside the constructor would not end the calling test, so the result of load() is
    // kept for the test to check first.
    bool loaded = false;
};

QString serverLine(const LinkBench& l, const char* tail)
{
    return QStringLiteral("◆服务器IP【127.0.0.1:") + l.link.Server_Port()->text() +
           QString::fromUtf8(tail);
}
} // namespace

// Qt Test runs the private slots as tests, except that a slot ending in _data supplies the rows
// for the test of the same name. Every test builds its own LinkBench, so no connection, log or
// timer carries over.
class tst_ServerLink : public QObject
{
    Q_OBJECT
private slots:
    void switchingOnWithoutRowsChangesNothing();
    void switchingOnLocksTheSettings();
    void sequencePingsConnectsAndAnnounces();
    void failedPingStartsAgain();
    void refusedConnectRestartsTheSequence();
    void portThatCannotBeUsedRestartsTheSequence();
    void serverCloseRestartsTheSequence();
    void errorEventRestartsWithoutDisturbingATimer();
    void switchingOffClosesEverythingQuietly();
    void arrivalsAreForwardedAsWholeCommands_data();
    void arrivalsAreForwardedAsWholeCommands();
    void newConnectionDropsAKeptPiece();
};

// With no row in use the click is answered by one message box and nothing else moves: the button
// text, the timer, the locks, the tray state and the log stay as they were after loading.
void tst_ServerLink::switchingOnWithoutRowsChangesNothing()
{
    LinkBench l(LinkBench::iniWithRows({}));
    QVERIFY(l.loaded);
    const int lines = l.b.logLines().size();
    l.link.Cmd_NIC_Connect()->click();

    QCOMPARE(l.b.boxes.boxes().size(), 1);
    const ScriptedMessageBoxes::Box box = l.b.boxes.boxes()[0];
    QCOMPARE(box.text, QStringLiteral("  无串口联接参数，请检查串口设定参数   "));
    QCOMPARE(box.title, QStringLiteral("出错信息"));
    QCOMPARE(box.icon, MessageBoxes::Icon::Stop);
    QCOMPARE(box.buttons, MessageBoxes::Buttons::Ok);
    QCOMPARE(l.link.Cmd_NIC_Connect()->text(), QStringLiteral("开始联接"));
    QVERIFY(!l.link.Tmr_Net_Connect().isActive());
    QVERIFY(l.link.Pro_Net_Connnect()->isHidden());
    QVERIFY(l.link.Server_Port()->isEnabled());
    QVERIFY(l.b.w().Cmd_Save_Para()->isEnabled());
    QVERIFY(l.b.w().adapters().Cmd_NIC_Fresh()->isEnabled());
    QVERIFY(l.rows.Chk_Com_Sel(0)->isEnabled());
    // Compared with 1 while the link is off and with 2 once it has been switched on.
    QCOMPARE(l.b.w().tray().state(), 1);
    QCOMPARE(l.b.logLines().size(), lines);
}

// Checks the state straight after the click, before a tick has run: the settings are locked, the
// timer is going and the step bar is visible at 0.
void tst_ServerLink::switchingOnLocksTheSettings()
{
    LinkBench l;
    QVERIFY(l.loaded);
    const int lines = l.b.logLines().size();
    l.link.Cmd_NIC_Connect()->click();

    QCOMPARE(l.b.boxes.boxes().size(), 0);
    QCOMPARE(l.link.Cmd_NIC_Connect()->text(), QStringLiteral("停止联接"));
    QVERIFY(!l.link.Server_Port()->isEnabled());
    // The address field stays enabled although the port field beside it is locked.
    QVERIFY(l.link.Server_IP()->isEnabled());
    QVERIFY(!l.link.Pro_Net_Connnect()->isHidden());
    QCOMPARE(l.link.Pro_Net_Connnect()->Value(), 0);
    QVERIFY(l.link.Tmr_Net_Connect().isActive());
    QCOMPARE(l.link.Tmr_Net_Connect().interval(), 1000);
    QCOMPARE(l.b.logLinesFrom(lines),
             QStringList{QStringLiteral("◆正在联接对方IP【127.0.0.1】……")});
    QVERIFY(!l.b.w().adapters().Cmd_NIC_Fresh()->isEnabled());
    QVERIFY(!l.b.w().Cmd_Save_Para()->isEnabled());
    // All rows are locked, including those that are not in use.
    for (int row = 0; row < SerialPortManager::ROW_COUNT; ++row) {
        QVERIFY(!l.rows.Chk_Com_Sel(row)->isEnabled());
        QVERIFY(!l.rows.Comb_Com_Num(row)->isEnabled());
        QVERIFY(!l.rows.Comb_Com_Bps(row)->isEnabled());
        QVERIFY(!l.rows.Opt_Com_Sel(row)->isEnabled());
    }
    QCOMPARE(l.b.w().tray().state(), 2);
    QCOMPARE(l.b.trayBackend.iconsShown(), 1);
    // Nothing happens before the first tick.
    QVERIFY(l.b.pinger.calls().isEmpty());
}

// Walks through the three ticks one at a time and checks the bar, the log and the connection after
// each. Rows 0 and 2 are chosen because the number of used rows, 2, then differs from the highest
// used unit, 3.
void tst_ServerLink::sequencePingsConnectsAndAnnounces()
{
    // Units 1 and 3 in use: the announcement names 3.
    LinkBench l(LinkBench::iniWithRows({0, 2}));
    QVERIFY(l.loaded);
    const QString port = l.link.Server_Port()->text();
    l.link.Cmd_NIC_Connect()->click();
    // Counted after the click, so the line written by switching on is left out and index lines is
    // the ping's result.
    const int lines = l.b.logLines().size();

    l.link.engine().Tmr_Net_Connect_Timer();
    QCOMPARE(l.link.Pro_Net_Connnect()->Value(), 1);
    QCOMPARE(l.b.pinger.calls().size(), 1);
    QCOMPARE(l.b.pinger.calls()[0].address, ADDRESS);
    QCOMPARE(l.b.pinger.calls()[0].payload, QStringLiteral("255.255.255.0"));
    QCOMPARE(l.b.logLinesFrom(lines), QStringList{QStringLiteral("◆对方IP【127.0.0.1】正常！")});
    QVERIFY(!l.server.hasPendingConnections());

    l.link.engine().Tmr_Net_Connect_Timer();
    QCOMPARE(l.link.Pro_Net_Connnect()->Value(), 2);
    QCOMPARE(l.b.logLinesFrom(lines + 1), QStringList{QStringLiteral("◆尝试打开IP【127.0.0.1:") +
                                                      port + QStringLiteral("】端口……")});
    QVERIFY(l.server.waitForNewConnection(CONNECT_WAIT));
    QTcpSocket* peer = l.server.nextPendingConnection();
    QTRY_COMPARE(l.link.Winsock_Svr().state(), QAbstractSocket::ConnectedState);
    // Read once the connection is up, because the options belong to the open socket.
    QCOMPARE(l.link.Winsock_Svr().socketOption(QAbstractSocket::KeepAliveOption).toInt(), 1);
    QCOMPARE(l.link.Winsock_Svr().socketOption(QAbstractSocket::LowDelayOption).toInt(), 1);
    // Still one call: the connect tick does not ping again.
    QCOMPARE(l.b.pinger.calls().size(), 1);

    l.link.engine().Tmr_Net_Connect_Timer();
    // Waiting for exactly four bytes makes sure that readAll() gets the whole announcement in one
    // go.
    QTRY_COMPARE(peer->bytesAvailable(), ANNOUNCE_BYTES);
    QCOMPARE(peer->readAll(), QByteArray::fromHex("FA010103"));
    QCOMPARE(l.b.logLinesFrom(lines + 2), QStringList{QStringLiteral("←发送【FA010103】指令")});
    // The announcement hands over from one timer to the other: the sequence timer stops and its
    // bar is hidden at 0, while the serial-port timer starts with a five-second interval.
    QVERIFY(!l.link.Tmr_Net_Connect().isActive());
    QVERIFY(l.link.Pro_Net_Connnect()->isHidden());
    QCOMPARE(l.link.Pro_Net_Connnect()->Value(), 0);
    QVERIFY(l.rows.engine().Tmr_Com_Round().isActive());
    QCOMPARE(l.rows.engine().Tmr_Com_Round().interval(), 5000);
    QCOMPARE(l.link.Cmd_NIC_Connect()->text(), QStringLiteral("停止联接"));
    // Opening the ports is the serial-port timer's job.
    QVERIFY(l.b.ports.port(0)->openCalls().isEmpty());
}

// A failed ping leaves the sequence at step 0 with the timer running, so each further tick pings
// again and logs the same line. Two ticks give two calls and two equal lines.
void tst_ServerLink::failedPingStartsAgain()
{
    LinkBench l;
    QVERIFY(l.loaded);
    l.b.pinger.setDefaultAnswer(false);
    l.link.Cmd_NIC_Connect()->click();
    const int lines = l.b.logLines().size();
    const QString down = QStringLiteral("◆对方IP【127.0.0.1】无法联接，请服务器是否打开！");

    l.link.engine().Tmr_Net_Connect_Timer();
    l.link.engine().Tmr_Net_Connect_Timer();
    QCOMPARE(l.b.logLinesFrom(lines), QStringList({down, down}));
    QCOMPARE(l.b.pinger.calls().size(), 2);
    QCOMPARE(l.link.Pro_Net_Connnect()->Value(), 0);
    QVERIFY(!l.link.Pro_Net_Connnect()->isHidden());
    QVERIFY(l.link.Tmr_Net_Connect().isActive());
    // A short wait is enough to show that no connect was started, since a loopback connection
    // would arrive almost at once.
    QVERIFY(!l.server.waitForNewConnection(100));

    // Once the host answers, the sequence goes on from the ping.
    l.b.pinger.setDefaultAnswer(true);
    l.link.engine().Tmr_Net_Connect_Timer();
    QCOMPARE(l.link.Pro_Net_Connnect()->Value(), 1);
    QCOMPARE(l.b.logLines().last(), QStringLiteral("◆对方IP【127.0.0.1】正常！"));
}

// The ping succeeds but the port refuses, so the failure arrives as a socket error some time after
// the connect tick has returned. The sequence then goes back to step 0 with the lock and the timer
// kept.
void tst_ServerLink::refusedConnectRestartsTheSequence()
{
    LinkBench l;
    QVERIFY(l.loaded);
    const QString port = QString::number(closedPort());
    l.link.Server_Port()->setText(port);
    l.link.Cmd_NIC_Connect()->click();
    l.link.engine().Tmr_Net_Connect_Timer();
    // Counted after the ping tick, so the expected lines begin with the connect attempt.
    const int lines = l.b.logLines().size();
    l.link.engine().Tmr_Net_Connect_Timer();

    const QStringList expected = {
        QStringLiteral("◆尝试打开IP【127.0.0.1:") + port + QStringLiteral("】端口……"),
        QStringLiteral("◆服务器IP【127.0.0.1:") + port + QStringLiteral("】端口出错！"),
        QStringLiteral("◆正在重新联接对方IP【127.0.0.1】……")};
    QTRY_COMPARE(l.b.logLinesFrom(lines), expected);
    QCOMPARE(l.link.Pro_Net_Connnect()->Value(), 0);
    QVERIFY(!l.link.Pro_Net_Connnect()->isHidden());
    QVERIFY(l.link.Tmr_Net_Connect().isActive());
    QCOMPARE(l.b.w().tray().state(), 2);
    // The serial-port timer starts with the announcement, which this run never reached.
    QVERIFY(!l.rows.engine().Tmr_Com_Round().isActive());

    // The next tick pings again.
    l.link.engine().Tmr_Net_Connect_Timer();
    QCOMPARE(l.link.Pro_Net_Connnect()->Value(), 1);
    // One ping before the refusal and one after it.
    QCOMPARE(l.b.pinger.calls().size(), 2);
}

// 70000 is above 65535, the highest TCP port, so the attempt fails within the tick itself. That is
// why the log is compared without waiting, and why the line differs from the one for a refused
// connect and no reconnect line follows.
void tst_ServerLink::portThatCannotBeUsedRestartsTheSequence()
{
    LinkBench l;
    QVERIFY(l.loaded);
    l.link.Server_Port()->setText(QStringLiteral("70000"));
    l.link.Cmd_NIC_Connect()->click();
    l.link.engine().Tmr_Net_Connect_Timer();
    const int lines = l.b.logLines().size();
    l.link.engine().Tmr_Net_Connect_Timer();
    QCOMPARE(l.b.logLinesFrom(lines),
             QStringList({QStringLiteral("◆尝试打开IP【127.0.0.1:70000】端口……"),
                          QStringLiteral("◆电脑无法打开IP【127.0.0.1:70000】端口，请检查设备！")}));
    QCOMPARE(l.link.Pro_Net_Connnect()->Value(), 0);
    QVERIFY(l.link.Tmr_Net_Connect().isActive());
    QCOMPARE(l.link.Winsock_Svr().state(), QAbstractSocket::UnconnectedState);
}

void tst_ServerLink::serverCloseRestartsTheSequence()
{
    LinkBench l;
    QVERIFY(l.loaded);
    QVERIFY(l.runToAnnouncement());
    // Stands in for the five-second wait: this tick opens the ports of the rows in use and turns
    // their marks green.
    l.rows.engine().Tmr_Com_Round_Timer();
    QVERIFY(l.rows.isMarkGreen(0));
    const int lines = l.b.logLines().size();

    // The server closes first, which reaches the terminal as a close event and not as an error.
    l.peer->disconnectFromHost();
    const QStringList expected = {serverLine(l, "】端口已断开！"),
                                  QStringLiteral("◆正在重新联接对方IP【127.0.0.1】……")};
    QTRY_COMPARE(l.b.logLinesFrom(lines), expected);
    // Gives a second report of the same close time to appear; the log must still hold just the two
    // lines.
    QTest::qWait(50);
    QCOMPARE(l.b.logLinesFrom(lines), expected);
    QCOMPARE(l.link.Pro_Net_Connnect()->Value(), 0);
    QVERIFY(!l.link.Pro_Net_Connnect()->isHidden());
    QVERIFY(l.link.Tmr_Net_Connect().isActive());
    // The icon, the ports and the serial-port timer stay as they are.
    QCOMPARE(l.b.w().tray().state(), 2);
    QVERIFY(l.rows.isMarkGreen(0));
    QVERIFY(l.b.ports.port(0)->isOpen());
    QVERIFY(l.rows.engine().Tmr_Com_Round().isActive());

    // And the terminal comes back by itself with a new announcement.
    l.link.engine().Tmr_Net_Connect_Timer();
    l.link.engine().Tmr_Net_Connect_Timer();
    QVERIFY(l.server.waitForNewConnection(CONNECT_WAIT));
    QTcpSocket* again = l.server.nextPendingConnection();
    QTRY_COMPARE(l.link.Winsock_Svr().state(), QAbstractSocket::ConnectedState);
    l.link.engine().Tmr_Net_Connect_Timer();
    QTRY_COMPARE(again->bytesAvailable(), ANNOUNCE_BYTES);
    // Rows 0 and 1 are in use here, so the last byte is 02.
    QCOMPARE(again->readAll(), QByteArray::fromHex("FA010102"));
}

// Calls the error handler directly while the connection is healthy, which separates its own effect
// from that of a real socket failure. Both timers are watched through remainingTime().
void tst_ServerLink::errorEventRestartsWithoutDisturbingATimer()
{
    LinkBench l;
    QVERIFY(l.loaded);
    QVERIFY(l.runToAnnouncement());
    const int lines = l.b.logLines().size();
    // Kept to detect a restart of the serial-port timer: a restart would bring the remaining time
    // back up to 5000, while an undisturbed timer can only show this value or less.
    const int remaining = l.rows.engine().Tmr_Com_Round().remainingTime();

    l.link.engine().Winsock_Svr_Error();
    QCOMPARE(l.b.logLinesFrom(lines),
             QStringList({serverLine(l, "】端口出错！"),
                          QStringLiteral("◆正在重新联接对方IP【127.0.0.1】……")}));
    QVERIFY(l.link.Tmr_Net_Connect().isActive());
    QVERIFY(!l.link.Pro_Net_Connnect()->isHidden());
    // The socket is left for the sequence's connect step to close.
    QCOMPARE(l.link.Winsock_Svr().state(), QAbstractSocket::ConnectedState);

    // A second report while the sequence runs keeps its one-second rhythm.
    QTest::qWait(300);
    const int before = l.link.Tmr_Net_Connect().remainingTime();
    l.link.engine().Winsock_Svr_Error();
    QVERIFY(l.link.Tmr_Net_Connect().remainingTime() <= before);
    QVERIFY(l.rows.engine().Tmr_Com_Round().remainingTime() <= remaining);

    // The connect step closes the old connection itself, which reports no close.
    const int afterErrors = l.b.logLines().size();
    l.link.engine().Tmr_Net_Connect_Timer();
    l.link.engine().Tmr_Net_Connect_Timer();
    // The old peer sees its connection end while a new one is already waiting at the server. The
    // log below must show the ping and the connect attempt with no line about the close between or
    // after them.
    QTRY_COMPARE(l.peer->state(), QAbstractSocket::UnconnectedState);
    QTRY_VERIFY(l.server.hasPendingConnections());
    QTRY_COMPARE(l.link.Winsock_Svr().state(), QAbstractSocket::ConnectedState);
    QCOMPARE(l.b.logLinesFrom(afterErrors),
             QStringList({QStringLiteral("◆对方IP【127.0.0.1】正常！"),
                          QStringLiteral("◆尝试打开IP【127.0.0.1:") + l.link.Server_Port()->text() +
                              QStringLiteral("】端口……")}));
}

// Switches off from the fullest state, with the server connected and two serial ports open, and
// checks that everything is closed, stopped and unlocked with a single log line.
void tst_ServerLink::switchingOffClosesEverythingQuietly()
{
    LinkBench l;
    QVERIFY(l.loaded);
    QVERIFY(l.runToAnnouncement());
    l.rows.engine().Tmr_Com_Round_Timer();
    QVERIFY(l.rows.isMarkGreen(0));
    QVERIFY(l.rows.isMarkGreen(1));
    const int lines = l.b.logLines().size();

    l.link.Cmd_NIC_Connect()->click();
    QCOMPARE(l.link.Cmd_NIC_Connect()->text(), QStringLiteral("开始联接"));
    QCOMPARE(l.link.Winsock_Svr().state(), QAbstractSocket::UnconnectedState);
    QVERIFY(!l.link.Tmr_Net_Connect().isActive());
    QVERIFY(l.link.Pro_Net_Connnect()->isHidden());
    QCOMPARE(l.link.Pro_Net_Connnect()->Value(), 0);
    QVERIFY(!l.rows.engine().Tmr_Com_Round().isActive());
    for (int row = 0; row < SerialPortManager::ROW_COUNT; ++row) {
        QVERIFY(!l.b.ports.port(row)->isOpen());
        // Rows from 2 on were never opened, yet a close is expected on them too: switching off
        // closes all ports without asking which are in use.
        QVERIFY(l.b.ports.port(row)->closeCount() > 0);
        QVERIFY(!l.rows.isMarkGreen(row));
        QVERIFY(l.rows.Chk_Com_Sel(row)->isEnabled());
        QVERIFY(l.rows.Opt_Com_Sel(row)->isEnabled());
    }
    QVERIFY(l.b.w().Cmd_Save_Para()->isEnabled());
    QVERIFY(l.b.w().adapters().Cmd_NIC_Fresh()->isEnabled());
    QVERIFY(l.link.Server_Port()->isEnabled());
    QCOMPARE(l.b.w().tray().state(), 1);
    // The state has changed twice by now, and there is still one icon.
    QCOMPARE(l.b.trayBackend.iconsShown(), 1);

    // The server sees the end; the terminal reports no close of its own making.
    QTRY_COMPARE(l.peer->state(), QAbstractSocket::UnconnectedState);
    // Leaves time for a late close event, which would add a second line to the log.
    QTest::qWait(50);
    QCOMPARE(l.b.logLinesFrom(lines), QStringList{QStringLiteral("◆电脑成功与服务器终止设备联接")});
}

void tst_ServerLink::arrivalsAreForwardedAsWholeCommands_data()
{
    // Each row gives the hex pieces the server writes, the log lines in order, the hex payloads
    // expected at the ports of rows 0 and 1, and the final text of Txt_Send.
    QTest::addColumn<QStringList>("writes");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("row0Writes");
    QTest::addColumn<QStringList>("row1Writes");
    QTest::addColumn<QString>("txtSend");

    // A frame is FA 01, a unit number and the nine-byte payload, twelve bytes in all. Unit 2
    // belongs to row 1, and the port gets the payload without the three leading bytes.
    const QString toUnit2 = QStringLiteral("FA0102") + ALL_OFF;
    QTest::newRow("one frame") << QStringList{toUnit2}
                               << QStringList{QStringLiteral("→收到【") + toUnit2 +
                                                  QStringLiteral("】报警器指令信息"),
                                              QStringLiteral("←报警器2串口COM2转发数据【") +
                                                  ALL_OFF + QStringLiteral("】")}
                               << QStringList() << QStringList{ALL_OFF} << ALL_OFF;

    const QString toUnit1 = QStringLiteral("FA0101") + SOUND1_FLASH;
    const QString flashToUnit2 = QStringLiteral("FA0102") + FLASH;
    // The 24 bytes must be cut into two frames and handled in order, each received line followed
    // by its forwarding line. Txt_Send ends up with the second payload.
    QTest::newRow("two frames in one write")
        << QStringList{toUnit1 + flashToUnit2}
        << QStringList{QStringLiteral("→收到【") + toUnit1 + QStringLiteral("】报警器指令信息"),
                       QStringLiteral("←报警器1串口COM1转发数据【") + SOUND1_FLASH +
                           QStringLiteral("】"),
                       QStringLiteral("→收到【") + flashToUnit2 +
                           QStringLiteral("】报警器指令信息"),
                       QStringLiteral("←报警器2串口COM2转发数据【") + FLASH + QStringLiteral("】")}
        << QStringList{SOUND1_FLASH} << QStringList{FLASH} << FLASH;

    // Ten hex digits are five bytes, so the cut falls inside the payload: FA01020110 first, then
    // the other seven bytes. Nothing may be logged for the first piece alone.
    QTest::newRow("one frame in two writes")
        << QStringList{toUnit2.left(10), toUnit2.mid(10)}
        << QStringList{QStringLiteral("→收到【") + toUnit2 + QStringLiteral("】报警器指令信息"),
                       QStringLiteral("←报警器2串口COM2转发数据【") + ALL_OFF +
                           QStringLiteral("】")}
        << QStringList() << QStringList{ALL_OFF} << ALL_OFF;

    // Unit 9 gets the received line but no forwarding line, no write and no change to Txt_Send.
    const QString toUnit9 = QStringLiteral("FA0109") + ALL_OFF;
    QTest::newRow("unit 9 ignored after its line")
        << QStringList{toUnit9}
        << QStringList{QStringLiteral("→收到【") + toUnit9 + QStringLiteral("】报警器指令信息")}
        << QStringList() << QStringList() << QString();

    // Unit 3 is not in use, so its port is closed: the frame goes nowhere, not to another unit.
    const QString toUnit3 = QStringLiteral("FA0103") + ALL_OFF;
    // The forwarding line and Txt_Send still follow the frame here, although no port receives
    // bytes.
    QTest::newRow("unit with closed port")
        << QStringList{toUnit3}
        << QStringList{QStringLiteral("→收到【") + toUnit3 + QStringLiteral("】报警器指令信息"),
                       QStringLiteral("←报警器3串口COM3转发数据【") + ALL_OFF +
                           QStringLiteral("】")}
        << QStringList() << QStringList() << ALL_OFF;

    // The second byte is 02 instead of 01, so the bytes are dropped without even a received line.
    QTest::newRow("not a command") << QStringList{QStringLiteral("FA0201") + ALL_OFF}
                                   << QStringList() << QStringList() << QStringList() << QString();
}

void tst_ServerLink::arrivalsAreForwardedAsWholeCommands()
{
    QFETCH(QStringList, writes);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, row0Writes);
    QFETCH(QStringList, row1Writes);
    QFETCH(QString, txtSend);

    LinkBench l;
    QVERIFY(l.loaded);
    QVERIFY(l.runToAnnouncement());
    l.rows.engine().Tmr_Com_Round_Timer();
    QVERIFY(l.b.ports.port(0)->isOpen());
    QVERIFY(l.b.ports.port(1)->isOpen());
    // The unit 3 row of the table depends on this port being closed.
    QVERIFY(!l.b.ports.port(2)->isOpen());
    const int before = l.b.logLines().size();

    QSignalSpy arrivals(&l.link.Winsock_Svr(), &QTcpSocket::readyRead);
    QVERIFY(arrivals.isValid());
    for (const QString& piece : writes) {
        // Remembered before the write so that the wait below ends on a new readyRead. Without that
        // wait TCP could merge two pieces into one arrival, and the split-frame case would test
        // nothing.
        const int seen = arrivals.count();
        l.peer->write(QByteArray::fromHex(piece.toLatin1()));
        QVERIFY(l.peer->waitForBytesWritten(CONNECT_WAIT));
        // Each piece arrives on its own before the next is sent.
        QTRY_VERIFY(arrivals.count() > seen);
    }
    QTRY_COMPARE(l.b.logLinesFrom(before), lines);

    // Turns the recorded bytes back into hex text. toHex() gives lower case, while the expected
    // payloads are written in upper case.
    const auto written = [&l](int row) {
        QStringList hex;
        for (const QByteArray& bytes : l.b.ports.port(row)->writes())
            hex << QString::fromLatin1(bytes.toHex().toUpper());
        return hex;
    };
    QCOMPARE(written(0), row0Writes);
    QCOMPARE(written(1), row1Writes);
    // Catches a frame that strays to a unit the table has no column for.
    for (int row = 2; row < SerialPortManager::ROW_COUNT; ++row)
        QCOMPARE(written(row), QStringList());
    QCOMPARE(l.b.w().testPanel().Txt_Send()->text(), txtSend);
}

// Half a frame is received, the connection is replaced, and the second half is sent on the new
// one. Had the first half survived, the two would join into a valid frame for unit 2.
void tst_ServerLink::newConnectionDropsAKeptPiece()
{
    LinkBench l;
    QVERIFY(l.loaded);
    QVERIFY(l.runToAnnouncement());
    l.rows.engine().Tmr_Com_Round_Timer();
    const QString toUnit2 = QStringLiteral("FA0102") + ALL_OFF;
    // Twelve hex digits are six of the twelve bytes: FA0102011000.
    l.peer->write(QByteArray::fromHex(toUnit2.left(12).toLatin1()));
    QVERIFY(l.peer->waitForBytesWritten(CONNECT_WAIT));
    // Creating the spy after the write loses nothing, because the terminal's socket signals
    // readyRead from the event loop, which does not run until the QTRY below.
    QSignalSpy firstPiece(&l.link.Winsock_Svr(), &QTcpSocket::readyRead);
    QVERIFY(firstPiece.isValid());
    QTRY_COMPARE(firstPiece.count(), 1);

    // The server goes away mid-frame; the new connection's frame stands on its own.
    l.peer->disconnectFromHost();
    QTRY_VERIFY(l.link.Tmr_Net_Connect().isActive());
    l.link.engine().Tmr_Net_Connect_Timer();
    l.link.engine().Tmr_Net_Connect_Timer();
    QVERIFY(l.server.waitForNewConnection(CONNECT_WAIT));
    QTcpSocket* again = l.server.nextPendingConnection();
    QTRY_COMPARE(l.link.Winsock_Svr().state(), QAbstractSocket::ConnectedState);
    // The rest of the old frame would complete it if it had been kept.
    QSignalSpy arrivals(&l.link.Winsock_Svr(), &QTcpSocket::readyRead);
    QVERIFY(arrivals.isValid());
    // The missing six bytes, 1A0001000FD8, which do not form a frame by themselves.
    again->write(QByteArray::fromHex(toUnit2.mid(12).toLatin1()));
    QVERIFY(again->waitForBytesWritten(CONNECT_WAIT));
    // The leftover has to arrive by itself before the complete frame for unit 1 is sent.
    QTRY_COMPARE(arrivals.count(), 1);
    again->write(QByteArray::fromHex((QStringLiteral("FA0101") + FLASH).toLatin1()));
    QVERIFY(again->waitForBytesWritten(CONNECT_WAIT));
    // The port of row 0 is still open from before the close. One write with exactly FLASH shows
    // that the leftover bytes did not spoil the frame after them.
    QTRY_COMPARE(l.b.ports.port(0)->writes().size(), 1);
    QCOMPARE(l.b.ports.port(0)->writes()[0], QByteArray::fromHex(FLASH.toLatin1()));
    // A write here would mean that the two halves had been joined.
    QVERIFY(l.b.ports.port(1)->writes().isEmpty());
}

// The test class is declared in this .cpp file, so its moc file has to be included after it.
QTEST_MAIN(tst_ServerLink)
#include "tst_serverlink.moc"
