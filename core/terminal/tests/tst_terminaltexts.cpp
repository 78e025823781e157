#include "regionaldatetime.h"
#include "terminal/terminalengine.h"
#include "terminal/terminaltexts.h"
#include "textrows.h"

#include <QDateTime>
#include <QTest>

using namespace TextRows;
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
};

void tst_TerminalTexts::lines_data()
{
    Columns();
    Row("start", StartLine(QStringLiteral("2026-12-25 09:41:07")),
        QStringLiteral("◆2026-12-25 09:41:07==系统开始启动"));
    Row("address refusal", FORMAT_ERROR,
        QStringLiteral("Ip 地址格式错误\r\n正确的格式应该为: 255.255.255.255"));
    Row("address field", IpFieldName(SERVER_IP_LABEL, 4), QStringLiteral("服务器IP地址第4段"));
    const QString a = QStringLiteral("127.0.0.1");
    const QString ap = AddressAndPort(a, QStringLiteral("57013"));
    Row("address and port", ap, QStringLiteral("127.0.0.1:57013"));
    Row("connecting", ConnectingLine(a), QStringLiteral("◆正在联接对方IP【127.0.0.1】……"));
    Row("reconnecting", ReconnectingLine(a), QStringLiteral("◆正在重新联接对方IP【127.0.0.1】……"));
    Row("peer answers", PeerAnswersLine(a), QStringLiteral("◆对方IP【127.0.0.1】正常！"));
    Row("peer silent", PeerSilentLine(a),
        QStringLiteral("◆对方IP【127.0.0.1】无法联接，请服务器是否打开！"));
    Row("opening", OpeningLine(ap), QStringLiteral("◆尝试打开IP【127.0.0.1:57013】端口……"));
    Row("open failed", OpenFailedLine(AddressAndPort(a, QStringLiteral("70000"))),
        QStringLiteral("◆电脑无法打开IP【127.0.0.1:70000】端口，请检查设备！"));
    Row("server error", ServerErrorLine(ap),
        QStringLiteral("◆服务器IP【127.0.0.1:57013】端口出错！"));
    Row("server closed", ServerClosedLine(ap),
        QStringLiteral("◆服务器IP【127.0.0.1:57013】端口已断开！"));
    Row("forward", ForwardLine(1, QStringLiteral("1"), QStringLiteral("0110001A000101CE18")),
        QStringLiteral("←报警器1串口COM1转发数据【0110001A000101CE18】"));
    Row("test opening", TestOpeningLine(QStringLiteral("7")),
        QStringLiteral("◆尝试打开串口号COM7……"));
    Row("test state opened", TestPortState(QStringLiteral("1"), true),
        QStringLiteral("串口COM1打开成功！"));
    Row("test state failed", TestPortState(QStringLiteral("7"), false),
        QStringLiteral("串口COM7打开失败，请尝试其他串口号！"));
    Row("test line opened", TestPortLine(QStringLiteral("1"), true),
        QStringLiteral("◆串口COM1打开成功！"));
    Row("test line failed", TestPortLine(QStringLiteral("7"), false),
        QStringLiteral("◆串口COM7打开失败，请尝试其他串口号！"));
    Row("test send", TestSendLine(QStringLiteral("1"), QStringLiteral("0110001A0001028E19")),
        QStringLiteral("←向串口COM1发送数据【0110001A0001028E19】"));
    Row("row caption", RowCaption(3), QStringLiteral("报警器3串口号"));
    Row("row port list", RowPortListName(1), QStringLiteral("报警器1串口号设置"));
    Row("row rate list", RowRateListName(1), QStringLiteral("报警器1波特率"));
    Row("row test box", RowTestName(8), QStringLiteral("报警器8测试选择"));
    Row("row mark open", RowMarkName(1, true), QStringLiteral("报警器1串口状态：已打开"));
    Row("row mark closed", RowMarkName(2, false), QStringLiteral("报警器2串口状态：未打开"));
    Row("port settings", PortSettings(QStringLiteral("9600")), QStringLiteral("9600,n,8,1"));
    Row("row opened", RowPortLine(2, QStringLiteral("2"), INFO_OPENED),
        QStringLiteral("◆报警器2串口号【COM2】打开成功！"));
    Row("row invalid", RowPortLine(1, QStringLiteral("5"), INFO_INVALID_PORT),
        QStringLiteral("◆报警器1串口号【COM5】无效的串口号，请选择其它的端口号！"));
    Row("row in use", RowPortLine(1, QStringLiteral("3"), INFO_IN_USE),
        QStringLiteral("◆报警器1串口号【COM3】已被占用，请使用其它的端口号！"));
    Row("row other", RowPortLine(1, QStringLiteral("99999"), INFO_OTHER),
        QStringLiteral("◆报警器1串口号【COM99999】打开时其它错误！"));
    // A value that holds a placeholder of its own is shown as it is.
    Row("forward, payload with %1", ForwardLine(1, QStringLiteral("1"), QStringLiteral("%1%2")),
        QStringLiteral("←报警器1串口COM1转发数据【%1%2】"));
    Row("test send, text with %2", TestSendLine(QStringLiteral("%2"), QStringLiteral("%1")),
        QStringLiteral("←向串口COM%2发送数据【%1】"));
    Row("address field, subject with %1", IpFieldName(QStringLiteral("%1"), 2),
        QStringLiteral("%1第2段"));
}

