#include "allbytesread.h"
#include "fakepinger.h"
#include "fakeserialport.h"
#include "fakeserialportfactory.h"
#include "healthreport.h"
#include "linksequence.h"
#include "logcapture.h"
#include "nameframe.h"
#include "scriptedmessageboxes.h"
#include "terminal/serialportmanager.h"
#include "terminal/serialtestmode.h"
#include "terminal/serverlink.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMap>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <array>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
const QString ADDRESS = QStringLiteral("127.0.0.1");
const QString SOUND1_FLASH = QStringLiteral("0110001A000101CE18");
const QString FLASH = QStringLiteral("0110001A0001028E19");
const QString ALL_OFF = QStringLiteral("0110001A0001000FD8");
// The units' acknowledgement of a write of register 26.
const QByteArray ANSWER = QByteArray::fromHex("0110001A0001200E");
const QString PEER_OK = QStringLiteral("◆对方IP【127.0.0.1】正常！");
const QString RECONNECTING = QStringLiteral("◆正在重新联接对方IP【127.0.0.1】……");
constexpr int CONNECT_WAIT = 5000; // milliseconds
constexpr int FLOOD_WAIT = 120000; // milliseconds
constexpr int ANNOUNCE_BYTES = 4;
constexpr int NAMES_LATER = 60000; // milliseconds: after the end of a test
constexpr int FRAME_BYTES = 12;
constexpr int REPORT_BYTES = LinkFrame::SEQUENCED_DELIVERY_BYTES;
constexpr int AFTER_WAIT = DeliveryReport::REPLY_WAIT + 200; // milliseconds: no second verdict
// Milliseconds the loop runs for a line that must not come where nothing later can show it
// would have: the link's socket is closed, so no later frame goes through it.
constexpr int NOTHING_LATER_WAIT = 50;
// Units the default bench does not use, whose commands are reported at once, and a silent unit
// in use, whose command ends after its full wait.
constexpr int UNUSED_UNIT = 3;
constexpr int SILENT_UNIT = 1;
constexpr qint64 FLOOD_BYTES = 10 * 1024 * 1024; // bytes of frames in the flood
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILLON_UNDER_ASAN
#endif
#endif
#ifdef QUILLON_UNDER_ASAN
constexpr bool ADDRESS_SANITIZER = true;
#else
constexpr bool ADDRESS_SANITIZER = false;
#endif
constexpr qint64 RSS_GROWTH_LIMIT = 20 * 1024 * 1024; // bytes

// A port on the loopback address that nobody listens on.
quint16 ClosedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

qint64 ResidentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * sysconf(_SC_PAGESIZE) : -1;
}

QByteArray Frame(int unit, const QString& payload)
{
    return QByteArray::fromHex(
        (QStringLiteral("FA010") + QString::number(unit) + payload).toLatin1());
}

// The link engine on fake ports and a fake ping, its server a real loopback listener.
struct LinkBench
{
    explicit LinkBench(std::initializer_list<int> used = {0, 1})
    {
        rows.createPorts(ports);
        // Row i on COM i + 1; the rows in use ticked.
        for (int row = 0; row < SerialPortManager::ROW_COUNT; ++row) {
            rows.setPortText(row, QString::number(row + 1));
            rows.setRateText(row, QStringLiteral("9600"));
        }
        for (int row : used)
            rows.Chk_Com_Sel_Click(row, true);
        pinger.setDefaultAnswer(true);
        server.listen(QHostAddress::LocalHost);
        link.setServerAddress(ADDRESS);
        link.setServerPort(QString::number(server.serverPort()));
        QObject::connect(&link, &ServerLink::logLine, [this](const QString& line) {
            if (keepLines)
                lines.append(line);
        });
    }

    // Switched on, pinged, connected and announced; the peer is the server's end.
    bool runToAnnouncement()
    {
        link.Cmd_NIC_Connect_Click();
        peer = RunLinkToAnnouncement(link, server);
        return peer && peer->read(ANNOUNCE_BYTES).size() == ANNOUNCE_BYTES;
    }

    // The server drops the connection; the link tries again by itself. The server's end of the
    // new connection once the link is connected, before any announcement; null when a step did
    // not happen in time.
    QTcpSocket* serverDropsAndLinkReconnects()
    {
        peer->disconnectFromHost();
        if (!QTest::qWaitFor([this] { return link.Tmr_Net_Connect().isActive(); }))
            return nullptr;
        return RunLinkToConnection(link, server);
    }
    // Proves that the link has sent `to` nothing more so far: a command sent now to unit ends,
    // and every byte the link sent until its report is returned, its report alone when nothing
    // came before it. A unit not in use is reported at once: a barrier for what the link sends
    // on events. A silent unit in use is reported once its full wait is over, after the wait of
    // every command written before: a barrier for their verdicts too.
    QByteArray bytesUntilTheReportOf(QTcpSocket* to, int unit)
    {
        to->write(Frame(unit, FLASH));
        QByteArray got;
        QTcpSocket& own = link.Winsock_Svr();
        (void)QTest::qWaitFor(
            [&] {
                got += to->readAll();
                // The link has read the command and ended it, and all it wrote has come.
                return got.size() >= REPORT_BYTES && to->bytesToWrite() == 0 && AllBytesRead(own) &&
                       !link.line(unit).watching() && own.bytesToWrite() == 0 && AllBytesRead(*to);
            },
            CONNECT_WAIT);
        return got.toHex().toUpper();
    }
    static QByteArray reportOf(int unit, DeliveryOutcome outcome, quint16 sequence)
    {
        return DeliveryReport::MakeSequencedFrame(unit, outcome, sequence).toHex().toUpper();
    }
    QStringList linesFrom(int from) const { return lines.mid(from); }
    QString serverLine(const QString& tail) const
    {
        return QStringLiteral("◆服务器IP【127.0.0.1:") + link.serverPort() + tail;
    }
    QString openingLine() const
    {
        return QStringLiteral("◆尝试打开IP【127.0.0.1:") + link.serverPort() +
               QStringLiteral("】端口……");
    }

    ScriptedMessageBoxes boxes;
    FakeSerialPortFactory ports;
    FakePinger pinger;
    SerialPortManager rows;
    ServerLink link{rows, pinger};
    QTcpServer server;
    QTcpSocket* peer = nullptr;
    QStringList lines;
    bool keepLines = true; // off for a flood, whose lines would fill the memory measured
};

// The forwarding lines of one frame.
QStringList ForwardLines(int unit, const QString& payload)
{
    const QString command = QStringLiteral("FA010") + QString::number(unit) + payload;
    return {QStringLiteral("→收到【") + command + QStringLiteral("】报警器指令信息"),
            QStringLiteral("←报警器%1串口COM%1转发数据【").arg(unit) + payload +
                QStringLiteral("】")};
}

// Keeps the lasting log's info lines out of a flood test's output.
// Waits, without running the event loop, until the kernel holds at least `bytes` unread bytes
// for the socket, so that the socket's next read event takes them all at once.
bool WaitForPendingBytes(const QTcpSocket& socket, qsizetype bytes)
{
    QDeadlineTimer deadline(CONNECT_WAIT);
    for (;;) {
        int pending = 0;
        if (::ioctl(int(socket.socketDescriptor()), FIONREAD, &pending) != 0)
            return false;
        if (pending >= bytes)
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(1);
    }
}

struct QuietInfo
{
    // Warnings too: a flood to a unit not in use says "not written" once per frame.
    QuietInfo()
    {
        QLoggingCategory::setFilterRules(
            QStringLiteral("quillon.*.info=false\nquillon.*.warning=false"));
    }
    ~QuietInfo() { QLoggingCategory::setFilterRules(QString()); }
};
} // namespace

class tst_ServerLink : public QObject
{
    Q_OBJECT
private slots:
    void switchingOnWithoutRowsChangesNothing();
    void switchingOnStartsTheSequence();
    void sequencePingsConnectsAndAnnounces();
    void failedPingIsExplainedOnceInTheLastingLog();
    void causesRestartTheSequence_data();
    void causesRestartTheSequence();
    void announcementWaitsForTheConnection();
    void serverComingBackGetsANewAnnouncement();
    void namesFollowEachAnnouncementAlone();
    void noNamesForAConnectionThatEndedBeforeThem();
    void secondErrorKeepsTheRhythm();
    void unreachableServerCostsTheLastingLogAFewLines();
    void switchingOffClosesEverythingQuietly();
    void arrivalsAreForwardedAsWholeCommands_data();
    void arrivalsAreForwardedAsWholeCommands();
    void frameIsOnTheLineBeforeItIsLogged();
    void newConnectionDropsAKeptPiece();
    void reportsWhatBecameOfTheCommand_data();
    void reportsWhatBecameOfTheCommand();
    void answersAreMatchedToTheirOwnCommands_data();
    void answersAreMatchedToTheirOwnCommands();
    void oneCommandPerUnitOnTheLine_data();
    void oneCommandPerUnitOnTheLine();
    void unitFaultIsWarnedOnceAndItsEndNoted();
    void noReportOnceTheConnectionIsGone();
    void commandsEndingTogetherHaveALineEach_data();
    void commandsEndingTogetherHaveALineEach();
    void silentUnitUnderLoadGivesEachCommandOneEnd();
    void everyUnitOfOneReadReportedOnceInOrder_data();
    void everyUnitOfOneReadReportedOnceInOrder();
    void withoutAPaneTheLastingLogIsTheSame_data();
    void withoutAPaneTheLastingLogIsTheSame();
    void testModeCommandsAreNotReported();
    void healthWaitsForAQuietRoundThenFollowsChanges();
    void reportsKeepTheirOrderWhenTheSocketIsFull();
    void floodIsReadInBoundedSteps();
    void floodDoesNotPileUp();
};

