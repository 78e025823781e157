#include "activitylog.h"
#include "adapterpanel.h"
#include "fakeserialport.h"
#include "ipbox.h"
#include "ipfield.h"
#include "linksequence.h"
#include "serialrowsview.h"
#include "serialtestpanel.h"
#include "serverlinkview.h"
#include "terminal/serialportmanager.h"
#include "terminal/serverlink.h"
#include "terminal/terminalengine.h"
#include "terminalbench.h"
#include "trayicon.h"
#include "widgets/xp_progressbar.h"
#include "widgets/xpcontainer.h"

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
const QString ALL_OFF = QStringLiteral("0110001A0001000FD8");
constexpr int CONNECT_WAIT = 5000; // milliseconds
constexpr int ANNOUNCE_BYTES = 4;

// A loaded terminal whose server is a real listener on the loopback address.
struct LinkBench
{
    explicit LinkBench(const SaveIni& ini = iniWithRows({0, 1}))
        : b(ini), link(b.w().link()), rows(b.w().rows())
    {
        // The system picks the port, so it is known only after listen(); it is typed in after
        // load(), which therefore cannot replace it.
        server.listen(QHostAddress::LocalHost);
        loaded = b.load();
        link.Server_Port()->setText(QString::number(server.serverPort()));
    }

    // Rows count from 0 and the rest are set to "0", so an empty list gives a terminal with no row
    // in use.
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
        // The helper ticks the engine and accepts the connection. A null result means the
        // announcement was not reached, so callers must check the return value before they use
        // peer.
        peer = RunLinkToAnnouncement(link.engine(), server);
        return peer != nullptr;
    }

    // Declared first because link and rows refer to parts of its window.
    TerminalBench b;
    ServerLinkView& link;
    SerialRowsView& rows;
    QTcpServer server;
    QTcpSocket* peer = nullptr;
    bool loaded = false;
};

} // namespace

class tst_ServerLinkView : public QObject
{
    Q_OBJECT
private slots:
    void switchingOnWithoutRowsChangesNothing();
    void switchingOnLocksTheSettings();
    void stepBarFollowsTheSequence();
    void restartShowsTheBarAndKeepsTheLock();
    void switchingOffUnlocks();
    void editsReachTheEngine();
    void trafficCatchesUpAsTheTestPanelOpens();
};

// The refused click shows one box and leaves the button, the locks, the tray state and the log
// untouched.
void tst_ServerLinkView::switchingOnWithoutRowsChangesNothing()
{
    LinkBench l(LinkBench::iniWithRows({}));
    QVERIFY(l.loaded);
    const int lines = l.b.logLines().size();
    l.link.Cmd_NIC_Connect()->click();

    QCOMPARE(l.b.boxes.boxes().size(), 1);
    QCOMPARE(l.link.Cmd_NIC_Connect()->text(), QStringLiteral("开始联接"));
    QVERIFY(l.link.Pro_Net_Connnect()->isHidden());
    QVERIFY(l.link.Server_Port()->isEnabled());
    QVERIFY(l.b.w().Cmd_Save_Para()->isEnabled());
    QVERIFY(l.b.w().adapters().Cmd_NIC_Fresh()->isEnabled());
    QVERIFY(l.rows.Chk_Com_Sel(0)->isEnabled());
    QCOMPARE(l.b.w().tray().state(), TrayState::Idle);
    QCOMPARE(l.b.logLines().size(), lines);
}

