#pragma once

#include "deliveryreport.h"
#include "unithealth.h"

#include <QString>
#include <QStringList>

// The terminal's own texts: captions, message boxes and its log lines, each whole.
namespace TerminalTexts {

// Start-up and shutdown.
inline const QString SECOND_COPY = QStringLiteral("客户端软件已运行！");
// The first line: dateTime is the regional short date and long time.
inline QString StartLine(const QString& dateTime)
{
    return QStringLiteral("◆%1==系统开始启动").arg(dateTime);
}
inline const QString CONFIG_MISSING =
    QStringLiteral("    对不起，未找到配置文件，请与开发商联系！    ");
inline const QString CONFIG_MISSING_TITLE = QStringLiteral("系统出错！");
// The lasting log's lines of the two boxes above: the box's text with the file it is about.
inline QString SecondCopyDetail(const QString& lockPath)
{
    return QStringLiteral("%1 %2").arg(SECOND_COPY, lockPath);
}
inline QString ConfigMissingDetail(const QString& path)
{
    return QStringLiteral("%1 %2").arg(CONFIG_MISSING.trimmed(), path);
}
inline const QString CLOSE_QUESTION = QStringLiteral("    是否关闭本系统？   ");
inline const QString SAVE_CAPTION = QStringLiteral("保存参数");

// Configuration file sections and keys.
inline const QString SECTION_SYSTEM = QStringLiteral("System");
inline const QString SECTION_COM = QStringLiteral("Com");
inline const QString KEY_SOFTNAME = QStringLiteral("Softname");
inline const QString KEY_DEVELOPER = QStringLiteral("Developer");
inline const QString KEY_SERVER_IP = QStringLiteral("Server_IP");
inline const QString KEY_SERVER_PORT = QStringLiteral("Server_Port");
inline const QString KEY_ENABLED = QStringLiteral("Enabled");
// Optional in [System] and in each [ComN]: the terminal's own name and the unit's place.
inline const QString KEY_NAME = QStringLiteral("Name");
inline const QString KEY_COM_NUM = QStringLiteral("Com_Num");
inline const QString KEY_COM_BPS = QStringLiteral("Com_Bps");
inline const QString SECTION_SECURITY = QStringLiteral("Security");
inline const QString KEY_CA_FILE = QStringLiteral("CAFile");
inline const QString KEY_CERT_FILE = QStringLiteral("CertFile");
inline const QString KEY_KEY_FILE = QStringLiteral("KeyFile");
inline const QString KEY_CRL_FILE = QStringLiteral("CRLFile");

// Parameter saving.
inline const QString SAVE_QUESTION = QStringLiteral("    确定保存以上的参数吗？   ");
inline const QString SAVE_FAILED = QStringLiteral("    参数保存失败，请检查配置文件是否可写！    ");
// The title of the boxes of a save that failed and of a key Pub_Ini did not find.
inline const QString ERROR_INFO_TITLE = QStringLiteral("错误信息");

// The server link.
inline const QString CONNECT_OFF = QStringLiteral("开始联接");
inline const QString CONNECT_ON = QStringLiteral("停止联接");
inline const QString SERVER_IP_LABEL = QStringLiteral("服务器IP地址");
// What a screen reader is told about the address fields ("服务器IP地址第N段") and the steps.
inline QString IpFieldName(const QString& subject, int field)
{
    return QStringLiteral("%1第%2段").arg(subject, QString::number(field));
}
inline const QString PROGRESS_NAME = QStringLiteral("联接进度");
inline const QString NO_ROWS = QStringLiteral("  无串口联接参数，请检查串口设定参数   ");
inline const QString NO_ROWS_TITLE = QStringLiteral("出错信息");
inline const QString PING_PAYLOAD = QStringLiteral("255.255.255.0");
// The link's pane lines; addressAndPort is AddressAndPort's.
inline QString ConnectingLine(const QString& address)
{
    return QStringLiteral("◆正在联接对方IP【%1】……").arg(address);
}
inline QString ReconnectingLine(const QString& address)
{
    return QStringLiteral("◆正在重新联接对方IP【%1】……").arg(address);
}
inline const QString LOG_STOPPED = QStringLiteral("◆电脑成功与服务器终止设备联接");
inline QString PeerAnswersLine(const QString& address)
{
    return QStringLiteral("◆对方IP【%1】正常！").arg(address);
}
inline QString PeerSilentLine(const QString& address)
{
    return QStringLiteral("◆对方IP【%1】无法联接，请服务器是否打开！").arg(address);
}
inline QString OpeningLine(const QString& addressAndPort)
{
    return QStringLiteral("◆尝试打开IP【%1】端口……").arg(addressAndPort);
}
inline QString OpenFailedLine(const QString& addressAndPort)
{
    return QStringLiteral("◆电脑无法打开IP【%1】端口，请检查设备！").arg(addressAndPort);
}
inline QString ServerErrorLine(const QString& addressAndPort)
{
    return QStringLiteral("◆服务器IP【%1】端口出错！").arg(addressAndPort);
}
inline QString ServerClosedLine(const QString& addressAndPort)
{
    return QStringLiteral("◆服务器IP【%1】端口已断开！").arg(addressAndPort);
}
// A command forwarded to unit's port, per command:
// "←报警器2串口COM2转发数据【0110001A000101CE18】".
inline QString ForwardLine(int unit, const QString& port, const QString& payload)
{
    return QStringLiteral("←报警器%1串口COM%2转发数据【%3】")
        .arg(QString::number(unit), port, payload);
}
// "127.0.0.1:57013", the server as the lines name it.
inline QString AddressAndPort(const QString& address, const QString& port)
{
    return QStringLiteral("%1:%2").arg(address, port);
}

// The serial test mode.
inline const QString SEND_LABEL = QStringLiteral("发送");
inline const QString RECEIVE_LABEL = QStringLiteral("接收");
inline const QString CLOSE_TEST_CAPTION = QStringLiteral("关闭测试");
inline const QString LOG_TEST_ENTERED = QStringLiteral("◆进入串口测试模式");
inline QString TestOpeningLine(const QString& port)
{
    return QStringLiteral("◆尝试打开串口号COM%1……").arg(port);
}
// The state the test panel shows, and its line in the pane.
inline QString TestPortState(const QString& port, bool opened)
{
    return (opened ? QStringLiteral("串口COM%1打开成功！")
                   : QStringLiteral("串口COM%1打开失败，请尝试其他串口号！"))
        .arg(port);
}
inline QString TestPortLine(const QString& port, bool opened)
{
    return (opened ? QStringLiteral("◆串口COM%1打开成功！")
                   : QStringLiteral("◆串口COM%1打开失败，请尝试其他串口号！"))
        .arg(port);
}
inline QString TestSendLine(const QString& port, const QString& data)
{
    return QStringLiteral("←向串口COM%1发送数据【%2】").arg(port, data);
}
inline const QString LOG_TEST_CLOSED = QStringLiteral("◆串口测试模式已关闭");

// The server address field's refusals.
inline const QString FORMAT_ERROR =
    QStringLiteral("Ip 地址格式错误\r\n正确的格式应该为: 255.255.255.255");
inline const QString TYPE_MISMATCH = QStringLiteral("类型不匹配");
inline const QString OVERFLOW_ERROR = QStringLiteral("溢出");

// The alarm rows.
inline QString RowCaption(int unit)
{
    return QStringLiteral("报警器%1串口号").arg(unit);
}
inline const QString HEAD_PORT = QStringLiteral("串口号设置");
inline const QString HEAD_RATE = QStringLiteral("波特率");
inline const QString HEAD_STATE = QStringLiteral("状态");
inline const QString HEAD_TEST = QStringLiteral("测试选择");
// What a screen reader is told about a row's lists, test box and status mark (with the state
// its colour shows).
inline QString RowPortListName(int unit)
{
    return QStringLiteral("报警器%1串口号设置").arg(unit);
}
inline QString RowRateListName(int unit)
{
    return QStringLiteral("报警器%1波特率").arg(unit);
}
inline QString RowTestName(int unit)
{
    return QStringLiteral("报警器%1测试选择").arg(unit);
}
inline QString RowMarkName(int unit, bool open)
{
    return (open ? QStringLiteral("报警器%1串口状态：已打开")
                 : QStringLiteral("报警器%1串口状态：未打开"))
        .arg(unit);
}
// A port's settings as MSComm takes them: the rate, no parity, 8 data bits, 1 stop bit.
inline QString PortSettings(const QString& rate)
{
    return QStringLiteral("%1,n,8,1").arg(rate);
}
inline const QString INFO_OPENED = QStringLiteral("打开成功！");
inline const QString INFO_INVALID_PORT = QStringLiteral("无效的串口号，请选择其它的端口号！");
inline const QString INFO_IN_USE = QStringLiteral("已被占用，请使用其它的端口号！");
inline const QString INFO_DEVICE_NOT_OPEN = QStringLiteral("设备没有打开    ！");
inline const QString INFO_OTHER = QStringLiteral("打开时其它错误！");
inline const QString INFO_WORKING = QStringLiteral("通信正常！");
// The serial-port timer's try of a row: state is INFO_OPENED or one of the errors above.
inline QString RowPortLine(int unit, const QString& port, const QString& state)
{
    return QStringLiteral("◆报警器%1串口号【COM%2】%3").arg(QString::number(unit), port, state);
}
inline const QStringList PORT_ENTRIES = {
    QStringLiteral("1"),  QStringLiteral("2"),  QStringLiteral("3"),  QStringLiteral("4"),
    QStringLiteral("5"),  QStringLiteral("6"),  QStringLiteral("7"),  QStringLiteral("8"),
    QStringLiteral("9"),  QStringLiteral("10"), QStringLiteral("11"), QStringLiteral("12"),
    QStringLiteral("13"), QStringLiteral("14"), QStringLiteral("15"), QStringLiteral("16")};
inline const QStringList RATE_ENTRIES = {QStringLiteral("4800"), QStringLiteral("9600"),
                                         QStringLiteral("38400")};

// The lasting log's details, which the pane leaves out; in English, for the site's technician.
// Filled in one pass, so that a value holding "%1" (a path, a name) stays as it is.
inline QString ReadingConfigDetail(const QString& path)
{
    return QStringLiteral("reading %1").arg(path);
}
inline QString SavingFailedDetail(const QString& path)
{
    return QStringLiteral("saving failed: %1").arg(path);
}
// "Server_IP: 127.0.0.1 -> 127.0.0.2", one changed parameter of a reload or a save.
inline QString ParameterChangedDetail(const QString& name, const QString& was, const QString& now)
{
    return QStringLiteral("%1: %2 -> %3").arg(name, was, now);
}
inline QString ReadingAgainMissingDetail(const QString& path)
{
    return QStringLiteral("reading again: %1 not found; the running settings stay").arg(path);
}
inline QString ReadingAgainDetail(const QString& path)
{
    return QStringLiteral("reading again %1").arg(path);
}
// changed: ParameterChangedDetail's lines.
inline QString ReadAgainDetail(const QString& path, const QStringList& changed, bool reconnect)
{
    if (changed.isEmpty())
        return QStringLiteral("read again %1: nothing changed").arg(path);
    return (reconnect ? QStringLiteral("read again %1: %2; reconnecting")
                      : QStringLiteral("read again %1: %2"))
        .arg(path, changed.join(QStringLiteral(", ")));
}
inline QString SavedDetail(const QString& path, const QStringList& changed)
{
    if (changed.isEmpty())
        return QStringLiteral("saved %1: nothing changed").arg(path);
    return QStringLiteral("saved %1: %2").arg(path, changed.join(QStringLiteral(", ")));
}
inline const QString RELOAD_DETAIL =
    QStringLiteral("SIGHUP received, reading the configuration again");
// "local 127.0.0.1:40000, peer 127.0.0.1:57013": the connection's ends, in the lines below.
inline QString EndpointsDetail(const QString& local, quint16 localPort, const QString& peer,
                               quint16 peerPort)
{
    return QStringLiteral("local %1:%2, peer %3:%4")
        .arg(local, QString::number(localPort), peer, QString::number(peerPort));
}
// The only end known before a connection stands: the one being connected to.
inline QString PeerDetail(const QString& addressAndPort)
{
    return QStringLiteral("peer %1").arg(addressAndPort);
}
inline QString ConnectedDetail(const QString& endpoints)
{
    return QStringLiteral("connected, %1").arg(endpoints);
}
inline QString ClosedByTerminalDetail(const QString& endpoints)
{
    return QStringLiteral("connection closed by the terminal, %1").arg(endpoints);
}
inline QString ClosedByServerDetail(const QString& endpoints)
{
    return QStringLiteral("connection closed by the server, %1").arg(endpoints);
}
inline QString SocketErrorDetail(const QString& endpoints, const QString& error)
{
    return QStringLiteral("socket error, %1: %2").arg(endpoints, error);
}
inline QString NotSentDetail(const QString& sendStr)
{
    return QStringLiteral("not sent, no connection: %1").arg(sendStr);
}
inline QString ReportNotSentDetail(const QString& frameText)
{
    return QStringLiteral("report %1 not sent, no connection").arg(frameText);
}
inline QString ReportsDroppedFromDetail(const QString& frameText, const QString& endpoints)
{
    return QStringLiteral("the server reads nothing back: reports dropped from %1 on, %2")
        .arg(frameText, endpoints);
}
inline QString ReportsDroppedDetail(qint64 count)
{
    return QStringLiteral("%1 reports dropped while the server read nothing").arg(count);
}
// "confirmed", "no answer", "wrong answer" or "not written": what became of a command, as
// --test's verdict tells it.
inline QString OutcomeDetail(DeliveryOutcome outcome)
{
    switch (outcome) {
    case DeliveryOutcome::Confirmed:
        return QStringLiteral("confirmed");
    case DeliveryOutcome::NoAnswer:
        return QStringLiteral("no answer");
    case DeliveryOutcome::WrongAnswer:
        return QStringLiteral("wrong answer");
    case DeliveryOutcome::NotWritten:
        break;
    }
    return QStringLiteral("not written");
}
// Per command: one template per outcome, filled once.
inline QString ReportSentDetail(const QString& frameText, int unit, DeliveryOutcome outcome,
                                bool lineBusy = false)
{
    QString line;
    switch (outcome) {
    case DeliveryOutcome::Confirmed:
        line = QStringLiteral("report %1 sent: unit %2 confirmed");
        break;
    case DeliveryOutcome::NoAnswer:
        line = QStringLiteral("report %1 sent: unit %2 no answer");
        break;
    case DeliveryOutcome::WrongAnswer:
        line = QStringLiteral("report %1 sent: unit %2 wrong answer");
        break;
    case DeliveryOutcome::NotWritten:
        line = lineBusy ? QStringLiteral("report %1 sent: unit %2 not written, line busy")
                        : QStringLiteral("report %1 sent: unit %2 not written, port closed");
        break;
    }
    return line.arg(frameText, QString::number(unit));
}
// The lasting log's one line of a command once it settled, short as it is written per command:
// "unit 2 on COM2 command 0110001A000101CE18: confirmed, answer 0110001A0001200E".
inline QString CommandSettledDetail(int unit, const QString& port, const QString& serialFrame,
                                    DeliveryOutcome outcome, const QString& answer)
{
    const QString number = QString::number(unit);
    if (answer.isEmpty())
        return QStringLiteral("unit %1 on COM%2 command %3: %4")
            .arg(number, port, serialFrame, OutcomeDetail(outcome));
    if (outcome == DeliveryOutcome::Confirmed)
        return QStringLiteral("unit %1 on COM%2 command %3: confirmed, answer %4")
            .arg(number, port, serialFrame, answer);
    return QStringLiteral("unit %1 on COM%2 command %3: %4 %5")
        .arg(number, port, serialFrame, OutcomeDetail(outcome), answer);
}
// Why a command to a unit ended without being written to its port.
enum class Unwritten
{
    PortClosed,
    NotInUse,
    QueueFull,       // as many as the line holds were waiting already
    WaitedTooLong,   // the line stayed busy
    ConnectionEnded, // it was waiting when the connection that sent it went
};
// "unit 2 on COM2 command 0110001A000101CE18: not written, port closed"
inline QString CommandNotWrittenDetail(int unit, const QString& port, const QString& serialFrame,
                                       Unwritten why)
{
    QString line;
    switch (why) {
    case Unwritten::PortClosed:
        line = QStringLiteral("unit %1 on COM%2 command %3: not written, port closed");
        break;
    case Unwritten::NotInUse:
        line = QStringLiteral("unit %1 on COM%2 command %3: not written, not in use");
        break;
    case Unwritten::QueueFull:
        line = QStringLiteral("unit %1 on COM%2 command %3: not written, line busy, queue full");
        break;
    case Unwritten::WaitedTooLong:
        line = QStringLiteral("unit %1 on COM%2 command %3: not written, line busy too long");
        break;
    case Unwritten::ConnectionEnded:
        line = QStringLiteral("unit %1 on COM%2 command %3: not written, connection ended");
        break;
    }
    return line.arg(QString::number(unit), port, serialFrame);
}
// A command on the line when its connection went: no verdict, no report.
inline QString CommandDroppedDetail(int unit, const QString& port, const QString& serialFrame,
                                    const QString& answerSoFar)
{
    if (answerSoFar.isEmpty())
        return QStringLiteral("unit %1 on COM%2 command %3: no verdict, connection ended")
            .arg(QString::number(unit), port, serialFrame);
    return QStringLiteral("unit %1 on COM%2 command %3: no verdict, connection ended, answer so "
                          "far %4")
        .arg(QString::number(unit), port, serialFrame, answerSoFar);
}
// A command frame whose unit byte names none of the terminal's units.
inline QString CommandForNoUnitDetail(const QString& frame)
{
    return QStringLiteral("command %1: not written, no such unit").arg(frame);
}
// "health FA01040201 sent: unit 2 line lost" and the other lines of a health frame.
inline QString HealthSentDetail(const QString& frameText, int unit, UnitHealth health)
{
    QString line;
    switch (health) {
    case UnitHealth::Open:
        line = QStringLiteral("health %1 sent: unit %2 port open");
        break;
    case UnitHealth::Lost:
        line = QStringLiteral("health %1 sent: unit %2 line lost");
        break;
    case UnitHealth::Busy:
        line = QStringLiteral("health %1 sent: unit %2 port held by another program");
        break;
    case UnitHealth::Absent:
        line = QStringLiteral("health %1 sent: unit %2 no device");
        break;
    case UnitHealth::Unknown:
        line = QStringLiteral("health %1 sent: unit %2 unknown");
        break;
    }
    return line.arg(frameText, QString::number(unit));
}
inline QString NamesSentDetail(const QString& terminal, int unitsNamed)
{
    return QStringLiteral("names sent: terminal \"%1\", %2 unit name(s)")
        .arg(terminal, QString::number(unitsNamed));
}
inline QString HealthNotSentDetail(const QString& frameText)
{
    return QStringLiteral("health %1 not sent, no connection").arg(frameText);
}
inline QString HealthDroppedDetail(const QString& frameText, const QString& endpoints)
{
    return QStringLiteral("the server reads nothing back: health %1 dropped, %2")
        .arg(frameText, endpoints);
}
// The lines about a row's port; port is its number, "2" of COM2.
inline QString NotWrittenDetail(int unit, const QString& port, bool ticked, const QString& text)
{
    return (ticked ? QStringLiteral("unit %1 on COM%2 port closed - not written: %3")
                   : QStringLiteral("unit %1 on COM%2 not in use - not written: %3"))
        .arg(QString::number(unit), port, text);
}
inline QString WriteFailedDetail(int unit, const QString& port, qint64 written, qint64 size,
                                 const QString& hex)
{
    return QStringLiteral("unit %1 on COM%2 write failed, %3 of %4 bytes written: %5")
        .arg(QString::number(unit), port, QString::number(written), QString::number(size), hex);
}
inline QString RepliedDetail(int unit, const QString& port, const QString& hex)
{
    return QStringLiteral("unit %1 on COM%2 replied %3").arg(QString::number(unit), port, hex);
}
inline QString DeviceLostDetail(int unit)
{
    return QStringLiteral("unit %1 device lost").arg(unit);
}
inline const QString NO_DEVICE_DETAIL = QStringLiteral("no device");
inline QString PortOpenDetail(int unit, const QString& port, const QString& device,
                              const QString& rate, bool faultCleared)
{
    return (faultCleared
                ? QStringLiteral("unit %1 on COM%2 open: %3 at %4 baud, the fault has cleared")
                : QStringLiteral("unit %1 on COM%2 open: %3 at %4 baud"))
        .arg(QString::number(unit), port, device, rate);
}
inline QString PortCannotOpenDetail(int unit, const QString& port, const QString& device,
                                    const QString& rate, const QString& reason)
{
    return QStringLiteral("unit %1 on COM%2 cannot be opened: %3 at %4 baud: %5")
        .arg(QString::number(unit), port, device, rate, reason);
}
inline QString TestModeOpenDetail(int unit, const QString& port, const QString& device,
                                  const QString& rate)
{
    return QStringLiteral("test mode: unit %1 on COM%2 open: %3 at %4 baud")
        .arg(QString::number(unit), port, device, rate);
}
inline QString PingAgainDetail(const QString& address)
{
    return QStringLiteral("the server host %1 answers ping again").arg(address);
}
inline QString StillConnectingDetail(const QString& addressAndPort)
{
    return QStringLiteral("still connecting to %1 - announcing once connected").arg(addressAndPort);
}
// Said once: a host that drops ICMP echo looks exactly like a server that is off.
// The lasting log while the server stays unreachable, and once it is back.
inline const QString PING_UNANSWERED_CAUSE = QStringLiteral("the host does not answer ping");
inline QString OutageSummaryDetail(const QString& addressAndPort, qint64 tries, qint64 seconds,
                                   const QString& cause)
{
    return QStringLiteral("server %1 still unreachable: %2 tries failed in the last %3 s, the "
                          "last: %4")
        .arg(addressAndPort, QString::number(tries), QString::number(seconds), cause);
}
inline QString OutageOverDetail(const QString& addressAndPort, qint64 tries, qint64 seconds)
{
    return QStringLiteral("server %1 reachable again, after %2 failed tries in %3 s")
        .arg(addressAndPort, QString::number(tries), QString::number(seconds));
}
inline QString PingFailureDetail(const QString& address, const QString& port)
{
    return QStringLiteral("ping of the server host %1 failed: no connection to TCP port %2 is "
                          "tried until it answers; the host must answer ICMP echo")
        .arg(address, port);
}
inline QString UnitConfirmsAgainDetail(int unit, const QString& port)
{
    return QStringLiteral("unit %1 on COM%2 confirms commands again")
        .arg(QString::number(unit), port);
}
inline QString LineBusyDetail(int unit, const QString& port, const QString& frameText)
{
    return QStringLiteral("unit %1 on COM%2 line busy: %3 not written, nor what finds it busy "
                          "after it")
        .arg(QString::number(unit), port, frameText);
}
inline QString LineBusyEndedDetail(int unit, const QString& port, qint64 count)
{
    return QStringLiteral("unit %1 on COM%2 line free again: %3 commands were not written while "
                          "it was busy")
        .arg(QString::number(unit), port, QString::number(count));
}
inline QString UnitNotConfirmingDetail(int unit, const QString& port, bool noAnswer)
{
    return (noAnswer ? QStringLiteral("unit %1 on COM%2 did not confirm a command: no answer")
                     : QStringLiteral("unit %1 on COM%2 did not confirm a command: wrong answer"))
        .arg(QString::number(unit), port);
}

// What the terminal without a display tells on standard error before it ends.
// A missing or unreadable file: SharedTexts::ConfigNotFoundMessage and ConfigUnreadableMessage.
inline QString SecondCopyMessage(const QString& lockPath)
{
    return QStringLiteral("another copy is running (lock %1)").arg(lockPath);
}
inline QString Utf8MarkMessage(const QString& path)
{
    // The mark is the three bytes EF BB BF ahead of the first bracket, so the first line no longer
    // begins with the section name.
    return QStringLiteral("configuration file %1 starts with a UTF-8 byte order mark, which "
                          "hides its first section ([System], Server_IP): save it as GBK "
                          "text without the mark")
        .arg(path);
}
inline QString ServerIpInvalidMessage(const QString& path, const QString& serverIp,
                                      const QString& description)
{
    // serverIp is quoted as it was given. Since the three values go in together, a percent sign in
    // it cannot disturb the path or the description.
    return QStringLiteral("configuration file %1: Server_IP=%2 is not a server address (%3)")
        .arg(path, serverIp, description);
}
// --test N MODE beside a running copy, which holds the unit's port.
inline QString TestBesideCopyMessage(const QString& path, const QString& lockPath)
{
    return QStringLiteral("another copy runs on %1 (lock %2)").arg(path, lockPath);
}
inline QString NoUnitInUseMessage(const QString& path)
{
    return QStringLiteral("no alarm unit is in use in %1").arg(path);
}

// The report of --test N MODE on standard output.
inline QString CheckPortLine(int unit, const QString& port, const QString& device,
                             const QString& rate)
{
    return QStringLiteral("unit %1: COM%2 (%3) at %4 baud\n")
        .arg(QString::number(unit), port, device, rate);
}
inline QString CheckUnopenedLine(const QString& reason)
{
    if (reason.isEmpty())
        return QStringLiteral("verdict: the port cannot be opened\n");
    return QStringLiteral("verdict: the port cannot be opened: %1\n").arg(reason);
}
inline QString CheckCommandLines(int mode, const QString& caption, const QString& frame)
{
    return QStringLiteral("command: %1 (%2)\nframe:   %3\n")
        .arg(QString::number(mode), caption, frame);
}
// No answer is given as an empty text.
inline QString CheckAnswerLines(const QString& answer, DeliveryOutcome outcome)
{
    return QStringLiteral("answer:  %1\nverdict: %2\n")
        .arg(answer.isEmpty() ? QStringLiteral("(none)") : answer, OutcomeDetail(outcome));
}

// The command line: the description, each option's help and value name, and the usage errors.
inline const QString HELP_DESCRIPTION = QStringLiteral(
    "Quillon terminal: forwards the server's alarm commands to the serial ports of its alarm "
    "units, as configured in Save.ini beside the program.");
inline const QString HELP_HEADLESS =
    QStringLiteral("Run without a window or display: switch the link on at once "
                   "and run until SIGTERM or SIGINT; SIGHUP reads the "
                   "configuration again.");
inline const QString HELP_CONFIG =
    QStringLiteral("Read the configuration from <path> instead of Save.ini beside "
                   "the program; System.tmp and the COMn links are looked for "
                   "beside that file.");
inline const QString HELP_CONNECT =
    QStringLiteral("Switch the link on right after start-up (window mode).");
inline const QString HELP_TEST =
    QStringLiteral("Test alarm unit <n> (1 to 8) without a display: send it command MODE "
                   "(the unit's mode number 0 to 5 as MQTT takes it, the button's caption, or "
                   "its English name: 0 全关闭 off, 1 声音1+闪光 sound1_flash, 2 闪光 flash, "
                   "3 声音1 sound1, 4 声音2+闪光 sound2_flash, 5 声音2 sound2), print the "
                   "frame, the answer and the verdict. Exit status 0 when the unit confirmed, 1 "
                   "when it did not answer or answered wrong.");
inline const QString HELP_VERBOSE =
    QStringLiteral("With --test: write the log's lines to standard error too.");
inline const QString HELP_CHECK_CONFIG =
    QStringLiteral("Check the configuration the terminal would use: each unknown section or "
                   "key, line the reader trips over, bad value and unreadable file, then the "
                   "server, TLS and units it gives. Exit status 0 without warnings, 1 with any.");
inline const QString HELP_MODE_NAME = QStringLiteral("MODE");
inline const QString HELP_MODE = QStringLiteral("With --test: the command to send.");
inline const QString HELP_MODE_SYNTAX = QStringLiteral("[MODE]");
inline const QString HELP_VALUE_PATH = QStringLiteral("path");
inline const QString HELP_VALUE_N = QStringLiteral("n");
inline QString BadTestUnitMessage(const QString& value, int unitCount)
{
    return QStringLiteral("--test: '%1' is not an alarm unit from 1 to %2")
        .arg(value, QString::number(unitCount));
}
inline QString TestModeMissingMessage(int unit)
{
    return QStringLiteral("--test %1: MODE is missing").arg(unit);
}
// listing: AlarmModeNames::Listing(); nearest: the name meant, or empty.
inline QString UnknownTestModeMessage(const QString& mode, const QString& nearest,
                                      const QString& listing)
{
    if (nearest.isEmpty())
        return QStringLiteral("--test: '%1' is no mode; MODE is one of: %2").arg(mode, listing);
    return QStringLiteral("--test: '%1' is no mode (did you mean %2?); MODE is one of: %3")
        .arg(mode, nearest, listing);
}
inline const QString TEST_ALONE_MESSAGE = QStringLiteral("--test goes with --config only");

// Pub_Ini's boxes, and its lines in the lasting log.
inline const QString NODE_NOT_FOUND = QStringLiteral("节点未找到");
inline const QString KEY_NOT_FOUND = QStringLiteral("在文件中没有找到所要查找的字段");
inline QString CannotReadDetail(const QString& path, const QString& error)
{
    return QStringLiteral("cannot read %1 %2").arg(path, error);
}
// lfLineEnds: a file edited on Linux, the likely cause.
inline QString KeyNotFoundDetail(const QString& key, const QString& section, const QString& path,
                                 bool lfLineEnds)
{
    return (lfLineEnds ? QStringLiteral("key %1 of section %2 not found in %3 (the file has LF "
                                        "line ends; CR LF is expected)")
                       : QStringLiteral("key %1 of section %2 not found in %3"))
        .arg(key, section, path);
}

// A refusal of the system's: its description with the error's name, or with its number.
inline QString SystemErrorDetail(const QString& description, const QString& name)
{
    return QStringLiteral("%1 (%2)").arg(description, name);
}
inline QString SystemErrorNumberDetail(const QString& description, int error)
{
    return QStringLiteral("%1 (errno %2)").arg(description, QString::number(error));
}
// The ping's line when no ICMP socket can be had; rights: the refusal is one of rights, and
// group is the program's group then.
inline QString NoIcmpSocketDetail(const QString& datagramError, const QString& rawError,
                                  bool rights, uint group)
{
    if (!rights)
        return QStringLiteral("no ICMP socket, every ping fails: datagram socket: %1, raw "
                              "socket: %2")
            .arg(datagramError, rawError);
    return QStringLiteral("no ICMP socket, every ping fails: datagram socket: %1, raw socket: "
                          "%2; allow one: setcap cap_net_raw+ep on the program (raw socket), or "
                          "net.ipv4.ping_group_range covering group %3 (datagram socket)")
        .arg(datagramError, rawError, QString::number(group));
}

// A serial port's device as the lines name it: a COMn link with the device it leads to.
inline QString LinkedDeviceName(const QString& link, const QString& target)
{
    if (target.isEmpty())
        return QStringLiteral("%1 -> (missing)").arg(link);
    return QStringLiteral("%1 -> %2").arg(link, target);
}
} // namespace TerminalTexts