void tst_ServerLink::switchingOnWithoutRowsChangesNothing()
{
    LinkBench l({});
    QSignalSpy changed(&l.link, &ServerLink::changed);
    QVERIFY(changed.isValid());
    l.link.Cmd_NIC_Connect_Click();

    QCOMPARE(l.boxes.boxes().size(), 1);
    const ScriptedMessageBoxes::Box box = l.boxes.boxes()[0];
    QCOMPARE(box.text, QStringLiteral("  无串口联接参数，请检查串口设定参数   "));
    QCOMPARE(box.title, QStringLiteral("出错信息"));
    QCOMPARE(box.icon, MessageBoxes::Icon::Stop);
    QCOMPARE(box.buttons, MessageBoxes::Buttons::Ok);
    QVERIFY(!l.link.isOn());
    QVERIFY(!l.link.isStepShown());
    QVERIFY(!l.link.Tmr_Net_Connect().isActive());
    QCOMPARE(changed.count(), 0);
    QVERIFY(l.lines.isEmpty());
}

void tst_ServerLink::switchingOnStartsTheSequence()
{
    LinkBench l;
    QSignalSpy changed(&l.link, &ServerLink::changed);
    QVERIFY(changed.isValid());
    l.link.Cmd_NIC_Connect_Click();

    QVERIFY(l.boxes.boxes().isEmpty());
    QVERIFY(l.link.isOn());
    QVERIFY(l.link.isStepShown());
    QCOMPARE(l.link.step(), 0);
    QVERIFY(changed.count() >= 1);
    QVERIFY(l.link.Tmr_Net_Connect().isActive());
    QCOMPARE(l.link.Tmr_Net_Connect().interval(), 1000);
    QCOMPARE(l.lines, QStringList{QStringLiteral("◆正在联接对方IP【127.0.0.1】……")});
    // Nothing happens before the first tick.
    QVERIFY(l.pinger.calls().isEmpty());
    QVERIFY(!l.server.hasPendingConnections());
}

void tst_ServerLink::sequencePingsConnectsAndAnnounces()
{
    // Units 1 and 3 in use: the announcement names 3.
    LinkBench l({0, 2});
    l.link.Cmd_NIC_Connect_Click();
    const int lines = int(l.lines.size());

    l.link.Tmr_Net_Connect_Timer();
    QCOMPARE(l.link.step(), 1);
    QCOMPARE(l.pinger.calls().size(), 1);
    QCOMPARE(l.pinger.calls()[0].address, ADDRESS);
    QCOMPARE(l.pinger.calls()[0].payload, QStringLiteral("255.255.255.0"));
    QCOMPARE(l.linesFrom(lines), QStringList{PEER_OK});
    QVERIFY(!l.server.hasPendingConnections());

    l.link.Tmr_Net_Connect_Timer();
    QCOMPARE(l.link.step(), 2);
    QCOMPARE(l.linesFrom(lines + 1), QStringList{l.openingLine()});
    QVERIFY(l.server.waitForNewConnection(CONNECT_WAIT));
    QTcpSocket* peer = l.server.nextPendingConnection();
    QTRY_COMPARE(l.link.Winsock_Svr().state(), QAbstractSocket::ConnectedState);
    QCOMPARE(l.link.Winsock_Svr().socketOption(QAbstractSocket::KeepAliveOption).toInt(), 1);
    QCOMPARE(l.link.Winsock_Svr().socketOption(QAbstractSocket::LowDelayOption).toInt(), 1);
    QCOMPARE(l.pinger.calls().size(), 1);

    l.link.Tmr_Net_Connect_Timer();
    QTRY_COMPARE(peer->bytesAvailable(), ANNOUNCE_BYTES);
    QCOMPARE(peer->readAll(), QByteArray::fromHex("FA010103"));
    QCOMPARE(l.linesFrom(lines + 2), QStringList{QStringLiteral("←发送【FA010103】指令")});
    QVERIFY(!l.link.Tmr_Net_Connect().isActive());
    QVERIFY(!l.link.isStepShown());
    QCOMPARE(l.link.step(), 0);
    QVERIFY(l.rows.Tmr_Com_Round().isActive());
    QCOMPARE(l.rows.Tmr_Com_Round().interval(), 5000);
    QVERIFY(l.link.isOn());
    // Opening the ports is the serial-port timer's job.
    QVERIFY(l.ports.port(0)->openCalls().isEmpty());
}

void tst_ServerLink::failedPingIsExplainedOnceInTheLastingLog()
{
    LinkBench l;
    l.pinger.setDefaultAnswer(false);
    LogCapture log("quillon.terminal.link");
    l.link.Cmd_NIC_Connect_Click();
    for (int round = 0; round < 3; ++round)
        l.link.Tmr_Net_Connect_Timer();
    // The pane every round, as ever; the lasting log's warning once, with what to check.
    QCOMPARE(l.lines.filter(QStringLiteral("无法联接")).size(), 3);
    QCOMPARE(log.at(QtWarningMsg),
             QStringList{QStringLiteral("ping of the server host 127.0.0.1 failed: no connection "
                                        "to TCP port %1 is tried until it answers; the host must "
                                        "answer ICMP echo")
                             .arg(l.link.serverPort())});
    l.pinger.setDefaultAnswer(true);
    l.link.Tmr_Net_Connect_Timer();
    QCOMPARE(l.lines.last(), PEER_OK);
    QCOMPARE(log.at(QtInfoMsg).filter(QStringLiteral("answers ping again")),
             QStringList{QStringLiteral("the server host 127.0.0.1 answers ping again")});
}

void tst_ServerLink::causesRestartTheSequence_data()
{
    // What goes wrong, and the lines from the step where it goes wrong; %1 stands for the
    // server's port. Every cause leaves the link on, the step at 0 and the sequence running.
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("announced"); // the cause comes after a whole connection
    const QString server = QStringLiteral("◆服务器IP【127.0.0.1:%1");
    const QString opening = QStringLiteral("◆尝试打开IP【127.0.0.1:%1】端口……");
    QTest::newRow("failed ping") << "ping"
                                 << QStringList{QStringLiteral(
                                        "◆对方IP【127.0.0.1】无法联接，请服务器是否打开！")}
                                 << false;
    QTest::newRow("refused connect")
        << "refused" << QStringList{opening, server + QStringLiteral("】端口出错！"), RECONNECTING}
        << false;
    QTest::newRow("port that cannot be used")
        << "badport"
        << QStringList{QStringLiteral("◆尝试打开IP【127.0.0.1:70000】端口……"),
                       QStringLiteral("◆电脑无法打开IP【127.0.0.1:70000】端口，请检查设备！")}
        << false;
    QTest::newRow("server close") << "close"
                                  << QStringList{server + QStringLiteral("】端口已断开！"),
                                                 RECONNECTING}
                                  << true;
    QTest::newRow("error event") << "error"
                                 << QStringList{server + QStringLiteral("】端口出错！"),
                                                RECONNECTING}
                                 << true;
}

void tst_ServerLink::causesRestartTheSequence()
{
    QFETCH(QString, cause);
    QFETCH(QStringList, expected);
    QFETCH(bool, announced);

    LinkBench l;
    if (cause == QLatin1String("refused"))
        l.link.setServerPort(QString::number(ClosedPort()));
    if (cause == QLatin1String("badport"))
        l.link.setServerPort(QStringLiteral("70000"));
    if (cause == QLatin1String("ping"))
        l.pinger.setDefaultAnswer(false);
    for (QString& line : expected) {
        if (line.contains(QLatin1String("%1")))
            line = line.arg(l.link.serverPort());
    }

    int lines = 0;
    if (announced) {
        QVERIFY(l.runToAnnouncement());
        l.rows.Tmr_Com_Round_Timer();
        QVERIFY(l.ports.port(0)->isOpen());
        lines = int(l.lines.size());
        if (cause == QLatin1String("close"))
            l.peer->disconnectFromHost();
        else
            l.link.Winsock_Svr_Error();
    } else {
        l.link.Cmd_NIC_Connect_Click();
        if (cause != QLatin1String("ping")) {
            l.link.Tmr_Net_Connect_Timer();
            QCOMPARE(l.lines.last(), PEER_OK);
        }
        lines = int(l.lines.size());
        l.link.Tmr_Net_Connect_Timer();
    }
    QTRY_COMPARE(l.linesFrom(lines), expected);
    // Nothing more is reported for the same cause.
    QTest::qWait(NOTHING_LATER_WAIT);
    QCOMPARE(l.linesFrom(lines), expected);
    QCOMPARE(l.link.step(), 0);
    QVERIFY(l.link.isStepShown());
    QVERIFY(l.link.isOn());
    QVERIFY(l.link.Tmr_Net_Connect().isActive());
    // The ports and the serial-port timer stay as they were.
    QCOMPARE(l.rows.Tmr_Com_Round().isActive(), announced);
    QCOMPARE(l.ports.port(0)->isOpen(), announced);
    QCOMPARE(l.rows.isMarkGreen(0), announced);
    if (cause == QLatin1String("badport") || cause == QLatin1String("ping"))
        QCOMPARE(l.link.Winsock_Svr().state(), QAbstractSocket::UnconnectedState);
    if (cause == QLatin1String("error")) // left for the connect step to close
        QCOMPARE(l.link.Winsock_Svr().state(), QAbstractSocket::ConnectedState);

    // The next tick pings again.
    const int pings = int(l.pinger.calls().size());
    l.pinger.setDefaultAnswer(true);
    l.link.Tmr_Net_Connect_Timer();
    QCOMPARE(l.link.step(), 1);
    QCOMPARE(l.pinger.calls().size(), pings + 1);
    QCOMPARE(l.lines.last(), PEER_OK);
}