// The widgets are read straight after the click, with no tick called, so the locks come from
// switching on and not from a step of the sequence.
void tst_ServerLinkView::switchingOnLocksTheSettings()
{
    LinkBench l;
    QVERIFY(l.loaded);
    const int lines = l.b.logLines().size();
    l.link.Cmd_NIC_Connect()->click();

    QVERIFY(l.link.engine().isOn());
    QCOMPARE(l.link.Cmd_NIC_Connect()->text(), QStringLiteral("停止联接"));
    QVERIFY(!l.link.Server_Port()->isEnabled());
    // Of the two server fields, the address stays open to editing while the port is locked.
    QVERIFY(l.link.Server_IP()->isEnabled());
    QVERIFY(!l.link.Pro_Net_Connnect()->isHidden());
    QCOMPARE(l.link.Pro_Net_Connnect()->Value(), 0);
    QCOMPARE(l.b.logLinesFrom(lines),
             QStringList{QStringLiteral("◆正在联接对方IP【127.0.0.1】……")});
    QVERIFY(!l.b.w().adapters().Cmd_NIC_Fresh()->isEnabled());
    QVERIFY(!l.b.w().Cmd_Save_Para()->isEnabled());
    for (int row = 0; row < SerialPortManager::ROW_COUNT; ++row) {
        QVERIFY(!l.rows.Chk_Com_Sel(row)->isEnabled());
        QVERIFY(!l.rows.Comb_Com_Num(row)->isEnabled());
        QVERIFY(!l.rows.Comb_Com_Bps(row)->isEnabled());
        QVERIFY(!l.rows.Opt_Com_Sel(row)->isEnabled());
    }
    QCOMPARE(l.b.w().tray().state(), TrayState::Running);
    QCOMPARE(l.b.trayBackend.iconsShown(), 1);
}

// The bar shows how many steps are done: 1 after the ping, 2 after the connect. The announcing
// tick hides it and sets it back to 0, while the button keeps offering to stop.
void tst_ServerLinkView::stepBarFollowsTheSequence()
{
    LinkBench l;
    QVERIFY(l.loaded);
    l.link.Cmd_NIC_Connect()->click();
    l.link.engine().Tmr_Net_Connect_Timer();
    QCOMPARE(l.link.Pro_Net_Connnect()->Value(), 1);
    l.link.engine().Tmr_Net_Connect_Timer();
    QCOMPARE(l.link.Pro_Net_Connnect()->Value(), 2);
    QVERIFY(l.server.waitForNewConnection(CONNECT_WAIT));
    QTcpSocket* peer = l.server.nextPendingConnection();
    // The third tick waits for the client's end to be connected, which needs the event loop to
    // run.
    QTRY_COMPARE(l.link.Winsock_Svr().state(), QAbstractSocket::ConnectedState);
    l.link.engine().Tmr_Net_Connect_Timer();
    QTRY_COMPARE(peer->bytesAvailable(), ANNOUNCE_BYTES);
    QVERIFY(l.link.Pro_Net_Connnect()->isHidden());
    QCOMPARE(l.link.Pro_Net_Connnect()->Value(), 0);
    QCOMPARE(l.link.Cmd_NIC_Connect()->text(), QStringLiteral("停止联接"));
}

// When the server closes the connection, the bar comes back at 0 but the link still counts as on:
// the button text, the port lock and the tray state do not change.
void tst_ServerLinkView::restartShowsTheBarAndKeepsTheLock()
{
    LinkBench l;
    QVERIFY(l.loaded);
    QVERIFY(l.runToAnnouncement());
    QVERIFY(l.link.Pro_Net_Connnect()->isHidden());
    l.peer->disconnectFromHost();
    // The close arrives through the event loop, so the bar is polled; the checks below rely on the
    // restart being finished once it shows.
    QTRY_VERIFY(!l.link.Pro_Net_Connnect()->isHidden());
    QCOMPARE(l.link.Pro_Net_Connnect()->Value(), 0);
    QCOMPARE(l.b.logLines().last(), QStringLiteral("◆正在重新联接对方IP【127.0.0.1】……"));
    QCOMPARE(l.link.Cmd_NIC_Connect()->text(), QStringLiteral("停止联接"));
    QVERIFY(!l.link.Server_Port()->isEnabled());
    QCOMPARE(l.b.w().tray().state(), TrayState::Running);
}

