#include "regionaldatetime.h"
#include "terminal/terminalengine.h"
#include "terminal/terminaltexts.h"

#include <QDateTime>
#include <QTest>

using namespace TerminalTexts;

// Each line the terminal's texts give, as its builder produces it, against the text written out.
class tst_TerminalTexts : public QObject
{
    Q_OBJECT
private slots:
    void lines_data();
    void lines();
    void commandDetails_data();
    void commandDetails();
    void linkDetails_data();
    void linkDetails();
    void messagesAndReports_data();
    void messagesAndReports();
    void startLineFramesTheRegionalTime();

private:
    static void columns()
    {
        QTest::addColumn<QString>("produced");
        QTest::addColumn<QString>("expected");
    }
    static void row(const char* name, const QString& produced, const QString& expected)
    {
        QTest::newRow(name) << produced << expected;
    }
    static void compare()
    {
        QFETCH(QString, produced);
        QFETCH(QString, expected);
        QCOMPARE(produced, expected);
    }
};

void tst_TerminalTexts::lines_data()
{
    columns();
    row("address refusal", FORMAT_ERROR,
        QStringLiteral("Ip 地址格式错误\r\n正确的格式应该为: 255.255.255.255"));
}

void tst_TerminalTexts::lines()
{
    compare();
}

// The lines written per command, the lasting log's record among them.
void tst_TerminalTexts::commandDetails_data()
{
    columns();
    const QString f = QStringLiteral("0110001A000101CE18");
    const QString a = QStringLiteral("0110001A0001200E");
    row("settled confirmed",
        CommandSettledDetail(2, QStringLiteral("2"), f, DeliveryOutcome::Confirmed, a),
        QStringLiteral("unit 2 on COM2 command 0110001A000101CE18: confirmed, answer "
                       "0110001A0001200E"));
    row("settled confirmed, no answer text",
        CommandSettledDetail(2, QStringLiteral("2"), f, DeliveryOutcome::Confirmed, QString()),
        QStringLiteral("unit 2 on COM2 command 0110001A000101CE18: confirmed"));
    row("settled wrong answer",
        CommandSettledDetail(8, QStringLiteral("16"), f, DeliveryOutcome::WrongAnswer,
                             QStringLiteral("0183")),
        QStringLiteral("unit 8 on COM16 command 0110001A000101CE18: wrong answer 0183"));
    row("settled no answer",
        CommandSettledDetail(1, QStringLiteral("1"), f, DeliveryOutcome::NoAnswer, QString()),
        QStringLiteral("unit 1 on COM1 command 0110001A000101CE18: no answer"));
    row("not written, port closed",
        CommandNotWrittenDetail(2, QStringLiteral("2"), f, Unwritten::PortClosed),
        QStringLiteral("unit 2 on COM2 command 0110001A000101CE18: not written, port closed"));
    row("not written, not in use",
        CommandNotWrittenDetail(2, QStringLiteral("2"), f, Unwritten::NotInUse),
        QStringLiteral("unit 2 on COM2 command 0110001A000101CE18: not written, not in use"));
    row("not written, queue full",
        CommandNotWrittenDetail(2, QStringLiteral("2"), f, Unwritten::QueueFull),
        QStringLiteral(
            "unit 2 on COM2 command 0110001A000101CE18: not written, line busy, queue full"));
    row("not written, waited",
        CommandNotWrittenDetail(2, QStringLiteral("2"), f, Unwritten::WaitedTooLong),
        QStringLiteral(
            "unit 2 on COM2 command 0110001A000101CE18: not written, line busy too long"));
    row("not written, connection ended",
        CommandNotWrittenDetail(2, QStringLiteral("2"), f, Unwritten::ConnectionEnded),
        QStringLiteral("unit 2 on COM2 command 0110001A000101CE18: not written, connection ended"));
    row("dropped", CommandDroppedDetail(3, QStringLiteral("3"), f, QString()),
        QStringLiteral("unit 3 on COM3 command 0110001A000101CE18: no verdict, connection ended"));
    row("dropped with answer so far", CommandDroppedDetail(3, QStringLiteral("3"), f, a),
        QStringLiteral("unit 3 on COM3 command 0110001A000101CE18: no verdict, connection "
                       "ended, answer so far 0110001A0001200E"));
    row("no such unit", CommandForNoUnitDetail(QStringLiteral("FA090110001A000101CE18")),
        QStringLiteral("command FA090110001A000101CE18: not written, no such unit"));
    const QString r = QStringLiteral("FA01030200");
    row("report confirmed", ReportSentDetail(r, 2, DeliveryOutcome::Confirmed),
        QStringLiteral("report FA01030200 sent: unit 2 confirmed"));
    row("report no answer", ReportSentDetail(r, 2, DeliveryOutcome::NoAnswer),
        QStringLiteral("report FA01030200 sent: unit 2 no answer"));
    row("report wrong answer", ReportSentDetail(r, 2, DeliveryOutcome::WrongAnswer),
        QStringLiteral("report FA01030200 sent: unit 2 wrong answer"));
    row("report not written", ReportSentDetail(r, 2, DeliveryOutcome::NotWritten),
        QStringLiteral("report FA01030200 sent: unit 2 not written, port closed"));
    row("report not written, busy", ReportSentDetail(r, 2, DeliveryOutcome::NotWritten, true),
        QStringLiteral("report FA01030200 sent: unit 2 not written, line busy"));
    row("report not sent", ReportNotSentDetail(r),
        QStringLiteral("report FA01030200 not sent, no connection"));
    row("line busy", LineBusyDetail(2, QStringLiteral("2"), f),
        QStringLiteral("unit 2 on COM2 line busy: 0110001A000101CE18 not written, nor what finds "
                       "it busy after it"));
    row("line free", LineBusyEndedDetail(2, QStringLiteral("2"), 17),
        QStringLiteral(
            "unit 2 on COM2 line free again: 17 commands were not written while it was busy"));
    row("confirms again", UnitConfirmsAgainDetail(4, QStringLiteral("5")),
        QStringLiteral("unit 4 on COM5 confirms commands again"));
    row("not confirming, no answer", UnitNotConfirmingDetail(4, QStringLiteral("5"), true),
        QStringLiteral("unit 4 on COM5 did not confirm a command: no answer"));
    row("not confirming, wrong", UnitNotConfirmingDetail(4, QStringLiteral("5"), false),
        QStringLiteral("unit 4 on COM5 did not confirm a command: wrong answer"));
}