void tst_TerminalTexts::lines()
{
    Compare();
}

// The lines written per command, the lasting log's record among them.
void tst_TerminalTexts::commandDetails_data()
{
    Columns();
    const QString f = QStringLiteral("0110001A000101CE18");
    const QString a = QStringLiteral("0110001A0001200E");
    Row("settled confirmed",
        CommandSettledDetail(2, QStringLiteral("2"), f, DeliveryOutcome::Confirmed, a),
        QStringLiteral("unit 2 on COM2 command 0110001A000101CE18: confirmed, answer "
                       "0110001A0001200E"));
    Row("settled confirmed, no answer text",
        CommandSettledDetail(2, QStringLiteral("2"), f, DeliveryOutcome::Confirmed, QString()),
        QStringLiteral("unit 2 on COM2 command 0110001A000101CE18: confirmed"));
    Row("settled wrong answer",
        CommandSettledDetail(8, QStringLiteral("16"), f, DeliveryOutcome::WrongAnswer,
                             QStringLiteral("0183")),
        QStringLiteral("unit 8 on COM16 command 0110001A000101CE18: wrong answer 0183"));
    Row("settled no answer",
        CommandSettledDetail(1, QStringLiteral("1"), f, DeliveryOutcome::NoAnswer, QString()),
        QStringLiteral("unit 1 on COM1 command 0110001A000101CE18: no answer"));
    Row("not written, port closed",
        CommandNotWrittenDetail(2, QStringLiteral("2"), f, Unwritten::PortClosed),
        QStringLiteral("unit 2 on COM2 command 0110001A000101CE18: not written, port closed"));
    Row("not written, not in use",
        CommandNotWrittenDetail(2, QStringLiteral("2"), f, Unwritten::NotInUse),
        QStringLiteral("unit 2 on COM2 command 0110001A000101CE18: not written, not in use"));
    Row("not written, queue full",
        CommandNotWrittenDetail(2, QStringLiteral("2"), f, Unwritten::QueueFull),
        QStringLiteral(
            "unit 2 on COM2 command 0110001A000101CE18: not written, line busy, queue full"));
    Row("not written, waited",
        CommandNotWrittenDetail(2, QStringLiteral("2"), f, Unwritten::WaitedTooLong),
        QStringLiteral(
            "unit 2 on COM2 command 0110001A000101CE18: not written, line busy too long"));
    Row("not written, connection ended",
        CommandNotWrittenDetail(2, QStringLiteral("2"), f, Unwritten::ConnectionEnded),
        QStringLiteral("unit 2 on COM2 command 0110001A000101CE18: not written, connection ended"));
    Row("dropped", CommandDroppedDetail(3, QStringLiteral("3"), f, QString()),
        QStringLiteral("unit 3 on COM3 command 0110001A000101CE18: no verdict, connection ended"));
    Row("dropped with answer so far", CommandDroppedDetail(3, QStringLiteral("3"), f, a),
        QStringLiteral("unit 3 on COM3 command 0110001A000101CE18: no verdict, connection "
                       "ended, answer so far 0110001A0001200E"));
    Row("no such unit", CommandForNoUnitDetail(QStringLiteral("FA090110001A000101CE18")),
        QStringLiteral("command FA090110001A000101CE18: not written, no such unit"));
    const QString r = QStringLiteral("FA01030200");
    Row("report confirmed", ReportSentDetail(r, 2, DeliveryOutcome::Confirmed),
        QStringLiteral("report FA01030200 sent: unit 2 confirmed"));
    Row("report no answer", ReportSentDetail(r, 2, DeliveryOutcome::NoAnswer),
        QStringLiteral("report FA01030200 sent: unit 2 no answer"));
    Row("report wrong answer", ReportSentDetail(r, 2, DeliveryOutcome::WrongAnswer),
        QStringLiteral("report FA01030200 sent: unit 2 wrong answer"));
    Row("report not written", ReportSentDetail(r, 2, DeliveryOutcome::NotWritten),
        QStringLiteral("report FA01030200 sent: unit 2 not written, port closed"));
    Row("report not written, busy", ReportSentDetail(r, 2, DeliveryOutcome::NotWritten, true),
        QStringLiteral("report FA01030200 sent: unit 2 not written, line busy"));
    Row("report not sent", ReportNotSentDetail(r),
        QStringLiteral("report FA01030200 not sent, no connection"));
    Row("line busy", LineBusyDetail(2, QStringLiteral("2"), f),
        QStringLiteral("unit 2 on COM2 line busy: 0110001A000101CE18 not written, nor what finds "
                       "it busy after it"));
    Row("line free", LineBusyEndedDetail(2, QStringLiteral("2"), 17),
        QStringLiteral(
            "unit 2 on COM2 line free again: 17 commands were not written while it was busy"));
    Row("confirms again", UnitConfirmsAgainDetail(4, QStringLiteral("5")),
        QStringLiteral("unit 4 on COM5 confirms commands again"));
    Row("not confirming, no answer", UnitNotConfirmingDetail(4, QStringLiteral("5"), true),
        QStringLiteral("unit 4 on COM5 did not confirm a command: no answer"));
    Row("not confirming, wrong", UnitNotConfirmingDetail(4, QStringLiteral("5"), false),
        QStringLiteral("unit 4 on COM5 did not confirm a command: wrong answer"));
}