void tst_ServerLink::announcementWaitsForTheConnection()
{
    // The announcement's step comes before the connection is up: it goes out once it is.
    LinkBench l;
    // The names frame is not what this is about: it comes after the test.
    l.link.setNamesDelay(NAMES_LATER);
    l.link.Cmd_NIC_Connect_Click();
    l.link.Tmr_Net_Connect_Timer();
    l.link.Tmr_Net_Connect_Timer();
    QCOMPARE(l.link.Winsock_Svr().state(), QAbstractSocket::ConnectingState);
    l.link.Tmr_Net_Connect_Timer();
    QVERIFY(!l.link.Tmr_Net_Connect().isActive());
    QVERIFY(!l.link.isStepShown());
    QVERIFY(l.lines.filter(QStringLiteral("←发送")).isEmpty());
    QVERIFY(l.server.waitForNewConnection(CONNECT_WAIT));
    QTcpSocket* peer = l.server.nextPendingConnection();
    QTRY_COMPARE(peer->bytesAvailable(), qint64(ANNOUNCE_BYTES));
    QCOMPARE(peer->readAll(), QByteArray::fromHex("FA010102"));
    QCOMPARE(l.lines.last(), QStringLiteral("←发送【FA010102】指令"));
    QVERIFY(l.rows.Tmr_Com_Round().isActive());
    // Once per connection: nothing more follows.
    QCOMPARE(l.bytesUntilTheReportOf(peer, UNUSED_UNIT),
             LinkBench::reportOf(UNUSED_UNIT, DeliveryOutcome::NotWritten, 0));
}

void tst_ServerLink::serverComingBackGetsANewAnnouncement()
{
    LinkBench l;
    QVERIFY(l.runToAnnouncement());
    QTcpSocket* again = l.serverDropsAndLinkReconnects();
    QVERIFY(again);
    l.link.Tmr_Net_Connect_Timer();
    QTRY_COMPARE(again->bytesAvailable(), ANNOUNCE_BYTES);
    QCOMPARE(again->readAll(), QByteArray::fromHex("FA010102"));
    QVERIFY(!l.link.Tmr_Net_Connect().isActive());
}

void tst_ServerLink::namesFollowEachAnnouncementAlone()
{
    // Names due well within a command's wait, so that a command's end can show no second one
    // followed.
    constexpr int NAMES_DELAY = DeliveryReport::REPLY_WAIT / 2;
    LinkBench l;
    NameFrame::Names names;
    names.terminal = QStringLiteral("二号厅");
    names.units[1] = QStringLiteral("B栋3楼东楼梯");
    l.link.setNames(names);
    l.link.setNamesDelay(NAMES_DELAY);
    QVERIFY(l.runToAnnouncement());
    l.rows.Tmr_Com_Round_Timer();
    // The announcement stands alone on the line for a while: a server that takes each arrival as
    // one frame reads it whole. The while is a timer with nothing before it to wait for.
    QTest::qWait(NAMES_DELAY / 2);
    QCOMPARE(l.peer->bytesAvailable(), 0);
    const QByteArray expected = NameFrame::Make(names);
    QTRY_COMPARE(l.peer->bytesAvailable(), qint64(expected.size()));
    QCOMPARE(l.peer->readAll(), expected);
    // Once per connection, and again after the next announcement: a command to a silent unit
    // ends later than a second names frame would have come.
    QCOMPARE(l.bytesUntilTheReportOf(l.peer, SILENT_UNIT),
             LinkBench::reportOf(SILENT_UNIT, DeliveryOutcome::NoAnswer, 0));
    QTcpSocket* again = l.serverDropsAndLinkReconnects();
    QVERIFY(again);
    l.link.Tmr_Net_Connect_Timer();
    QTRY_COMPARE(again->bytesAvailable(), qint64(ANNOUNCE_BYTES + expected.size()));
    QCOMPARE(again->readAll(), QByteArray::fromHex("FA010102") + expected);
}

void tst_ServerLink::noNamesForAConnectionThatEndedBeforeThem()
{
    LinkBench l;
    // Due well before the next connection's announcement, one sequence step later.
    l.link.setNamesDelay(ServerLink::NET_CONNECT_INTERVAL / 4);
    QVERIFY(l.runToAnnouncement());
    // The server closes before the names are due: the next connection gets its own names after
    // its own announcement, never the first connection's before it.
    QTcpSocket* again = l.serverDropsAndLinkReconnects();
    QVERIFY(again);
    QTRY_VERIFY(again->bytesAvailable() >= ANNOUNCE_BYTES);
    QCOMPARE(again->read(ANNOUNCE_BYTES), QByteArray::fromHex("FA010102"));
    const QByteArray names = NameFrame::Make(l.link.names());
    QTRY_COMPARE(again->bytesAvailable(), qint64(names.size()));
    QCOMPARE(again->readAll(), names);
}

void tst_ServerLink::secondErrorKeepsTheRhythm()
{
    LinkBench l;
    QVERIFY(l.runToAnnouncement());
    const int remaining = l.rows.Tmr_Com_Round().remainingTime();
    l.link.Winsock_Svr_Error();
    // The timer runs down far enough for a restart to show.
    QTRY_VERIFY(l.link.Tmr_Net_Connect().remainingTime() <= ServerLink::NET_CONNECT_INTERVAL - 300);
    const int before = l.link.Tmr_Net_Connect().remainingTime();
    l.link.Winsock_Svr_Error();
    QVERIFY(l.link.Tmr_Net_Connect().remainingTime() <= before);
    QVERIFY(l.rows.Tmr_Com_Round().remainingTime() <= remaining);

    // The connect step closes the old connection itself, which reports no close.
    const int afterErrors = int(l.lines.size());
    l.link.Tmr_Net_Connect_Timer();
    l.link.Tmr_Net_Connect_Timer();
    QTRY_COMPARE(l.peer->state(), QAbstractSocket::UnconnectedState);
    QTRY_VERIFY(l.server.hasPendingConnections());
    QTRY_COMPARE(l.link.Winsock_Svr().state(), QAbstractSocket::ConnectedState);
    QCOMPARE(l.linesFrom(afterErrors), QStringList({PEER_OK, l.openingLine()}));
}

void tst_ServerLink::unreachableServerCostsTheLastingLogAFewLines()
{
    // The server's port refuses: the sequence goes round every two seconds.
    LinkBench l;
    const quint16 port = ClosedPort();
    l.server.close();
    l.link.setServerPort(QString::number(port));
    LogCapture log("quillon.terminal.link");
    const QString refused = QStringLiteral("◆服务器IP【127.0.0.1:%1】端口出错！").arg(port);
    l.link.Cmd_NIC_Connect_Click();
    constexpr int TRIES = 3;
    QTRY_VERIFY_WITH_TIMEOUT(l.lines.count(refused) >= TRIES, 5000 * TRIES);
    // The pane shows every try; the lasting log the first one, and one warning in all.
    QCOMPARE(log.at(QtInfoMsg).count(refused), 1);
    QCOMPARE(log.at(QtInfoMsg).count(RECONNECTING), 1);
    QCOMPARE(log.at(QtInfoMsg).count(PEER_OK), 1);
    const QStringList warnings = log.at(QtWarningMsg);
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings.constFirst().contains(QStringLiteral("Connection refused")),
             qPrintable(warnings.constFirst()));

    // Once the interval is over, one summary of the tries since the first, the one that
    // brings it included.
    const qsizetype tries = l.lines.count(refused) + 1;
    l.link.setOutageSummaryInterval(0);
    QTRY_VERIFY_WITH_TIMEOUT(log.at(QtWarningMsg).size() == 2, 10000);
    const QString summary = log.at(QtWarningMsg).at(1);
    QVERIFY2(summary.startsWith(QStringLiteral("server 127.0.0.1:%1 still unreachable: %2 tries "
                                               "failed in the last ")
                                    .arg(port)
                                    .arg(tries)) &&
                 summary.endsWith(QStringLiteral(" s, the last: Connection refused")),
             qPrintable(summary));
    l.link.setOutageSummaryInterval(ServerLink::OUTAGE_SUMMARY_INTERVAL);

    // Back: one line, the tries counted.
    QVERIFY(l.server.listen(QHostAddress::LocalHost, port));
    QTRY_VERIFY_WITH_TIMEOUT(!log.at(QtInfoMsg).filter(QStringLiteral("reachable again")).isEmpty(),
                             10000);
    const QStringList back = log.at(QtInfoMsg).filter(QStringLiteral("reachable again"));
    QCOMPARE(back.size(), 1);
    QVERIFY2(back.constFirst().startsWith(QStringLiteral("server 127.0.0.1:%1 reachable again, "
                                                         "after ")
                                              .arg(port)),
             qPrintable(back.constFirst()));
    QCOMPARE(log.at(QtWarningMsg).size(), 2);
}