// Undoes both the lock and the effects of the serial-port tick, so that tick is run first to turn
// a mark green.
void tst_ServerLinkView::switchingOffUnlocks()
{
    LinkBench l;
    QVERIFY(l.loaded);
    QVERIFY(l.runToAnnouncement());
    l.rows.engine().Tmr_Com_Round_Timer();
    QVERIFY(l.rows.isMarkGreen(0));

    l.link.Cmd_NIC_Connect()->click();
    QVERIFY(!l.link.engine().isOn());
    QCOMPARE(l.link.Cmd_NIC_Connect()->text(), QStringLiteral("开始联接"));
    QVERIFY(l.link.Pro_Net_Connnect()->isHidden());
    // Covers the unused rows as well, since they were locked too.
    for (int row = 0; row < SerialPortManager::ROW_COUNT; ++row) {
        QVERIFY(!l.rows.isMarkGreen(row));
        QVERIFY(l.rows.Chk_Com_Sel(row)->isEnabled());
        QVERIFY(l.rows.Opt_Com_Sel(row)->isEnabled());
    }
    QVERIFY(l.b.w().Cmd_Save_Para()->isEnabled());
    QVERIFY(l.b.w().adapters().Cmd_NIC_Fresh()->isEnabled());
    QVERIFY(l.link.Server_Port()->isEnabled());
    QCOMPARE(l.b.w().tray().state(), TrayState::Idle);
    QCOMPARE(l.b.trayBackend.iconsShown(), 1);
    QCOMPARE(l.b.logLines().last(), QStringLiteral("◆电脑成功与服务器终止设备联接"));
}

// The edits are made with the link off and read back from the engine at once: neither a click nor
// a save is needed for them to get there.
void tst_ServerLinkView::editsReachTheEngine()
{
    LinkBench l;
    QVERIFY(l.loaded);
    QCOMPARE(l.link.engine().serverAddress(), ADDRESS);
    l.link.Server_Port()->setText(QStringLiteral("6000"));
    QCOMPARE(l.link.engine().serverPort(), QStringLiteral("6000"));
    // Sets the four parts together, where the next edit goes through a single part.
    QVERIFY(!l.link.Server_IP()->setAddress(QStringLiteral("10.1.2.3")).isError());
    QCOMPARE(l.link.engine().serverAddress(), QStringLiteral("10.1.2.3"));
    l.link.Server_IP()->field(3)->setText(QStringLiteral("9"));
    QCOMPARE(l.link.engine().serverAddress(), QStringLiteral("10.1.2.9"));
}

void tst_ServerLinkView::trafficCatchesUpAsTheTestPanelOpens()
{
    LinkBench l;
    QVERIFY(l.loaded);
    QVERIFY(l.runToAnnouncement());
    l.rows.engine().Tmr_Com_Round_Timer();
    SerialTestPanel& t = l.b.w().testPanel();
    const QString answer = QStringLiteral("0110001A0001200E");
    for (const QString& payload : {QStringLiteral("0110001A000101CE18"), ALL_OFF}) {
        const int written = l.b.ports.port(1)->writes().size();
        l.peer->write(QByteArray::fromHex((QStringLiteral("FA0102") + payload).toLatin1()));
        QTRY_COMPARE(l.b.ports.port(1)->writes().size(), written + 1);
        l.b.ports.port(1)->receive(QByteArray::fromHex(answer.toLatin1()));
    }
    QCOMPARE(l.rows.engine().sendText(), ALL_OFF);
    QCOMPARE(l.rows.engine().revData(), answer + answer);
    // Hidden behind the rows in link mode: the fields take nothing per command.
    QVERIFY(t.Frm_Com_Test()->isHidden());
    QCOMPARE(t.Txt_Send()->text(), QString());
    QCOMPARE(t.Rev_Data()->text(), QString());
    // Switched off, the test panel opens on what the link sent and received last.
    l.link.Cmd_NIC_Connect()->click();
    QVERIFY(!l.link.engine().isOn());
    l.rows.Opt_Com_Sel(0)->click();
    QVERIFY(!t.Frm_Com_Test()->isHidden());
    QCOMPARE(t.Txt_Send()->text(), ALL_OFF);
    QCOMPARE(t.Rev_Data()->text(), answer + answer);
    // And follows the test's own traffic from there.
    t.Com_Sg_Send(0)->click();
    QTRY_COMPARE(t.Txt_Send()->text(), QStringLiteral("0110001A000101CE18"));
}

// The moc file goes below the class because the class is declared in this .cpp file.
QTEST_MAIN(tst_ServerLinkView)
#include "tst_serverlinkview.moc"