void tst_TerminalTexts::commandDetails()
{
    Compare();
}

void tst_TerminalTexts::linkDetails_data()
{
    Columns();
    const QString p = QStringLiteral("/etc/quillon/Save.ini");
    const QString e =
        EndpointsDetail(QStringLiteral("127.0.0.1"), 40000, QStringLiteral("127.0.0.2"), 57013);
    Row("endpoints", e, QStringLiteral("local 127.0.0.1:40000, peer 127.0.0.2:57013"));
    Row("peer", PeerDetail(QStringLiteral("127.0.0.2:57013")),
        QStringLiteral("peer 127.0.0.2:57013"));
    Row("connected", ConnectedDetail(e),
        QStringLiteral("connected, local 127.0.0.1:40000, peer 127.0.0.2:57013"));
    Row("closed by terminal", ClosedByTerminalDetail(e),
        QStringLiteral(
            "connection closed by the terminal, local 127.0.0.1:40000, peer 127.0.0.2:57013"));
    Row("closed by server", ClosedByServerDetail(e),
        QStringLiteral(
            "connection closed by the server, local 127.0.0.1:40000, peer 127.0.0.2:57013"));
    Row("socket error", SocketErrorDetail(e, QStringLiteral("Connection refused")),
        QStringLiteral("socket error, local 127.0.0.1:40000, peer 127.0.0.2:57013: Connection "
                       "refused"));
    Row("not sent", NotSentDetail(QStringLiteral("FA010100")),
        QStringLiteral("not sent, no connection: FA010100"));
    Row("reports dropped from", ReportsDroppedFromDetail(QStringLiteral("FA01030200"), e),
        QStringLiteral("the server reads nothing back: reports dropped from FA01030200 on, local "
                       "127.0.0.1:40000, peer 127.0.0.2:57013"));
    Row("reports dropped", ReportsDroppedDetail(12),
        QStringLiteral("12 reports dropped while the server read nothing"));
    const QString h = QStringLiteral("FA01040201");
    Row("health open", HealthSentDetail(h, 2, UnitHealth::Open),
        QStringLiteral("health FA01040201 sent: unit 2 port open"));
    Row("health lost", HealthSentDetail(h, 2, UnitHealth::Lost),
        QStringLiteral("health FA01040201 sent: unit 2 line lost"));
    Row("health busy", HealthSentDetail(h, 2, UnitHealth::Busy),
        QStringLiteral("health FA01040201 sent: unit 2 port held by another program"));
    Row("health absent", HealthSentDetail(h, 2, UnitHealth::Absent),
        QStringLiteral("health FA01040201 sent: unit 2 no device"));
    Row("health unknown", HealthSentDetail(h, 2, UnitHealth::Unknown),
        QStringLiteral("health FA01040201 sent: unit 2 unknown"));
    Row("health not sent", HealthNotSentDetail(h),
        QStringLiteral("health FA01040201 not sent, no connection"));
    Row("health dropped", HealthDroppedDetail(h, e),
        QStringLiteral("the server reads nothing back: health FA01040201 dropped, local "
                       "127.0.0.1:40000, peer 127.0.0.2:57013"));
    Row("names", NamesSentDetail(QStringLiteral("Hall A"), 3),
        QStringLiteral("names sent: terminal \"Hall A\", 3 unit name(s)"));
    // Values that hold placeholders of their own: a terminal's name, a scoped IPv6 address.
    Row("names, name with %1", NamesSentDetail(QStringLiteral("Hall %1"), 3),
        QStringLiteral("names sent: terminal \"Hall %1\", 3 unit name(s)"));
    Row("endpoints, scoped address",
        EndpointsDetail(QStringLiteral("fe80::1%2"), 40000, QStringLiteral("fe80::2%2"), 57013),
        QStringLiteral("local fe80::1%2:40000, peer fe80::2%2:57013"));
    Row("outage, scoped address",
        OutageSummaryDetail(QStringLiteral("fe80::2%1:57013"), 6, 30, QStringLiteral("%3")),
        QStringLiteral("server fe80::2%1:57013 still unreachable: 6 tries failed in the last 30 "
                       "s, the last: %3"));
    Row("reports dropped, endpoints with %1",
        ReportsDroppedFromDetail(QStringLiteral("FA01030200"), QStringLiteral("peer %1")),
        QStringLiteral("the server reads nothing back: reports dropped from FA01030200 on, peer "
                       "%1"));
    Row("read again, path with %1",
        ReadAgainDetail(QStringLiteral("/q/%1.ini"),
                        {QStringLiteral("Server_IP: 127.0.0.1 -> 127.0.0.2")}, true),
        QStringLiteral("read again /q/%1.ini: Server_IP: 127.0.0.1 -> 127.0.0.2; reconnecting"));
    Row("ping again", PingAgainDetail(QStringLiteral("127.0.0.2")),
        QStringLiteral("the server host 127.0.0.2 answers ping again"));
    Row("still connecting", StillConnectingDetail(QStringLiteral("127.0.0.2:57013")),
        QStringLiteral("still connecting to 127.0.0.2:57013 - announcing once connected"));
    Row("outage",
        OutageSummaryDetail(QStringLiteral("127.0.0.2:57013"), 6, 30, PING_UNANSWERED_CAUSE),
        QStringLiteral("server 127.0.0.2:57013 still unreachable: 6 tries failed in the last 30 "
                       "s, the last: the host does not answer ping"));
    Row("outage over", OutageOverDetail(QStringLiteral("127.0.0.2:57013"), 6, 30),
        QStringLiteral("server 127.0.0.2:57013 reachable again, after 6 failed tries in 30 s"));
    Row("ping failure", PingFailureDetail(QStringLiteral("127.0.0.2"), QStringLiteral("57013")),
        QStringLiteral("ping of the server host 127.0.0.2 failed: no connection to TCP port "
                       "57013 is tried until it answers; the host must answer ICMP echo"));
    Row("reading", ReadingConfigDetail(p), QStringLiteral("reading /etc/quillon/Save.ini"));
    Row("saving failed", SavingFailedDetail(p),
        QStringLiteral("saving failed: /etc/quillon/Save.ini"));
    const QString changed = ParameterChangedDetail(
        QStringLiteral("Server_IP"), QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.2"));
    Row("parameter changed", changed, QStringLiteral("Server_IP: 127.0.0.1 -> 127.0.0.2"));
    Row("reading again missing", ReadingAgainMissingDetail(p),
        QStringLiteral(
            "reading again: /etc/quillon/Save.ini not found; the running settings stay"));
    Row("reading again", ReadingAgainDetail(p),
        QStringLiteral("reading again /etc/quillon/Save.ini"));
    Row("read again, nothing", ReadAgainDetail(p, {}, true),
        QStringLiteral("read again /etc/quillon/Save.ini: nothing changed"));
    Row("read again, reconnecting",
        ReadAgainDetail(p, {changed, QStringLiteral("Com1 Enabled: 0 -> 1")}, true),
        QStringLiteral("read again /etc/quillon/Save.ini: Server_IP: 127.0.0.1 -> 127.0.0.2, "
                       "Com1 Enabled: 0 -> 1; reconnecting"));
    Row("read again, staying", ReadAgainDetail(p, {changed}, false),
        QStringLiteral("read again /etc/quillon/Save.ini: Server_IP: 127.0.0.1 -> 127.0.0.2"));
    Row("saved, nothing", SavedDetail(p, {}),
        QStringLiteral("saved /etc/quillon/Save.ini: nothing changed"));
    Row("saved", SavedDetail(p, {changed}),
        QStringLiteral("saved /etc/quillon/Save.ini: Server_IP: 127.0.0.1 -> 127.0.0.2"));
}

void tst_TerminalTexts::linkDetails()
{
    Compare();
}

void tst_TerminalTexts::messagesAndReports_data()
{
    Columns();
    const QString p = QStringLiteral("/etc/quillon/Save.ini");
    const QString l = QStringLiteral("/run/quillon/terminal.lock");
    Row("second copy, logged", SecondCopyDetail(l),
        QStringLiteral("客户端软件已运行！ /run/quillon/terminal.lock"));
    Row("config missing, logged", ConfigMissingDetail(QStringLiteral("/q/%1/Save.ini")),
        QStringLiteral("对不起，未找到配置文件，请与开发商联系！ /q/%1/Save.ini"));
    Row("second copy", SecondCopyMessage(l),
        QStringLiteral("another copy is running (lock /run/quillon/terminal.lock)"));
    Row("utf-8 mark", Utf8MarkMessage(p),
        QStringLiteral("configuration file /etc/quillon/Save.ini starts with a UTF-8 byte order "
                       "mark, which hides its first section ([System], Server_IP): save it as "
                       "GBK text without the mark"));
    Row("server ip", ServerIpInvalidMessage(p, QStringLiteral("10.0.0"), QStringLiteral("3 parts")),
        QStringLiteral("configuration file /etc/quillon/Save.ini: Server_IP=10.0.0 is not a "
                       "server address (3 parts)"));
    Row("test beside copy", TestBesideCopyMessage(p, l),
        QStringLiteral("another copy runs on /etc/quillon/Save.ini (lock "
                       "/run/quillon/terminal.lock)"));
    Row("no unit", NoUnitInUseMessage(p),
        QStringLiteral("no alarm unit is in use in /etc/quillon/Save.ini"));
    Row("check port",
        CheckPortLine(2, QStringLiteral("2"), QStringLiteral("/dev/ttyS1"), QStringLiteral("9600")),
        QStringLiteral("unit 2: COM2 (/dev/ttyS1) at 9600 baud\n"));
    Row("check unopened", CheckUnopenedLine(QString()),
        QStringLiteral("verdict: the port cannot be opened\n"));
    Row("check unopened, why", CheckUnopenedLine(QStringLiteral("Permission denied")),
        QStringLiteral("verdict: the port cannot be opened: Permission denied\n"));
    Row("check command",
        CheckCommandLines(1, QStringLiteral("声音1+闪光"), QStringLiteral("0110001A000101CE18")),
        QStringLiteral("command: 1 (声音1+闪光)\nframe:   0110001A000101CE18\n"));
    Row("check answer",
        CheckAnswerLines(QStringLiteral("0110001A0001200E"), DeliveryOutcome::Confirmed),
        QStringLiteral("answer:  0110001A0001200E\nverdict: confirmed\n"));
    Row("check no answer", CheckAnswerLines(QString(), DeliveryOutcome::NoAnswer),
        QStringLiteral("answer:  (none)\nverdict: no answer\n"));
    Row("bad unit", BadTestUnitMessage(QStringLiteral("9"), 8),
        QStringLiteral("--test: '9' is not an alarm unit from 1 to 8"));
    Row("bad unit %1", BadTestUnitMessage(QStringLiteral("%1"), 8),
        QStringLiteral("--test: '%1' is not an alarm unit from 1 to 8"));
    Row("unknown mode %1",
        UnknownTestModeMessage(QStringLiteral("%1"), QString(), QStringLiteral("0")),
        QStringLiteral("--test: '%1' is no mode; MODE is one of: 0"));
    Row("key not found, path with %1",
        KeyNotFoundDetail(QStringLiteral("Server_IP"), QStringLiteral("System"),
                          QStringLiteral("/q/%1.ini"), true),
        QStringLiteral("key Server_IP of section System not found in /q/%1.ini (the file has LF "
                       "line ends; CR LF is expected)"));
    Row("mode missing", TestModeMissingMessage(3), QStringLiteral("--test 3: MODE is missing"));
    Row("unknown mode", UnknownTestModeMessage(QStringLiteral("x"), QString(), QStringLiteral("0")),
        QStringLiteral("--test: 'x' is no mode; MODE is one of: 0"));
    Row("unknown mode, nearest",
        UnknownTestModeMessage(QStringLiteral("flsh"), QStringLiteral("flash"),
                               QStringLiteral("0 off, 2 flash")),
        QStringLiteral("--test: 'flsh' is no mode (did you mean flash?); MODE is one of: 0 off, "
                       "2 flash"));
    Row("cannot read", CannotReadDetail(p, QStringLiteral("Permission denied")),
        QStringLiteral("cannot read /etc/quillon/Save.ini Permission denied"));
    Row("key not found",
        KeyNotFoundDetail(QStringLiteral("Server_IP"), QStringLiteral("System"), p, false),
        QStringLiteral("key Server_IP of section System not found in /etc/quillon/Save.ini"));
    Row("key not found, lf",
        KeyNotFoundDetail(QStringLiteral("Server_IP"), QStringLiteral("System"), p, true),
        QStringLiteral("key Server_IP of section System not found in /etc/quillon/Save.ini (the "
                       "file has LF line ends; CR LF is expected)"));
    Row("system error",
        SystemErrorDetail(QStringLiteral("Permission denied"), QStringLiteral("EACCES")),
        QStringLiteral("Permission denied (EACCES)"));
    Row("system error number",
        SystemErrorNumberDetail(QStringLiteral("Address family not supported by protocol"), 97),
        QStringLiteral("Address family not supported by protocol (errno 97)"));
    Row("no icmp", NoIcmpSocketDetail(QStringLiteral("a"), QStringLiteral("b"), false, 0),
        QStringLiteral("no ICMP socket, every ping fails: datagram socket: a, raw socket: b"));
    Row("no icmp, rights",
        NoIcmpSocketDetail(QStringLiteral("Permission denied"),
                           QStringLiteral("Operation not permitted"), true, 1000),
        QStringLiteral("no ICMP socket, every ping fails: datagram socket: Permission denied, raw "
                       "socket: Operation not permitted; allow one: setcap cap_net_raw+ep on the "
                       "program (raw socket), or net.ipv4.ping_group_range covering group 1000 "
                       "(datagram socket)"));
    Row("linked device",
        LinkedDeviceName(QStringLiteral("/opt/q/COM2"), QStringLiteral("/dev/ttyS1")),
        QStringLiteral("/opt/q/COM2 -> /dev/ttyS1"));
    Row("linked device, missing", LinkedDeviceName(QStringLiteral("/opt/q/COM2"), QString()),
        QStringLiteral("/opt/q/COM2 -> (missing)"));
    const QString c = QStringLiteral("2");
    Row("not written, ticked", NotWrittenDetail(2, c, true, QStringLiteral("0110")),
        QStringLiteral("unit 2 on COM2 port closed - not written: 0110"));
    Row("not written, unticked", NotWrittenDetail(2, c, false, QStringLiteral("0110")),
        QStringLiteral("unit 2 on COM2 not in use - not written: 0110"));
    Row("write failed", WriteFailedDetail(2, c, 3, 9, QStringLiteral("0110")),
        QStringLiteral("unit 2 on COM2 write failed, 3 of 9 bytes written: 0110"));
    Row("replied", RepliedDetail(2, c, QStringLiteral("0110")),
        QStringLiteral("unit 2 on COM2 replied 0110"));
    Row("device lost", DeviceLostDetail(3), QStringLiteral("unit 3 device lost"));
    Row("port open",
        PortOpenDetail(2, c, QStringLiteral("/dev/ttyS1"), QStringLiteral("9600"), false),
        QStringLiteral("unit 2 on COM2 open: /dev/ttyS1 at 9600 baud"));
    Row("port open again",
        PortOpenDetail(2, c, QStringLiteral("/dev/ttyS1"), QStringLiteral("9600"), true),
        QStringLiteral("unit 2 on COM2 open: /dev/ttyS1 at 9600 baud, the fault has cleared"));
    Row("port cannot open",
        PortCannotOpenDetail(2, c, QStringLiteral("/dev/ttyS1"), QStringLiteral("9600"),
                             QStringLiteral("Permission denied")),
        QStringLiteral("unit 2 on COM2 cannot be opened: /dev/ttyS1 at 9600 baud: Permission "
                       "denied"));
    Row("port cannot open, device with %1",
        PortCannotOpenDetail(2, c, QStringLiteral("/dev/%1"), QStringLiteral("9600"),
                             QStringLiteral("%2")),
        QStringLiteral("unit 2 on COM2 cannot be opened: /dev/%1 at 9600 baud: %2"));
    Row("test mode open",
        TestModeOpenDetail(2, QStringLiteral("2"), QStringLiteral("/dev/ttyS1"),
                           QStringLiteral("9600")),
        QStringLiteral("test mode: unit 2 on COM2 open: /dev/ttyS1 at 9600 baud"));
}

void tst_TerminalTexts::messagesAndReports()
{
    Compare();
}

void tst_TerminalTexts::startLineFramesTheRegionalTime()
{
    const QDateTime when(QDate(2027, 1, 3), QTime(9, 5, 7));
    QCOMPARE(TerminalEngine::startLine(when),
             QStringLiteral("◆") + RegionalDateTime(when) + QStringLiteral("==系统开始启动"));
}

QTEST_GUILESS_MAIN(tst_TerminalTexts)
#include "tst_terminaltexts.moc"