void tst_ServerLink::switchingOffClosesEverythingQuietly()
{
    LinkBench l;
    QVERIFY(l.runToAnnouncement());
    l.rows.Tmr_Com_Round_Timer();
    QVERIFY(l.rows.isMarkGreen(0));
    QVERIFY(l.rows.isMarkGreen(1));
    const int lines = int(l.lines.size());

    l.link.Cmd_NIC_Connect_Click();
    QVERIFY(!l.link.isOn());
    QCOMPARE(l.link.Winsock_Svr().state(), QAbstractSocket::UnconnectedState);
    QVERIFY(!l.link.Tmr_Net_Connect().isActive());
    QVERIFY(!l.link.isStepShown());
    QCOMPARE(l.link.step(), 0);
    QVERIFY(!l.rows.Tmr_Com_Round().isActive());
    for (int row = 0; row < SerialPortManager::ROW_COUNT; ++row) {
        QVERIFY(!l.ports.port(row)->isOpen());
        QVERIFY(l.ports.port(row)->closeCount() > 0);
        QVERIFY(!l.rows.isMarkGreen(row));
    }
    // The server sees the end; the terminal reports no close of its own making.
    QTRY_COMPARE(l.peer->state(), QAbstractSocket::UnconnectedState);
    QTest::qWait(NOTHING_LATER_WAIT);
    QCOMPARE(l.linesFrom(lines), QStringList{QStringLiteral("◆电脑成功与服务器终止设备联接")});
}

void tst_ServerLink::arrivalsAreForwardedAsWholeCommands_data()
{
    QTest::addColumn<QStringList>("writes");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("row0Writes");
    QTest::addColumn<QStringList>("row1Writes");
    QTest::addColumn<QString>("txtSend");

    const QString toUnit2 = QStringLiteral("FA0102") + ALL_OFF;
    QTest::newRow("one frame") << QStringList{toUnit2} << ForwardLines(2, ALL_OFF) << QStringList()
                               << QStringList{ALL_OFF} << ALL_OFF;
    const QString toUnit1 = QStringLiteral("FA0101") + SOUND1_FLASH;
    const QString flashToUnit2 = QStringLiteral("FA0102") + FLASH;
    QTest::newRow("two frames in one write")
        << QStringList{toUnit1 + flashToUnit2}
        << ForwardLines(1, SOUND1_FLASH) + ForwardLines(2, FLASH) << QStringList{SOUND1_FLASH}
        << QStringList{FLASH} << FLASH;
    QTest::newRow("one frame in two writes")
        << QStringList{toUnit2.left(10), toUnit2.mid(10)} << ForwardLines(2, ALL_OFF)
        << QStringList() << QStringList{ALL_OFF} << ALL_OFF;
    const QString toUnit9 = QStringLiteral("FA0109") + ALL_OFF;
    QTest::newRow("unit 9 ignored after its line")
        << QStringList{toUnit9}
        << QStringList{QStringLiteral("→收到【") + toUnit9 + QStringLiteral("】报警器指令信息")}
        << QStringList() << QStringList() << QString();
    // Unit 3 is not in use, so its port is closed: the frame goes nowhere, not to another unit.
    QTest::newRow("unit with closed port")
        << QStringList{QStringLiteral("FA0103") + ALL_OFF} << ForwardLines(3, ALL_OFF)
        << QStringList() << QStringList() << ALL_OFF;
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
    QVERIFY(l.runToAnnouncement());
    l.rows.Tmr_Com_Round_Timer();
    QVERIFY(l.ports.port(0)->isOpen());
    QVERIFY(l.ports.port(1)->isOpen());
    QVERIFY(!l.ports.port(2)->isOpen());
    // The test panel's send field follows the rows' send text.
    QSignalSpy shown(&l.rows, &SerialPortManager::sendTextChanged);
    QVERIFY(shown.isValid());
    const int before = int(l.lines.size());

    QSignalSpy arrivals(&l.link.Winsock_Svr(), &QTcpSocket::readyRead);
    QVERIFY(arrivals.isValid());
    for (const QString& piece : writes) {
        const int seen = int(arrivals.count());
        l.peer->write(QByteArray::fromHex(piece.toLatin1()));
        QVERIFY(l.peer->waitForBytesWritten(CONNECT_WAIT));
        // Each piece arrives on its own before the next is sent.
        QTRY_VERIFY(arrivals.count() > seen);
    }
    QTRY_COMPARE(l.linesFrom(before), lines);

    const auto written = [&l](int row) {
        QStringList hex;
        for (const QByteArray& bytes : l.ports.port(row)->writes())
            hex << QString::fromLatin1(bytes.toHex().toUpper());
        return hex;
    };
    QCOMPARE(written(0), row0Writes);
    QCOMPARE(written(1), row1Writes);
    for (int row = 2; row < SerialPortManager::ROW_COUNT; ++row)
        QCOMPARE(written(row), QStringList());
    QCOMPARE(l.rows.sendText(), txtSend);
    if (!txtSend.isEmpty())
        QCOMPARE(shown.last().at(0).toString(), txtSend);
}

void tst_ServerLink::frameIsOnTheLineBeforeItIsLogged()
{
    LinkBench l;
    QVERIFY(l.runToAnnouncement());
    l.rows.Tmr_Com_Round_Timer();
    FakeSerialPort* unit1 = l.ports.port(0);
    FakeSerialPort* unit2 = l.ports.port(1);
    // What the units had received when the first line of the arrival was logged or shown.
    int writtenAtLog = -1;
    int flushedAtLog = -1;
    int flushedAtShow = -1;
    const auto firstLog = [&](const QString& line) {
        if (writtenAtLog < 0 && line.startsWith(QStringLiteral("→收到"))) {
            writtenAtLog = int(unit1->writes().size() + unit2->writes().size());
            flushedAtLog = unit1->flushedWrites() + unit2->flushedWrites();
        }
    };
    connect(&l.link, &ServerLink::logLine, this, firstLog);
    connect(&l.rows, &SerialPortManager::sendTextChanged, this, [&] {
        if (flushedAtShow < 0)
            flushedAtShow = unit1->flushedWrites() + unit2->flushedWrites();
    });
    // One read: the first frame of each unit goes out, flushed once; unit 1's second waits for
    // the answer to its first.
    const QByteArray read = Frame(1, FLASH) + Frame(2, ALL_OFF) + Frame(1, SOUND1_FLASH);
    QSignalSpy arrivals(&l.link.Winsock_Svr(), &QTcpSocket::readyRead);
    l.peer->write(read);
    QVERIFY(l.peer->waitForBytesWritten(CONNECT_WAIT));
    // All of it waits in the terminal's socket before its event loop runs again: one read.
    QVERIFY(WaitForPendingBytes(l.link.Winsock_Svr(), read.size()));
    QTRY_COMPARE(unit2->writes().size(), 1);
    QCOMPARE(l.link.Winsock_Svr().bytesAvailable(), qint64(0));
    QCOMPARE(arrivals.count(), 1);
    QCOMPARE(unit1->writes(), QList<QByteArray>{QByteArray::fromHex(FLASH.toLatin1())});
    QCOMPARE(unit2->writes(), QList<QByteArray>{QByteArray::fromHex(ALL_OFF.toLatin1())});
    QCOMPARE(l.link.line(1).waitingCount(), 2);
    QCOMPARE(writtenAtLog, 2);
    QCOMPARE(flushedAtLog, 2);
    QCOMPARE(flushedAtShow, 2);
    // The answer frees the line: the second goes out at once and is shown after its write.
    const int lines = int(l.lines.size());
    unit1->receive(ANSWER);
    QCOMPARE(unit1->writes(), (QList<QByteArray>{QByteArray::fromHex(FLASH.toLatin1()),
                                                 QByteArray::fromHex(SOUND1_FLASH.toLatin1())}));
    QCOMPARE(unit1->flushedWrites(), 2);
    QCOMPARE(l.linesFrom(lines), ForwardLines(1, SOUND1_FLASH).mid(1));
    QCOMPARE(l.rows.sendText(), SOUND1_FLASH);
}

void tst_ServerLink::newConnectionDropsAKeptPiece()
{
    LinkBench l;
    QVERIFY(l.runToAnnouncement());
    l.rows.Tmr_Com_Round_Timer();
    const QString toUnit2 = QStringLiteral("FA0102") + ALL_OFF;
    QSignalSpy firstPiece(&l.link.Winsock_Svr(), &QTcpSocket::readyRead);
    QVERIFY(firstPiece.isValid());
    l.peer->write(QByteArray::fromHex(toUnit2.left(12).toLatin1()));
    QVERIFY(l.peer->waitForBytesWritten(CONNECT_WAIT));
    QTRY_COMPARE(firstPiece.count(), 1);

    // The server goes away mid-frame; the new connection's frame stands on its own.
    QTcpSocket* again = l.serverDropsAndLinkReconnects();
    QVERIFY(again);
    // The rest of the old frame would complete it if it had been kept.
    QSignalSpy arrivals(&l.link.Winsock_Svr(), &QTcpSocket::readyRead);
    QVERIFY(arrivals.isValid());
    again->write(QByteArray::fromHex(toUnit2.mid(12).toLatin1()));
    QVERIFY(again->waitForBytesWritten(CONNECT_WAIT));
    QTRY_COMPARE(arrivals.count(), 1);
    again->write(Frame(1, FLASH));
    QVERIFY(again->waitForBytesWritten(CONNECT_WAIT));
    QTRY_COMPARE(l.ports.port(0)->writes().size(), 1);
    QCOMPARE(l.ports.port(0)->writes()[0], QByteArray::fromHex(FLASH.toLatin1()));
    QVERIFY(l.ports.port(1)->writes().isEmpty());
}