void tst_TerminalTexts::commandDetails()
{
    compare();
}

void tst_TerminalTexts::linkDetails_data()
{
    columns();
    const QString p = QStringLiteral("/etc/quillon/Save.ini");
    const QString e =
        EndpointsDetail(QStringLiteral("127.0.0.1"), 40000, QStringLiteral("127.0.0.2"), 57013);
    row("endpoints", e, QStringLiteral("local 127.0.0.1:40000, peer 127.0.0.2:57013"));
    row("peer", PeerDetail(QStringLiteral("127.0.0.2:57013")),
        QStringLiteral("peer 127.0.0.2:57013"));
    row("connected", ConnectedDetail(e),
        QStringLiteral("connected, local 127.0.0.1:40000, peer 127.0.0.2:57013"));
    row("closed by terminal", ClosedByTerminalDetail(e),
        QStringLiteral(
            "connection closed by the terminal, local 127.0.0.1:40000, peer 127.0.0.2:57013"));
    row("closed by server", ClosedByServerDetail(e),
        QStringLiteral(
            "connection closed by the server, local 127.0.0.1:40000, peer 127.0.0.2:57013"));
    row("socket error", SocketErrorDetail(e, QStringLiteral("Connection refused")),
        QStringLiteral("socket error, local 127.0.0.1:40000, peer 127.0.0.2:57013: Connection "
                       "refused"));
    row("not sent", NotSentDetail(QStringLiteral("FA010100")),
        QStringLiteral("not sent, no connection: FA010100"));
    row("reports dropped from", ReportsDroppedFromDetail(QStringLiteral("FA01030200"), e),
        QStringLiteral("the server reads nothing back: reports dropped from FA01030200 on, local "
                       "127.0.0.1:40000, peer 127.0.0.2:57013"));
    row("reports dropped", ReportsDroppedDetail(12),
        QStringLiteral("12 reports dropped while the server read nothing"));
    const QString h = QStringLiteral("FA01040201");
    row("health open", HealthSentDetail(h, 2, UnitHealth::Open),
        QStringLiteral("health FA01040201 sent: unit 2 port open"));
    row("health lost", HealthSentDetail(h, 2, UnitHealth::Lost),
        QStringLiteral("health FA01040201 sent: unit 2 line lost"));
    row("health busy", HealthSentDetail(h, 2, UnitHealth::Busy),
        QStringLiteral("health FA01040201 sent: unit 2 port held by another program"));
    row("health absent", HealthSentDetail(h, 2, UnitHealth::Absent),
        QStringLiteral("health FA01040201 sent: unit 2 no device"));
    row("health unknown", HealthSentDetail(h, 2, UnitHealth::Unknown),
        QStringLiteral("health FA01040201 sent: unit 2 unknown"));
    row("health not sent", HealthNotSentDetail(h),
        QStringLiteral("health FA01040201 not sent, no connection"));
    row("health dropped", HealthDroppedDetail(h, e),
        QStringLiteral("the server reads nothing back: health FA01040201 dropped, local "
                       "127.0.0.1:40000, peer 127.0.0.2:57013"));
    row("names", NamesSentDetail(QStringLiteral("Hall A"), 3),
        QStringLiteral("names sent: terminal \"Hall A\", 3 unit name(s)"));
    row("ping again", PingAgainDetail(QStringLiteral("127.0.0.2")),
        QStringLiteral("the server host 127.0.0.2 answers ping again"));
    row("still connecting", StillConnectingDetail(QStringLiteral("127.0.0.2:57013")),
        QStringLiteral("still connecting to 127.0.0.2:57013 - announcing once connected"));
    row("outage",
        OutageSummaryDetail(QStringLiteral("127.0.0.2:57013"), 6, 30, PING_UNANSWERED_CAUSE),
        QStringLiteral("server 127.0.0.2:57013 still unreachable: 6 tries failed in the last 30 "
                       "s, the last: the host does not answer ping"));
    row("outage over", OutageOverDetail(QStringLiteral("127.0.0.2:57013"), 6, 30),
        QStringLiteral("server 127.0.0.2:57013 reachable again, after 6 failed tries in 30 s"));
    row("ping failure", PingFailureDetail(QStringLiteral("127.0.0.2"), QStringLiteral("57013")),
        QStringLiteral("ping of the server host 127.0.0.2 failed: no connection to TCP port "
                       "57013 is tried until it answers; the host must answer ICMP echo"));
    row("reading", ReadingConfigDetail(p), QStringLiteral("reading /etc/quillon/Save.ini"));
    row("saving failed", SavingFailedDetail(p),
        QStringLiteral("saving failed: /etc/quillon/Save.ini"));
    const QString changed = ParameterChangedDetail(
        QStringLiteral("Server_IP"), QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.2"));
    row("parameter changed", changed, QStringLiteral("Server_IP: 127.0.0.1 -> 127.0.0.2"));
    row("reading again missing", ReadingAgainMissingDetail(p),
        QStringLiteral(
            "reading again: /etc/quillon/Save.ini not found; the running settings stay"));
    row("reading again", ReadingAgainDetail(p),
        QStringLiteral("reading again /etc/quillon/Save.ini"));
    row("read again, nothing", ReadAgainDetail(p, {}, true),
        QStringLiteral("read again /etc/quillon/Save.ini: nothing changed"));
    row("read again, reconnecting",
        ReadAgainDetail(p, {changed, QStringLiteral("Com1 Enabled: 0 -> 1")}, true),
        QStringLiteral("read again /etc/quillon/Save.ini: Server_IP: 127.0.0.1 -> 127.0.0.2, "
                       "Com1 Enabled: 0 -> 1; reconnecting"));
    row("read again, staying", ReadAgainDetail(p, {changed}, false),
        QStringLiteral("read again /etc/quillon/Save.ini: Server_IP: 127.0.0.1 -> 127.0.0.2"));
    row("saved, nothing", SavedDetail(p, {}),
        QStringLiteral("saved /etc/quillon/Save.ini: nothing changed"));
    row("saved", SavedDetail(p, {changed}),
        QStringLiteral("saved /etc/quillon/Save.ini: Server_IP: 127.0.0.1 -> 127.0.0.2"));
    row("signal", SignalDetail(15), QStringLiteral("signal 15 received, closing"));
}

void tst_TerminalTexts::linkDetails()
{
    compare();
}

void tst_TerminalTexts::messagesAndReports_data()
{
    columns();
    const QString p = QStringLiteral("/etc/quillon/Save.ini");
    const QString l = QStringLiteral("/run/quillon/terminal.lock");
    row("second copy", SecondCopyMessage(l),
        QStringLiteral("another copy is running (lock /run/quillon/terminal.lock)"));
    row("utf-8 mark", Utf8MarkMessage(p),
        QStringLiteral("configuration file /etc/quillon/Save.ini starts with a UTF-8 byte order "
                       "mark, which hides its first section ([System], Server_IP): save it as "
                       "GBK text without the mark"));
    row("server ip", ServerIpInvalidMessage(p, QStringLiteral("10.0.0"), QStringLiteral("3 parts")),
        QStringLiteral("configuration file /etc/quillon/Save.ini: Server_IP=10.0.0 is not a "
                       "server address (3 parts)"));
    row("test beside copy", TestBesideCopyMessage(p, l),
        QStringLiteral("another copy runs on /etc/quillon/Save.ini (lock "
                       "/run/quillon/terminal.lock)"));
    row("no unit", NoUnitInUseMessage(p),
        QStringLiteral("no alarm unit is in use in /etc/quillon/Save.ini"));
    row("check port",
        CheckPortLine(2, QStringLiteral("2"), QStringLiteral("/dev/ttyS1"), QStringLiteral("9600")),
        QStringLiteral("unit 2: COM2 (/dev/ttyS1) at 9600 baud\n"));
    row("check unopened", CheckUnopenedLine(QString()),
        QStringLiteral("verdict: the port cannot be opened\n"));
    row("check unopened, why", CheckUnopenedLine(QStringLiteral("Permission denied")),
        QStringLiteral("verdict: the port cannot be opened: Permission denied\n"));
    row("check command",
        CheckCommandLines(1, QStringLiteral("声音1+闪光"), QStringLiteral("0110001A000101CE18")),
        QStringLiteral("command: 1 (声音1+闪光)\nframe:   0110001A000101CE18\n"));
    row("check answer",
        CheckAnswerLines(QStringLiteral("0110001A0001200E"), DeliveryOutcome::Confirmed),
        QStringLiteral("answer:  0110001A0001200E\nverdict: confirmed\n"));
    row("check no answer", CheckAnswerLines(QString(), DeliveryOutcome::NoAnswer),
        QStringLiteral("answer:  (none)\nverdict: no answer\n"));
    row("bad unit", BadTestUnitMessage(QStringLiteral("9"), 8),
        QStringLiteral("--test: '9' is not an alarm unit from 1 to 8"));
    row("mode missing", TestModeMissingMessage(3), QStringLiteral("--test 3: MODE is missing"));
    row("unknown mode", UnknownTestModeMessage(QStringLiteral("x"), QString(), QStringLiteral("0")),
        QStringLiteral("--test: 'x' is no mode; MODE is one of: 0"));
    row("unknown mode, nearest",
        UnknownTestModeMessage(QStringLiteral("flsh"), QStringLiteral("flash"),
                               QStringLiteral("0 off, 2 flash")),
        QStringLiteral("--test: 'flsh' is no mode (did you mean flash?); MODE is one of: 0 off, "
                       "2 flash"));
    row("cannot read", CannotReadDetail(p, QStringLiteral("Permission denied")),
        QStringLiteral("cannot read /etc/quillon/Save.ini Permission denied"));
    row("key not found",
        KeyNotFoundDetail(QStringLiteral("Server_IP"), QStringLiteral("System"), p, false),
        QStringLiteral("key Server_IP of section System not found in /etc/quillon/Save.ini"));
    row("key not found, lf",
        KeyNotFoundDetail(QStringLiteral("Server_IP"), QStringLiteral("System"), p, true),
        QStringLiteral("key Server_IP of section System not found in /etc/quillon/Save.ini (the "
                       "file has LF line ends; CR LF is expected)"));
    row("no icmp", NoIcmpSocketDetail(QStringLiteral("a"), QStringLiteral("b"), false, 0),
        QStringLiteral("no ICMP socket, every ping fails: datagram socket: a, raw socket: b"));
    row("no icmp, rights",
        NoIcmpSocketDetail(QStringLiteral("Permission denied"),
                           QStringLiteral("Operation not permitted"), true, 1000),
        QStringLiteral("no ICMP socket, every ping fails: datagram socket: Permission denied, raw "
                       "socket: Operation not permitted; allow one: setcap cap_net_raw+ep on the "
                       "program (raw socket), or net.ipv4.ping_group_range covering group 1000 "
                       "(datagram socket)"));
    row("linked device",
        LinkedDeviceName(QStringLiteral("/opt/q/COM2"), QStringLiteral("/dev/ttyS1")),
        QStringLiteral("/opt/q/COM2 -> /dev/ttyS1"));
    row("linked device, missing", LinkedDeviceName(QStringLiteral("/opt/q/COM2"), QString()),
        QStringLiteral("/opt/q/COM2 -> (missing)"));
    const QString u = UnitOnPortDetail(2, 2);
    row("unit on port", u, QStringLiteral("unit 2 on COM2"));
    row("not written, ticked", NotWrittenDetail(u, true, QStringLiteral("0110")),
        QStringLiteral("unit 2 on COM2 port closed - not written: 0110"));
    row("not written, unticked", NotWrittenDetail(u, false, QStringLiteral("0110")),
        QStringLiteral("unit 2 on COM2 not in use - not written: 0110"));
    row("write failed", WriteFailedDetail(u, 3, 9, QStringLiteral("0110")),
        QStringLiteral("unit 2 on COM2 write failed, 3 of 9 bytes written: 0110"));
    row("replied", RepliedDetail(u, QStringLiteral("0110")),
        QStringLiteral("unit 2 on COM2 replied 0110"));
    row("device lost", DeviceLostDetail(3), QStringLiteral("unit 3 device lost"));
    row("port open", PortOpenDetail(u, QStringLiteral("/dev/ttyS1"), QStringLiteral("9600"), false),
        QStringLiteral("unit 2 on COM2 open: /dev/ttyS1 at 9600 baud"));
    row("port open again",
        PortOpenDetail(u, QStringLiteral("/dev/ttyS1"), QStringLiteral("9600"), true),
        QStringLiteral("unit 2 on COM2 open: /dev/ttyS1 at 9600 baud, the fault has cleared"));
    row("port cannot open",
        PortCannotOpenDetail(u, QStringLiteral("/dev/ttyS1"), QStringLiteral("9600"),
                             QStringLiteral("Permission denied")),
        QStringLiteral("unit 2 on COM2 cannot be opened: /dev/ttyS1 at 9600 baud: Permission "
                       "denied"));
    row("test mode open",
        TestModeOpenDetail(2, QStringLiteral("2"), QStringLiteral("/dev/ttyS1"),
                           QStringLiteral("9600")),
        QStringLiteral("test mode: unit 2 on COM2 open: /dev/ttyS1 at 9600 baud"));
}

void tst_TerminalTexts::messagesAndReports()
{
    compare();
}

void tst_TerminalTexts::startLineFramesTheRegionalTime()
{
    const QDateTime when(QDate(2027, 1, 3), QTime(9, 5, 7));
    QCOMPARE(TerminalEngine::startLine(when),
             QStringLiteral("◆") + RegionalDateTime(when) + QStringLiteral("==系统开始启动"));
}

QTEST_GUILESS_MAIN(tst_TerminalTexts)
#include "tst_terminaltexts.moc"