void tst_ServerLink::reportsWhatBecameOfTheCommand_data()
{
    // The unit's behaviour after the forwarded command, and the report the server receives.
    QTest::addColumn<int>("unit");
    QTest::addColumn<bool>("portClosed");          // the unit's row is in use, its port closed
    QTest::addColumn<QList<QByteArray>>("answer"); // what comes back, piece by piece
    QTest::addColumn<QByteArray>("report");
    QTest::addColumn<QStringList>("warnings"); // the link's, in the lasting log
    QTest::addColumn<QString>("settled");      // the command's one line at info, after "COMn "
    const QString noAnswer = QStringLiteral("unit 2 on COM2 did not confirm a command: no answer");
    const QString wrong = QStringLiteral("unit 2 on COM2 did not confirm a command: wrong answer");
    const QString command = QStringLiteral("command ") + ALL_OFF + QStringLiteral(": ");
    QTest::newRow("right answer") << 2 << false << QList<QByteArray>{ANSWER}
                                  << QByteArray::fromHex("FA01030200") << QStringList()
                                  << command + QStringLiteral("confirmed, answer 0110001A0001200E");
    QTest::newRow("no answer") << 2 << false << QList<QByteArray>{}
                               << QByteArray::fromHex("FA01030201") << QStringList{noAnswer}
                               << command + QStringLiteral("no answer");
    QTest::newRow("wrong crc") << 2 << false
                               << QList<QByteArray>{QByteArray::fromHex("0110001A0001200F")}
                               << QByteArray::fromHex("FA01030202") << QStringList{wrong}
                               << command + QStringLiteral("wrong answer 0110001A0001200F");
    QTest::newRow("wrong register")
        << 2 << false << QList<QByteArray>{QByteArray::fromHex("0110001B000171CE")}
        << QByteArray::fromHex("FA01030202") << QStringList{wrong}
        << command + QStringLiteral("wrong answer 0110001B000171CE");
    QTest::newRow("half an answer, then silence")
        << 2 << false << QList<QByteArray>{ANSWER.first(4)} << QByteArray::fromHex("FA01030202")
        << QStringList{wrong} << command + QStringLiteral("wrong answer 0110001A");
    QTest::newRow("answer in two pieces")
        << 1 << false << QList<QByteArray>{ANSWER.first(3), ANSWER.sliced(3)}
        << QByteArray::fromHex("FA01030100") << QStringList()
        << command + QStringLiteral("confirmed, answer 0110001A0001200E");
    // Not written: the serial ports' own warning says so.
    QTest::newRow("port closed") << 2 << true << QList<QByteArray>{}
                                 << QByteArray::fromHex("FA01030203") << QStringList()
                                 << command + QStringLiteral("not written, port closed");
    QTest::newRow("unused row") << 3 << false << QList<QByteArray>{}
                                << QByteArray::fromHex("FA01030303") << QStringList()
                                << command + QStringLiteral("not written, not in use");
}

void tst_ServerLink::reportsWhatBecameOfTheCommand()
{
    QFETCH(int, unit);
    QFETCH(bool, portClosed);
    QFETCH(QList<QByteArray>, answer);
    QFETCH(QByteArray, report);
    QFETCH(QStringList, warnings);
    QFETCH(QString, settled);

    LogCapture log("quillon.terminal.link");
    LinkBench l;
    // The names frame is not what this is about: it comes after the test.
    l.link.setNamesDelay(NAMES_LATER);
    QVERIFY(l.runToAnnouncement());
    l.rows.Tmr_Com_Round_Timer();
    if (portClosed)
        l.rows.closeRowPort(unit - 1);
    FakeSerialPort* port = l.ports.port(unit - 1);
    const bool writable = port->isOpen();
    const int before = int(l.lines.size());

    l.peer->write(Frame(unit, ALL_OFF));
    QTRY_COMPARE(l.linesFrom(before), ForwardLines(unit, ALL_OFF));
    // Only a command on the line is watched; one that went nowhere is reported at once.
    QCOMPARE(l.link.line(unit).watching(), writable);
    QCOMPARE(port->writes().size(), writable ? 1 : 0);
    for (const QByteArray& piece : answer)
        port->receive(piece);

    QTRY_VERIFY(l.peer->bytesAvailable() >= REPORT_BYTES);
    // The first command of the connection: number 0 before the report.
    QCOMPARE(l.peer->readAll().toHex().toUpper(),
             (QByteArray::fromHex("FA01050000") + report).toHex().toUpper());
    QVERIFY(!l.link.line(unit).watching());
    // The answer is shown as before, and nothing more is reported or logged in the pane: a
    // later command to another unit, left silent, is all that follows.
    QCOMPARE(l.rows.revData(), QString::fromLatin1(answer.join().toHex().toUpper()));
    const int barrier = unit == SILENT_UNIT ? 2 : SILENT_UNIT;
    QCOMPARE(l.bytesUntilTheReportOf(l.peer, barrier),
             LinkBench::reportOf(barrier, DeliveryOutcome::NoAnswer, 1));
    QCOMPARE(l.linesFrom(before), ForwardLines(unit, ALL_OFF) + ForwardLines(barrier, FLASH));
    const QString barrierUnit = QStringLiteral("unit %1 on COM%1 ").arg(barrier);
    QCOMPARE(log.at(QtWarningMsg),
             warnings +
                 QStringList{barrierUnit + QStringLiteral("did not confirm a command: no answer")});
    // Once, with its outcome and the bytes that decided it.
    QCOMPARE(log.at(QtInfoMsg).filter(QStringLiteral(" command ")),
             (QStringList{QStringLiteral("unit %1 on COM%1 ").arg(unit) + settled,
                          barrierUnit + QStringLiteral("command ") + FLASH +
                              QStringLiteral(": no answer")}));
}

void tst_ServerLink::unitFaultIsWarnedOnceAndItsEndNoted()
{
    LogCapture log("quillon.terminal.link");
    LinkBench l;
    QVERIFY(l.runToAnnouncement());
    l.rows.Tmr_Com_Round_Timer();
    FakeSerialPort* port = l.ports.port(1);
    // Two commands unanswered, then one confirmed.
    for (const bool answered : {false, false, true}) {
        l.peer->write(Frame(2, ALL_OFF));
        QTRY_VERIFY(l.link.line(2).watching());
        if (answered)
            port->receive(ANSWER);
        QTRY_VERIFY(l.peer->bytesAvailable() >= REPORT_BYTES);
        l.peer->read(REPORT_BYTES);
        QTRY_VERIFY(!l.link.line(2).watching());
    }
    QCOMPARE(log.at(QtWarningMsg),
             QStringList{QStringLiteral("unit 2 on COM2 did not confirm a command: no answer")});
    QCOMPARE(log.at(QtInfoMsg).filter(QStringLiteral("again")),
             QStringList{QStringLiteral("unit 2 on COM2 confirms commands again")});
}

void tst_ServerLink::answersAreMatchedToTheirOwnCommands_data()
{
    // Commands to unit 2 in one read, and what its port receives: pieces after waits in
    // milliseconds, a negative wait meaning before the commands are sent. Then the reports.
    QTest::addColumn<int>("commands");
    QTest::addColumn<QList<int>>("waits");
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<QByteArray>("reports");
    const QByteArray head = QByteArray::fromHex("FA0105");
    const auto report = [&head](int sequence, int outcome) {
        return head + char(0) + char(sequence) + QByteArray::fromHex("FA010302") + char(outcome);
    };
    QTest::newRow("only the first of two acknowledged")
        << 2 << QList<int>{20} << QList<QByteArray>{ANSWER} << report(0, 0) + report(1, 1);
    QTest::newRow("7 bytes, then the last one 50 ms later")
        << 1 << QList<int>{10, 50} << QList<QByteArray>{ANSWER.first(7), ANSWER.sliced(7)}
        << report(0, 0);
    QTest::newRow("a lone stray byte 300 ms before the command")
        << 1 << QList<int>{-300, 20} << QList<QByteArray>{ANSWER.last(1), ANSWER} << report(0, 0);
    QTest::newRow("five in one read, each acknowledged 20 ms later")
        << 5 << QList<int>{20, 20, 20, 20, 20}
        << QList<QByteArray>{ANSWER, ANSWER, ANSWER, ANSWER, ANSWER}
        << report(0, 0) + report(1, 0) + report(2, 0) + report(3, 0) + report(4, 0);
}

void tst_ServerLink::answersAreMatchedToTheirOwnCommands()
{
    QFETCH(int, commands);
    QFETCH(QList<int>, waits);
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(QByteArray, reports);
    LinkBench l;
    QVERIFY(l.runToAnnouncement());
    l.rows.Tmr_Com_Round_Timer();
    FakeSerialPort* port = l.ports.port(1);
    QVERIFY(port->isOpen());
    qsizetype next = 0;
    for (; next < waits.size() && waits[next] < 0; ++next) {
        port->receive(pieces[next]);
        QTest::qWait(-waits[next]);
    }
    QByteArray burst;
    for (int k = 0; k < commands; ++k)
        burst += Frame(2, k == 0 ? SOUND1_FLASH : ALL_OFF);
    l.peer->write(burst);
    QTRY_COMPARE(l.link.line(2).waitingCount(), commands);
    for (; next < waits.size(); ++next) {
        QTest::qWait(waits[next]);
        port->receive(pieces[next]);
    }
    QTRY_COMPARE(l.peer->bytesAvailable(), qint64(reports.size()));
    QCOMPARE(l.peer->readAll().toHex().toUpper(), reports.toHex().toUpper());
    // A whole answer to the next command is judged on its own: no byte was left over.
    l.peer->write(Frame(2, FLASH));
    QTRY_VERIFY(l.link.line(2).watching());
    port->receive(ANSWER);
    QTRY_COMPARE(l.peer->bytesAvailable(), qint64(REPORT_BYTES));
    const QByteArray last =
        QByteArray::fromHex("FA010500") + char(commands) + QByteArray::fromHex("FA01030200");
    QCOMPARE(l.peer->readAll().toHex().toUpper(), last.toHex().toUpper());
}

namespace {
// A command the server sends, at a time in milliseconds from the first.
struct Sent
{
    int at = 0;
    int unit = 0;
};
// A unit acknowledges the write of this index to its port, as it comes.
struct Acknowledged
{
    int unit = 0;
    int write = 0;
};
} // namespace
Q_DECLARE_METATYPE(QList<Sent>)
Q_DECLARE_METATYPE(QList<Acknowledged>)

void tst_ServerLink::oneCommandPerUnitOnTheLine_data()
{
    QTest::addColumn<QList<Sent>>("sent");
    QTest::addColumn<QList<Acknowledged>>("acknowledged");
    QTest::addColumn<QByteArray>("reports"); // in the order they come
    const auto report = [](int sequence, int unit, DeliveryOutcome outcome) {
        return DeliveryReport::MakeSequencedFrame(unit, outcome, quint16(sequence));
    };
    // The unit's answer is the same for every mode: only the line's order tells them apart.
    QTest::newRow("50 ms apart, the unit acknowledges only the second")
        << QList<Sent>{{0, 2}, {50, 2}} << QList<Acknowledged>{{2, 1}}
        << report(0, 2, DeliveryOutcome::NoAnswer) + report(1, 2, DeliveryOutcome::Confirmed);
    QTest::newRow("50 ms apart, both acknowledged")
        << QList<Sent>{{0, 2}, {50, 2}} << QList<Acknowledged>{{2, 0}, {2, 1}}
        << report(0, 2, DeliveryOutcome::Confirmed) + report(1, 2, DeliveryOutcome::Confirmed);
    QTest::newRow("a command to another unit does not wait")
        << QList<Sent>{{0, 2}, {50, 1}} << QList<Acknowledged>{{1, 0}}
        << report(1, 1, DeliveryOutcome::Confirmed) + report(0, 2, DeliveryOutcome::NoAnswer);
}

void tst_ServerLink::oneCommandPerUnitOnTheLine()
{
    QFETCH(QList<Sent>, sent);
    QFETCH(QList<Acknowledged>, acknowledged);
    QFETCH(QByteArray, reports);
    LinkBench l;
    // The names frame is not what this is about: it comes after the test.
    l.link.setNamesDelay(NAMES_LATER);
    QVERIFY(l.runToAnnouncement());
    l.rows.Tmr_Com_Round_Timer();
    // The units: each write is seen as it comes, and those acknowledged get the answer then.
    std::array<qsizetype, 2> seen{};
    QTimer units;
    units.setInterval(1);
    connect(&units, &QTimer::timeout, this, [&] {
        for (int unit = 1; unit <= 2; ++unit) {
            FakeSerialPort* port = l.ports.port(unit - 1);
            for (; seen[size_t(unit - 1)] < port->writes().size(); ++seen[size_t(unit - 1)]) {
                const int write = int(seen[size_t(unit - 1)]);
                for (const Acknowledged& a : std::as_const(acknowledged))
                    if (a.unit == unit && a.write == write)
                        port->receive(ANSWER);
            }
        }
    });
    units.start();
    QElapsedTimer clock;
    clock.start();
    for (const Sent& s : std::as_const(sent)) {
        const qint64 left = s.at - clock.elapsed();
        if (left > 0)
            QTest::qWait(int(left));
        l.peer->write(Frame(s.unit, s.unit == 2 && s.at == 0 ? SOUND1_FLASH : ALL_OFF));
        QVERIFY(l.peer->waitForBytesWritten(CONNECT_WAIT));
    }
    QByteArray got;
    QTRY_VERIFY_WITH_TIMEOUT((got += l.peer->readAll()).size() >= reports.size(), CONNECT_WAIT);
    QCOMPARE(got.toHex().toUpper(), reports.toHex().toUpper());
    // No second verdict: a later command, left silent, is reported next.
    QCOMPARE(l.bytesUntilTheReportOf(l.peer, SILENT_UNIT),
             LinkBench::reportOf(SILENT_UNIT, DeliveryOutcome::NoAnswer, quint16(sent.size())));
}

void tst_ServerLink::noReportOnceTheConnectionIsGone()
{
    LinkBench l;
    QVERIFY(l.runToAnnouncement());
    l.rows.Tmr_Com_Round_Timer();
    l.peer->write(Frame(2, ALL_OFF));
    QTRY_COMPARE(l.ports.port(1)->writes().size(), 1);
    QVERIFY(l.link.line(2).watching());

    // The server goes away before the unit answers; the new connection hears nothing of it.
    l.link.setNamesDelay(NAMES_LATER);
    l.peer->disconnectFromHost();
    QTRY_VERIFY(l.link.Tmr_Net_Connect().isActive());
    l.link.Tmr_Net_Connect_Timer();
    l.link.Tmr_Net_Connect_Timer();
    QVERIFY(!l.link.line(2).watching());
    QVERIFY(l.server.waitForNewConnection(CONNECT_WAIT));
    QTcpSocket* again = l.server.nextPendingConnection();
    QTRY_COMPARE(l.link.Winsock_Svr().state(), QAbstractSocket::ConnectedState);
    l.ports.port(1)->receive(ANSWER);
    QCOMPARE(l.rows.revData(), QString::fromLatin1(ANSWER.toHex().toUpper()));
    QCOMPARE(l.bytesUntilTheReportOf(again, 2),
             LinkBench::reportOf(2, DeliveryOutcome::NoAnswer, 0));

    // Switched off while a watch runs: nothing is sent, and the watch is over.
    again->write(Frame(1, FLASH));
    QTRY_COMPARE(l.ports.port(0)->writes().size(), 1);
    QVERIFY(l.link.line(1).watching());
    l.link.Cmd_NIC_Connect_Click();
    QVERIFY(!l.link.line(1).watching());
    QTRY_COMPARE(again->state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(again->bytesAvailable(), 0);
}

void tst_ServerLink::commandsEndingTogetherHaveALineEach_data()
{
    // Three commands to unit 2 in one read; the unit sends the first 3 bytes of its answer, then
    // the line ends for all of them. The info lines that follow, after "unit 2 on COM2 command ".
    QTest::addColumn<bool>("switchOff"); // else the unit's device goes away
    QTest::addColumn<QStringList>("ends");
    QTest::newRow("device lost: the one on the line ends with its bytes, the others unwritten")
        << false
        << QStringList{SOUND1_FLASH + QStringLiteral(": wrong answer 011000"),
                       FLASH + QStringLiteral(": not written, port closed"),
                       ALL_OFF + QStringLiteral(": not written, port closed")};
    QTest::newRow("switched off: no verdict for the one on the line, the others unwritten")
        << true
        << QStringList{SOUND1_FLASH +
                           QStringLiteral(": no verdict, connection ended, answer so far 011000"),
                       FLASH + QStringLiteral(": not written, connection ended"),
                       ALL_OFF + QStringLiteral(": not written, connection ended")};
}

void tst_ServerLink::commandsEndingTogetherHaveALineEach()
{
    QFETCH(bool, switchOff);
    QFETCH(QStringList, ends);
    LogCapture log("quillon.terminal.link");
    LinkBench l;
    QVERIFY(l.runToAnnouncement());
    l.rows.Tmr_Com_Round_Timer();
    FakeSerialPort* port = l.ports.port(1);
    l.peer->write(Frame(2, SOUND1_FLASH) + Frame(2, FLASH) + Frame(2, ALL_OFF));
    QTRY_COMPARE(l.link.line(2).waitingCount(), 3);
    port->receive(ANSWER.first(3));
    QTRY_COMPARE(l.rows.revData(), QStringLiteral("011000"));
    if (switchOff)
        l.link.Cmd_NIC_Connect_Click();
    else
        port->loseDevice();
    QTRY_COMPARE(l.link.line(2).waitingCount(), 0);
    QStringList expected;
    for (const QString& end : std::as_const(ends))
        expected << QStringLiteral("unit 2 on COM2 command ") + end;
    // Nothing more comes of them later either: their waits are over by the end of the answer
    // window, with the link switched off or the unit gone, nothing else to wait for.
    QTest::qWait(AFTER_WAIT);
    QCOMPARE(log.at(QtInfoMsg).filter(QStringLiteral(" command ")), expected);
}

void tst_ServerLink::silentUnitUnderLoadGivesEachCommandOneEnd()
{
    // More commands to a silent unit than its line holds, each with a serial frame of its own:
    // each ends once, with one report and one line, however the line's waits fall.
    LogCapture log("quillon.terminal.link");
    LinkBench l;
    // The names frame is not what this is about: it comes after the test.
    l.link.setNamesDelay(NAMES_LATER);
    QVERIFY(l.runToAnnouncement());
    l.rows.Tmr_Com_Round_Timer();
    constexpr int COMMANDS = 1 + UnitLine::QUEUE_LIMIT + 2;
    QStringList payloads;
    QByteArray burst;
    for (int k = 0; k < COMMANDS; ++k) {
        payloads << QStringLiteral("0110001A000100%1").arg(k, 4, 16, QLatin1Char('0')).toUpper();
        burst += Frame(2, payloads.last());
    }
    l.peer->write(burst);
    QByteArray reports;
    QTRY_VERIFY_WITH_TIMEOUT((reports += l.peer->readAll()).size() >= COMMANDS * REPORT_BYTES,
                             FLOOD_WAIT);
    QCOMPARE(reports.size(), qsizetype(COMMANDS * REPORT_BYTES));
    QCOMPARE(l.link.line(2).waitingCount(), 0);
    // No second end for any: a later command to another unit, left silent, is reported next.
    QCOMPARE(l.bytesUntilTheReportOf(l.peer, SILENT_UNIT),
             LinkBench::reportOf(SILENT_UNIT, DeliveryOutcome::NoAnswer, quint16(COMMANDS)));

    const QStringList lines = log.at(QtInfoMsg).filter(QStringLiteral("unit 2 on COM2 command "));
    QCOMPARE(lines.size(), COMMANDS);
    QMap<QString, int> outcomes;
    for (int k = 0; k < COMMANDS; ++k) {
        const QString head =
            QStringLiteral("unit 2 on COM2 command ") + payloads[k] + QStringLiteral(": ");
        const QStringList own = lines.filter(head);
        QVERIFY2(own.size() == 1, qPrintable(payloads[k]));
        const QString outcome = own.first().mid(head.size());
        // The first is on the line at once; the last two find the queue full.
        if (k == 0)
            QCOMPARE(outcome, QStringLiteral("no answer"));
        else if (k > UnitLine::QUEUE_LIMIT)
            QCOMPARE(outcome, QStringLiteral("not written, line busy, queue full"));
        ++outcomes[outcome];
    }
    // The others went out in turn or waited too long for the line.
    QCOMPARE(outcomes.size(), 3);
    QVERIFY(outcomes.value(QStringLiteral("not written, line busy too long")) > 0);
}

void tst_ServerLink::everyUnitOfOneReadReportedOnceInOrder_data()
{
    QTest::addColumn<QList<int>>("answering"); // the units that answer their command at once
    QTest::newRow("all eight silent") << QList<int>{};
    QTest::newRow("two answer, six silent") << QList<int>{2, 5};
    QTest::newRow("all answer") << QList<int>{1, 2, 3, 4, 5, 6, 7, 8};
}

void tst_ServerLink::everyUnitOfOneReadReportedOnceInOrder()
{
    // A command to every unit in one read, as the server's 全部 sends it: the answered ones
    // reported at once, the silent ones once their wait is over, not before, all in the order
    // they were sent and each once.
    QFETCH(QList<int>, answering);
    LinkBench l{0, 1, 2, 3, 4, 5, 6, 7};
    l.link.setNamesDelay(NAMES_LATER);
    QVERIFY(l.runToAnnouncement());
    l.rows.Tmr_Com_Round_Timer();
    QByteArray burst;
    for (int unit = 1; unit <= 8; ++unit)
        burst += Frame(unit, FLASH);
    QElapsedTimer sinceWrite;
    l.peer->write(burst);
    l.peer->flush();
    sinceWrite.start();
    for (int unit = 1; unit <= 8; ++unit)
        QTRY_COMPARE(l.ports.port(unit - 1)->writes().size(), 1);
    for (const int unit : std::as_const(answering))
        l.ports.port(unit - 1)->receive(ANSWER);
    QByteArray reports;
    QList<qint64> at; // milliseconds since the write, as each report is read
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const QByteArray more = l.peer->readAll();
            for (qsizetype k = 0; k < more.size() / REPORT_BYTES; ++k)
                at << sinceWrite.elapsed();
            reports += more;
            return reports.size() >= 8 * REPORT_BYTES;
        }(),
        CONNECT_WAIT);
    QTest::qWait(AFTER_WAIT);
    reports += l.peer->readAll();
    QCOMPARE(reports.size(), qsizetype(8 * REPORT_BYTES));
    QList<int> order;
    for (int k = 0; k < 8; ++k) {
        const QByteArray report = reports.mid(k * REPORT_BYTES, REPORT_BYTES);
        const quint16 sequence = quint16(quint8(report[3]) << 8 | quint8(report[4]));
        const int unit = quint8(report[8]);
        const auto outcome = DeliveryOutcome(quint8(report[9]));
        QCOMPARE(int(sequence), unit - 1);
        const bool answers = answering.contains(unit);
        QCOMPARE(outcome, answers ? DeliveryOutcome::Confirmed : DeliveryOutcome::NoAnswer);
        if (!answers)
            QVERIFY2(at[k] >= DeliveryReport::REPLY_WAIT, qPrintable(QString::number(at[k])));
        order << unit;
    }
    // Answered first, then the silent ones in the order sent.
    QList<int> expected = answering;
    for (int unit = 1; unit <= 8; ++unit)
        if (!answering.contains(unit))
            expected << unit;
    QCOMPARE(order, expected);
}

void tst_ServerLink::withoutAPaneTheLastingLogIsTheSame_data()
{
    QTest::addColumn<bool>("debug"); // the link's debug lines on in the lasting log
    QTest::newRow("info and warnings") << false;
    QTest::newRow("debug too") << true;
}

void tst_ServerLink::withoutAPaneTheLastingLogIsTheSame()
{
    // The same commands with a view of the pane and without one (headless): an answered one,
    // one that waits behind it, a silent unit's and one for a unit not in use. The lasting log
    // gets the same lines, in the same order; without a view the pane and the send field get
    // nothing.
    QFETCH(bool, debug);
    if (debug)
        QLoggingCategory::setFilterRules(QStringLiteral("quillon.terminal.link.debug=true"));
    const auto rules = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
    QList<QStringList> logged;
    for (const bool shown : {true, false}) {
        LogCapture log("quillon.terminal.link");
        LinkBench l{0, 1};
        l.link.setNamesDelay(NAMES_LATER);
        l.link.setPaneShown(shown);
        QVERIFY(l.runToAnnouncement());
        l.rows.Tmr_Com_Round_Timer();
        constexpr std::array<QtMsgType, 3> TYPES{QtDebugMsg, QtInfoMsg, QtWarningMsg};
        std::array<qsizetype, 3> before{};
        for (size_t k = 0; k < TYPES.size(); ++k)
            before[k] = log.at(TYPES[k]).size();
        const qsizetype paneBefore = l.lines.size();
        const QString sendBefore = l.rows.sendText();
        l.peer->write(Frame(1, SOUND1_FLASH) + Frame(1, FLASH) + Frame(2, ALL_OFF) +
                      Frame(3, FLASH));
        QTRY_COMPARE(l.ports.port(0)->writes().size(), 1);
        l.ports.port(0)->receive(ANSWER);
        QTRY_COMPARE(l.ports.port(0)->writes().size(), 2);
        l.ports.port(0)->receive(ANSWER);
        QByteArray reports;
        QTRY_VERIFY_WITH_TIMEOUT((reports += l.peer->readAll()).size() >= 4 * REPORT_BYTES,
                                 CONNECT_WAIT);
        QCOMPARE(l.ports.port(1)->writes().size(), 1);
        QStringList lines;
        for (size_t k = 0; k < TYPES.size(); ++k)
            lines << QStringLiteral("level %1:").arg(k) << log.at(TYPES[k]).mid(before[k]);
        QVERIFY(lines.size() > 3);
        logged << lines;
        if (shown) {
            QVERIFY(l.lines.size() > paneBefore);
            QCOMPARE(l.rows.sendText(), FLASH);
        } else {
            QCOMPARE(l.lines.size(), paneBefore);
            QCOMPARE(l.rows.sendText(), sendBefore);
        }
    }
    QCOMPARE(logged.at(1), logged.at(0));
    if (debug)
        QVERIFY(!logged.at(0).filter(QStringLiteral("转发数据")).isEmpty());
}

void tst_ServerLink::testModeCommandsAreNotReported()
{
    // Test mode on unit 1 first, then the link switched on beside it: the test panel's
    // commands reach the unit and its answer is shown, but the server is told nothing.
    LinkBench l;
    SerialTestMode test(l.rows);
    test.Opt_Com_Sel_Click(0);
    QVERIFY(test.isActive());
    QVERIFY(l.ports.port(0)->isOpen());
    // The names frame is not what this is about: it comes after the test.
    l.link.setNamesDelay(NAMES_LATER);
    QVERIFY(l.runToAnnouncement());
    test.Com_Sg_Send_Click(5);
    QCOMPARE(l.ports.port(0)->writes().size(), 1);
    QVERIFY(!l.link.line(1).watching());
    l.ports.port(0)->receive(ANSWER);
    QVERIFY(l.rows.revData().endsWith(QString::fromLatin1(ANSWER.toHex().toUpper())));
    // A command of the server's own, to a unit not in use, is the first one reported.
    QCOMPARE(l.bytesUntilTheReportOf(l.peer, UNUSED_UNIT),
             LinkBench::reportOf(UNUSED_UNIT, DeliveryOutcome::NotWritten, 0));
}

void tst_ServerLink::healthWaitsForAQuietRoundThenFollowsChanges()
{
    LinkBench l({0, 1, 3});
    l.ports.setOpenResult(2, SerialPort::OpenError::AlreadyOpen);
    l.ports.setOpenResult(4, SerialPort::OpenError::InvalidPort);
    QVERIFY(l.runToAnnouncement());
    const auto arrived = [&l](int bytes) {
        QByteArray got;
        (void)QTest::qWaitFor([&] { return (got += l.peer->readAll()).size() >= bytes; },
                              CONNECT_WAIT);
        return got.toHex().toUpper();
    };

    // A round right after the announcement, as after a reconnection: no frame yet, and no
    // change is sent before all states have gone out once.
    l.rows.Tmr_Com_Round_Timer();
    l.ports.port(0)->loseDevice();
    QCOMPARE(l.bytesUntilTheReportOf(l.peer, UNUSED_UNIT),
             LinkBench::reportOf(UNUSED_UNIT, DeliveryOutcome::NotWritten, 0));

    // The first round after the quiet while: every unit in use once, unit 1 still lost. The
    // reporter counts the while on a clock of its own, with no event at its end.
    // The names go out a quiet while after the announcement too, before any health frame.
    QTest::qWait(HealthReporter::QUIET_AFTER_ANNOUNCE);
    const QByteArray names = NameFrame::Make(l.link.names()).toHex().toUpper();
    QCOMPARE(arrived(int(names.size() / 2)), names);
    l.ports.setOpenResult(1, SerialPort::OpenError::InvalidPort);
    l.rows.Tmr_Com_Round_Timer();
    QCOMPARE(arrived(3 * LinkFrame::HEALTH_BYTES), QByteArray("FA01040101FA01040202FA01040403"));
    QCOMPARE(l.bytesUntilTheReportOf(l.peer, UNUSED_UNIT),
             LinkBench::reportOf(UNUSED_UNIT, DeliveryOutcome::NotWritten, 1));

    // From now on each change as it comes, and a round that changes nothing sends nothing.
    l.ports.setOpenResult(1, SerialPort::OpenError::None);
    l.rows.Tmr_Com_Round_Timer();
    QCOMPARE(arrived(LinkFrame::HEALTH_BYTES), QByteArray("FA01040100"));
    l.rows.Tmr_Com_Round_Timer();
    QCOMPARE(l.bytesUntilTheReportOf(l.peer, UNUSED_UNIT),
             LinkBench::reportOf(UNUSED_UNIT, DeliveryOutcome::NotWritten, 2));
    l.ports.port(0)->loseDevice();
    QCOMPARE(arrived(LinkFrame::HEALTH_BYTES), QByteArray("FA01040101"));

    // Switched off: the ports close and nothing more is said.
    l.link.Cmd_NIC_Connect_Click();
    QVERIFY(!l.link.health().health(1));
}

void tst_ServerLink::reportsKeepTheirOrderWhenTheSocketIsFull()
{
    LinkBench l;
    // Small kernel buffers, so that the reports soon wait in the socket's own buffer. The
    // accepted connection takes its receive buffer from the listener.
    const int small = 4096;
    QCOMPARE(
        ::setsockopt(int(l.server.socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &small, sizeof small),
        0);
    QVERIFY(l.runToAnnouncement());
    QTcpSocket& socket = l.link.Winsock_Svr();
    socket.setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, small);
    // The server's end is read by hand below; its socket takes a byte at most, which came first.
    l.peer->setReadBufferSize(1);
    const int peerFd = int(l.peer->socketDescriptor());
    const auto takeWaiting = [&l, peerFd](QByteArray* into) {
        into->append(l.peer->readAll());
        char buffer[65536];
        for (ssize_t n; (n = ::recv(peerFd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
            into->append(buffer, n);
    };
    QByteArray expected;
    quint32 seed = 7;
    // Each report from the event handler at once, no event loop between them.
    const auto report = [&](int count) {
        for (int k = 0; k < count; ++k) {
            seed = seed * 1103515245u + 12345u;
            const int unit = 1 + int((seed >> 16) % 8);
            const auto outcome = DeliveryOutcome((seed >> 8) % 4);
            const auto sequence = quint16(seed >> 20);
            l.link.netReportSend(unit, outcome, sequence);
            expected += DeliveryReport::MakeSequencedFrame(unit, outcome, sequence);
        }
    };

    // Alone, a report is on the wire before the handler returns.
    report(1);
    QCOMPARE(socket.bytesToWrite(), 0);
    QByteArray got;
    QTRY_VERIFY((takeWaiting(&got), got.size() == expected.size()));
    QVERIFY(got == expected);

    // The kernel full: the rest waits in the socket.
    report(3000);
    QVERIFY(socket.bytesToWrite() > 0);
    // The server takes what reached it; the kernel has room, yet the next reports must wait
    // behind those the socket still holds.
    takeWaiting(&got);
    report(200);
    QTRY_VERIFY_WITH_TIMEOUT((takeWaiting(&got), got.size() >= expected.size()), FLOOD_WAIT);
    QCOMPARE(got.size(), expected.size());
    QVERIFY(got == expected);
    QCOMPARE(socket.bytesToWrite(), 0);
}

void tst_ServerLink::floodIsReadInBoundedSteps()
{
    const QuietInfo quiet;
    LinkBench l;
    QVERIFY(l.runToAnnouncement());
    l.rows.Tmr_Com_Round_Timer();
    constexpr int FRAMES = 5000; // 60 000 bytes: one read would take them all at once
    QByteArray flood;
    for (int k = 0; k < FRAMES; ++k)
        flood += Frame(1, FLASH);
    // Each frame read shows its received line.
    qsizetype framesRead = 0;
    connect(&l.link, &ServerLink::logLine, this, [&framesRead](const QString& line) {
        if (line.startsWith(QStringLiteral("→收到【")))
            ++framesRead;
    });
    // Other events run between the steps: a zero timer sees the count grow in small steps.
    qsizetype largestStep = 0;
    qsizetype seen = 0;
    QTimer observer;
    observer.setInterval(0);
    connect(&observer, &QTimer::timeout, this, [&] {
        largestStep = qMax(largestStep, framesRead - seen);
        seen = framesRead;
    });
    observer.start();
    l.peer->write(flood);
    QTRY_COMPARE_WITH_TIMEOUT(framesRead, qsizetype(FRAMES), FLOOD_WAIT);
    observer.stop();
    // The silent unit's line holds one command at a time: the first is on it, and those that
    // found the queue full were reported unwritten rather than written on top of it.
    QCOMPARE(l.ports.port(0)->writes(), QList<QByteArray>{QByteArray::fromHex(FLASH.toLatin1())});
    QCOMPARE(l.link.line(1).waitingCount(), 1 + UnitLine::QUEUE_LIMIT);
    const qsizetype framesPerRead = LinkFrame::READ_CHUNK_BYTES / FRAME_BYTES + 1;
    // A socket notice and a continuation may both come between two timer events.
    QVERIFY2(largestStep <= 2 * framesPerRead, qPrintable(QString::number(largestStep)));
    QVERIFY(largestStep > 0);
}

void tst_ServerLink::floodDoesNotPileUp()
{
    // A server in another process that sends 10 MB of frames as fast as the kernel takes them
    // and then keeps the connection, so that nothing but the terminal decides how much of it
    // waits in the terminal.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString floodPath = dir.filePath(QStringLiteral("flood.bin"));
    {
        QFile file(floodPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QByteArray piece;
        // Unit 3 is not in use: every frame is parsed and logged, nothing is kept by a fake port.
        for (int k = 0; k < 1024; ++k)
            piece += Frame(3, ALL_OFF);
        for (qint64 written = 0; written < FLOOD_BYTES; written += piece.size())
            file.write(piece);
    }
    const qint64 frames = QFileInfo(floodPath).size() / FRAME_BYTES;
    const quint16 port = ClosedPort();
    QProcess sender;
    sender.start(QStringLiteral("socat"),
                 {QStringLiteral("-u"),
                  QStringLiteral("OPEN:") + floodPath + QStringLiteral(",ignoreeof"),
                  QStringLiteral("TCP-LISTEN:%1,bind=127.0.0.1,reuseaddr").arg(port)});
    if (!sender.waitForStarted(CONNECT_WAIT))
        QSKIP("socat could not be started");

    const QuietInfo quiet;
    LinkBench l;
    l.keepLines = false;
    l.link.setServerPort(QString::number(port));
    qint64 forwarded = 0;
    // Each forwarded command is logged once as received.
    const QString received = QStringLiteral("→收到【");
    connect(&l.link, &ServerLink::logLine, this, [&forwarded, &received](const QString& line) {
        if (line.startsWith(received))
            ++forwarded;
    });
    const qint64 start = ResidentBytes();
    QVERIFY(start > 0);
    qint64 peak = start;
    QTimer sampler;
    sampler.setInterval(10);
    connect(&sampler, &QTimer::timeout, this, [&peak] { peak = qMax(peak, ResidentBytes()); });
    sampler.start();
    l.link.Cmd_NIC_Connect_Click();
    // The sequence goes round until the sender listens and the connection stands.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            if (l.link.Winsock_Svr().state() == QAbstractSocket::UnconnectedState)
                l.link.Tmr_Net_Connect_Timer();
            return forwarded > 0;
        }(),
        CONNECT_WAIT);
    QTRY_COMPARE_WITH_TIMEOUT(forwarded, frames, FLOOD_WAIT);
    sampler.stop();
    peak = qMax(peak, ResidentBytes());
    if (ADDRESS_SANITIZER)
        qInfo("resident size not checked: AddressSanitizer keeps freed memory in quarantine");
    else
        QVERIFY2(peak - start < RSS_GROWTH_LIMIT,
                 qPrintable(QStringLiteral("grew by %1 bytes").arg(peak - start)));
    // The sender reads none of the reports: they stop short of piling up in the socket. The
    // announcement and the names frame are never dropped: they may stand behind a full backlog.
    QVERIFY2(l.link.Winsock_Svr().bytesToWrite() <= ServerLink::REPORT_BACKLOG +
                                                        LinkFrame::ANNOUNCE_BYTES +
                                                        NameFrame::Make(l.link.names()).size(),
             qPrintable(QString::number(l.link.Winsock_Svr().bytesToWrite())));
    sender.kill();
    sender.waitForFinished(CONNECT_WAIT);
}

QTEST_GUILESS_MAIN(tst_ServerLink)
#include "tst_serverlink.moc"
