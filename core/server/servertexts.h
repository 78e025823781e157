#pragma once

#include "deliveryreport.h"
#include "unithealth.h"

#include <QString>
#include <QStringList>

// Every text the server shows, in one place: each entry a whole line or message, its values
// filled in one pass, so that a value holding "%1" (a terminal's name, a place) stays as it is.
namespace ServerTexts {
inline const QString WINDOW_TITLE = QStringLiteral("QuillonV1.0");
inline const QString SECOND_COPY = QStringLiteral("服务器端软件已运行！");
inline const QString CLOSE_QUESTION = QStringLiteral("    是否关闭本系统？   ");
inline const QString LISTEN_FAILED = QStringLiteral("    网络端口号打开失败！   ");
inline const QString LISTEN_FAILED_TITLE = QStringLiteral("错误提示");

inline const QString START_LISTEN = QStringLiteral("开始侦听");
inline const QString STOP_LISTEN = QStringLiteral("停止侦听");
inline const QString DEFAULT_PORT = QStringLiteral("50000");
inline const QString TERMINAL_IP_LABEL = QStringLiteral("终端IP地址");
inline const QString ALARM_COUNT_LABEL = QStringLiteral("报警器个数");

// The place in the array is the column: index 0 is the sequence number, index 4 the alarm count. A
// caption added or moved here must be matched by whatever fills the columns.
inline const QString GRID_HEADERS[] = {QStringLiteral("序号"), QStringLiteral("联接时间"),
                                       QStringLiteral("终端IP"), QStringLiteral("端口"),
                                       QStringLiteral("报警器个数")};

// Log lines of the listener and the slots.
inline QString ListenStartedLine(const QString& ip, const QString& port)
{
    return QStringLiteral("◆设备[%1：%2]开始侦听").arg(ip, port);
}
inline const QString LISTEN_FAILED_LINE = QStringLiteral("◆设备的网络端口号打开失败");
inline QString ListenStoppedLine(const QString& ip, const QString& port)
{
    return QStringLiteral("◆设备的[%1：%2]端口已经成功关闭").arg(ip, port);
}
inline QString TerminalRequestLine(const QString& address)
{
    return QStringLiteral("◆终端设备[%1]请求联接......").arg(address);
}
inline QString TerminalClosedLine(const QString& address)
{
    return QStringLiteral("◆终端设备[%1]成功关闭。").arg(address);
}
// A command the window did not send: its sent line with where it came from. The window's own
// is the link's SentFrameLine.
inline QString SentFromLine(const QString& frameText, const QString& origin)
{
    return QStringLiteral("←发送【%1】指令（来自%2）").arg(frameText, origin);
}
// The terminal's report on a command, as the log shows it.
inline QString ReportLine(const QString& frameText, int unit, DeliveryOutcome outcome)
{
    const QString number = QString::number(unit);
    switch (outcome) {
    case DeliveryOutcome::Confirmed:
        return QStringLiteral("→收到【%1】报警器%2执行成功").arg(frameText, number);
    case DeliveryOutcome::NoAnswer:
        return QStringLiteral("→收到【%1】报警器%2无应答").arg(frameText, number);
    case DeliveryOutcome::WrongAnswer:
        return QStringLiteral("→收到【%1】报警器%2应答错误").arg(frameText, number);
    case DeliveryOutcome::NotWritten:
        break;
    }
    return QStringLiteral("→收到【%1】报警器%2未发送").arg(frameText, number);
}

// What became of a command, as the alarm panel's state line, MQTT and the history name it.
inline const QString DELIVERY_WAITING = QStringLiteral("等待应答……");
inline const QString DELIVERY_CONFIRMED = QStringLiteral("已执行");
inline const QString DELIVERY_NO_ANSWER = QStringLiteral("无应答");
inline const QString DELIVERY_WRONG_ANSWER = QStringLiteral("应答错误");
inline const QString DELIVERY_NOT_WRITTEN = QStringLiteral("未发送（串口未打开）");
inline const QString DELIVERY_UNCONFIRMED = QStringLiteral("终端未确认");
// Not written, where MQTT and the history name it without its cause.
inline const QString OUTCOME_NOT_WRITTEN = QStringLiteral("未发送");
inline QString ConfirmedAtText(const QString& time)
{
    return QStringLiteral("已执行（%1）").arg(time);
}
// The alarm panel's line on the last command to the picked unit: "报警器2：已执行（12:03:04）".
inline QString DeliveryPanelLine(int unit, const QString& state)
{
    return QStringLiteral("报警器%1：%2").arg(QString::number(unit), state);
}
// The state line after a command to every unit: "全部报警器：7/8已执行，1无应答".
inline QString GroupLine(int total, int confirmed, int waiting, int noAnswer, int wrongAnswer,
                         int notWritten, int unconfirmed)
{
    QStringList parts{QStringLiteral("全部报警器：%1/%2已执行")
                          .arg(QString::number(confirmed), QString::number(total))};
    if (waiting > 0)
        parts << QStringLiteral("%1等待应答").arg(waiting);
    if (noAnswer > 0)
        parts << QStringLiteral("%1无应答").arg(noAnswer);
    if (wrongAnswer > 0)
        parts << QStringLiteral("%1应答错误").arg(wrongAnswer);
    if (notWritten > 0)
        parts << QStringLiteral("%1未发送").arg(notWritten);
    if (unconfirmed > 0)
        parts << QStringLiteral("%1终端未确认").arg(unconfirmed);
    return parts.join(QStringLiteral("，"));
}

// A unit's health as the alarm panel names it beside its option, and the alert lines.
inline const QString HEALTH_OPEN = QStringLiteral("串口正常");
inline const QString HEALTH_LOST = QStringLiteral("串口断开");
inline const QString HEALTH_BUSY = QStringLiteral("串口被占用");
inline const QString HEALTH_ABSENT = QStringLiteral("无串口设备");
inline const QString HEALTH_UNKNOWN = QStringLiteral("状态未知");
inline QString HealthText(UnitHealth health)
{
    switch (health) {
    case UnitHealth::Open:
        return HEALTH_OPEN;
    case UnitHealth::Lost:
        return HEALTH_LOST;
    case UnitHealth::Busy:
        return HEALTH_BUSY;
    case UnitHealth::Absent:
        return HEALTH_ABSENT;
    case UnitHealth::Unknown:
        break;
    }
    return HEALTH_UNKNOWN;
}

// A unit by its number: a unit button's name for a screen reader, a unit's name in alerts and
// its name in Home Assistant without a place; with the place its terminal gave it
// "报警器3（B栋3楼东楼梯）".
inline QString UnitName(int unit, const QString& place = QString())
{
    return place.isEmpty() ? QStringLiteral("报警器%1").arg(unit)
                           : QStringLiteral("报警器%1（%2）").arg(QString::number(unit), place);
}
// The health mark's name for a screen reader, "报警器2串口状态：串口断开".
inline QString HealthMarkName(int unit, UnitHealth health)
{
    return QStringLiteral("报警器%1串口状态：%2").arg(QString::number(unit), HealthText(health));
}
// The health mark's and its option's tooltip, the option's with the unit's names below.
inline QString UnitHealthTip(int unit, UnitHealth health, const QString& names = QString())
{
    return names.isEmpty()
               ? QStringLiteral("报警器%1：%2").arg(QString::number(unit), HealthText(health))
               : QStringLiteral("报警器%1：%2\n%3")
                     .arg(QString::number(unit), HealthText(health), names);
}
// The unit option's accessible description: its health, then what UnitDescription gives.
inline QString UnitOptionDescription(UnitHealth health, const QString& names)
{
    return names.isEmpty() ? HealthText(health)
                           : QStringLiteral("%1；%2").arg(HealthText(health), names);
}
// The option that sends to every unit of the picked terminal, and what a screen reader hears.
inline const QString ALL_UNITS_CAPTION = QStringLiteral("全部");
inline const QString ALL_UNITS_NAME = QStringLiteral("全部报警器");
inline const QString ALERT_TITLE = QStringLiteral("报警器告警");
inline const QString ALERT_CLEARED_TITLE = QStringLiteral("报警器恢复");
// A unit as alerts name it: "3", or "3（B栋3楼东楼梯）" with the place its terminal gave it.
inline QString UnitShown(int unit, const QString& place)
{
    return place.isEmpty() ? QString::number(unit)
                           : QStringLiteral("%1（%2）").arg(QString::number(unit), place);
}
inline QString UnitHealthAlertLine(const QString& address, const QString& unit, UnitHealth health)
{
    return QStringLiteral("◆终端设备[%1]报警器%2%3！").arg(address, unit, HealthText(health));
}
inline QString UnitHealthClearedLine(const QString& address, const QString& unit)
{
    return QStringLiteral("◆终端设备[%1]报警器%2串口恢复正常").arg(address, unit);
}
// The alarm panel's unit option beyond its number, for its tooltip and accessible description:
// "终端：一号厅；位置：B栋3楼东楼梯". Empty for a terminal without names.
inline QString UnitDescription(const QString& terminal, const QString& place)
{
    if (terminal.isEmpty())
        return place.isEmpty() ? QString() : QStringLiteral("位置：%1").arg(place);
    return place.isEmpty() ? QStringLiteral("终端：%1").arg(terminal)
                           : QStringLiteral("终端：%1；位置：%2").arg(terminal, place);
}
inline QString UnitPlace(int unit, const QString& place)
{
    return QStringLiteral("报警器%1：%2").arg(QString::number(unit), place);
}
// The picked row's accessible description: "终端：一号厅；报警器1：B栋3楼东楼梯；...".
inline QString RowDescription(const QString& terminal, const QStringList& unitPlaces)
{
    const QString places = unitPlaces.join(QStringLiteral("；"));
    if (terminal.isEmpty())
        return places;
    return unitPlaces.isEmpty() ? QStringLiteral("终端：%1").arg(terminal)
                                : QStringLiteral("终端：%1；%2").arg(terminal, places);
}
// An alert line as the tray's balloon carries it: without the log's own mark.
inline QString BalloonText(const QString& line)
{
    return line.startsWith(QStringLiteral("◆")) ? line.mid(1) : line;
}
inline QString TerminalLostLine(const QString& address)
{
    return QStringLiteral("◆终端设备[%1]联接中断！").arg(address);
}
inline QString TerminalBackLine(const QString& address)
{
    return QStringLiteral("◆终端设备[%1]恢复联接").arg(address);
}
// A terminal whose names frame its certificate contradicts: it goes by the certificate's name.
inline QString NameRefusedLine(const QString& address, const QString& sent,
                               const QString& certificate)
{
    return QStringLiteral("◆终端设备[%1]自称【%2】与证书【%3】不符，已拒绝其名称")
        .arg(address, sent, certificate);
}
// A second live connection that claims a name in use gets the name with a "~2" tail.
inline QString NameTakenLine(const QString& name, const QString& given)
{
    return QStringLiteral("◆终端名称【%1】已被占用，本联接称为【%2】").arg(name, given);
}

// The alert window 告警 and what it tells elsewhere: its columns, the states of what is not a
// unit's line, the marks beside colour, its buttons and its lines for a screen reader.
inline const QString ALERT_WINDOW_TITLE = QStringLiteral("告警");
inline const QString ALERT_COLUMNS[] = {QStringLiteral("时间"), QStringLiteral("终端"),
                                        QStringLiteral("报警器"), QStringLiteral("状态"),
                                        QStringLiteral("确认")};
inline const QString ALERT_TERMINAL_LOST = QStringLiteral("联接中断");
inline const QString ALERT_BROKER_LOST = QStringLiteral("MQTT服务器联接中断");
inline const QString ALERT_HISTORY_FAILING = QStringLiteral("历史记录存储失败");
inline const QString ALERT_THIS_SERVER = QStringLiteral("本服务器");
inline const QString ALERT_UNACKNOWLEDGED = QStringLiteral("未确认");
inline const QString ALERT_ACKNOWLEDGED = QStringLiteral("已确认");
inline const QString ALERT_ACKNOWLEDGE_BUTTON = QStringLiteral("确认(&A)");
inline const QString ALERT_ACKNOWLEDGE_ALL_BUTTON = QStringLiteral("全部确认(&L)");
inline const QString ALERT_LIST_NAME = QStringLiteral("告警列表");
inline const QString ALERT_NONE = QStringLiteral("无告警");
inline const QString ALERT_TRAY_ENTRY = QStringLiteral("告警窗口(&A)");
inline const QString ALERT_NOTIFY_SUMMARY = QStringLiteral("告警");
// The alert window's state column, with a mark beside its colour.
inline QString AlertStateText(bool active, const QString& state)
{
    return active ? QStringLiteral("▲ %1").arg(state) : QStringLiteral("○ 已恢复：%1").arg(state);
}
// What is wrong with a unit, as the grid's mark lists it: "报警器2串口断开".
inline QString UnitFault(const QString& unit, const QString& state)
{
    return QStringLiteral("%1%2").arg(unit, state);
}
// "终端设备[10.0.0.5]报警器2串口断开，未确认", "本服务器MQTT服务器联接中断（refused），已恢复，
// 已确认".
inline QString AlertSentence(const QString& terminal, const QString& unit, const QString& state,
                             const QString& detail, bool active, bool acknowledged)
{
    const QString who =
        terminal.isEmpty() ? ALERT_THIS_SERVER : QStringLiteral("终端设备[%1]").arg(terminal);
    const QString what = detail.isEmpty()
                             ? QStringLiteral("%1%2%3").arg(who, unit, state)
                             : QStringLiteral("%1%2%3（%4）").arg(who, unit, state, detail);
    const QString& told = acknowledged ? ALERT_ACKNOWLEDGED : ALERT_UNACKNOWLEDGED;
    return active ? QStringLiteral("%1，%2").arg(what, told)
                  : QStringLiteral("%1，已恢复，%2").arg(what, told);
}
inline QString AlertNewLine(const QString& sentence)
{
    return QStringLiteral("新告警：%1").arg(sentence);
}
inline QString AlertAcknowledgedLine(const QString& sentence)
{
    return QStringLiteral("已确认：%1").arg(sentence);
}
inline QString AlertAllAcknowledgedLine(int count)
{
    return QStringLiteral("已确认全部告警（%1条）").arg(count);
}
// The main window's caption while alerts wait for their acknowledgement.
inline QString AlertCaption(const QString& title, int unacknowledged)
{
    return unacknowledged <= 0
               ? title
               : QStringLiteral("%1 [未确认告警%2条]").arg(title, QString::number(unacknowledged));
}
// A grid cell's name for a screen reader, "<its column>：<text>", "<its column>：无" when empty,
// with a row's faults "报警器个数：2，告警：报警器1串口断开、联接中断".
inline QString GridCellName(const QString& column, const QString& text,
                            const QStringList& faults = QStringList())
{
    const QString shown = text.isEmpty() ? QStringLiteral("无") : text;
    return faults.isEmpty() ? QStringLiteral("%1：%2").arg(column, shown)
                            : QStringLiteral("%1：%2，告警：%3")
                                  .arg(column, shown, faults.join(QStringLiteral("、")));
}
// The alarm count cell's tooltip beside its sign.
inline QString GridAlertTip(const QStringList& faults)
{
    return QStringLiteral("⚠告警：%1").arg(faults.join(QStringLiteral("、")));
}
// The address cell of a terminal on TLS: its tooltip, and its name for a screen reader.
inline QString GridSecurityTip(const QString& certificate)
{
    return QStringLiteral("TLS 证书【%1】").arg(certificate);
}
inline QString GridSecureCellName(const QString& column, const QString& text,
                                  const QString& certificate)
{
    return QStringLiteral("%1：%2，TLS 证书【%3】").arg(column, text, certificate);
}

// An MQTT command refused before anything was sent: the reason by its key, and the log line.
inline QString HubRefusalText(const QString& key)
{
    if (key == QStringLiteral("bad_payload"))
        return QStringLiteral("指令内容无法识别");
    if (key == QStringLiteral("unknown_terminal"))
        return QStringLiteral("无此终端");
    if (key == QStringLiteral("unknown_unit"))
        return QStringLiteral("无此报警器");
    if (key == QStringLiteral("not_connected"))
        return QStringLiteral("终端未联接");
    if (key == QStringLiteral("retained_command"))
        return QStringLiteral("保留的指令不执行");
    if (key == QStringLiteral("stale_command"))
        return QStringLiteral("指令已过时，不执行");
    if (key == QStringLiteral("terminal_online"))
        return QStringLiteral("终端在线，不能删除");
    return key;
}
inline QString HubRefusedLine(const QString& topic, const QString& text, const QString& detail)
{
    return QStringLiteral("◆MQTT指令【%1】未发送：%2（%3）").arg(topic, text, detail);
}
// Details for the lasting log only: the pane leaves them out.
// A connection as every detail names it, so that one grep finds all its lines.
inline QString ConnectionName(int slot, quint64 connection, const QString& address, quint16 port,
                              const QString& terminal = QString())
{
    const QString number = QString::number(slot);
    const QString id = QString::number(connection);
    const QString from = QString::number(port);
    return terminal.isEmpty()
               ? QStringLiteral("slot %1: connection %2 from %3 port %4")
                     .arg(number, id, address, from)
               : QStringLiteral("slot %1: connection %2 from %3 port %4, terminal \"%5\"")
                     .arg(number, id, address, from, terminal);
}
// The name the terminal on a connection goes by from now on, and where it came from.
inline QString TerminalNamedDetail(int slot, quint64 connection, const QString& name,
                                   const QString& source, int unitsNamed)
{
    return QStringLiteral("slot %1: connection %2 is terminal \"%3\" (%4), %5 unit name(s)")
        .arg(QString::number(slot), QString::number(connection), name, source,
             QString::number(unitsNamed));
}
inline const QString NAME_FROM_FRAME = QStringLiteral("its own name");
inline const QString NAME_FROM_CERTIFICATE = QStringLiteral("its certificate's name");
inline const QString NAME_FROM_ADDRESS = QStringLiteral("no name sent: its address");
inline QString NameTakenDetail(int slot, const QString& name, int otherSlot, const QString& given)
{
    return QStringLiteral("slot %1: terminal name \"%2\" is in use by the live connection on "
                          "slot %3, this one is \"%4\"")
        .arg(QString::number(slot), name, QString::number(otherSlot), given);
}
inline QString NameRefusedDetail(int slot, quint64 connection, const QString& sent,
                                 const QString& certificate)
{
    return QStringLiteral("slot %1: connection %2 names itself \"%3\" but its certificate names "
                          "\"%4\": names refused, it goes by \"%4\"")
        .arg(QString::number(slot), QString::number(connection), sent, certificate);
}
inline QString NamesIgnoredDetail(int slot, quint64 connection, const QString& why)
{
    return QStringLiteral("slot %1: connection %2: names frame ignored, %3")
        .arg(QString::number(slot), QString::number(connection), why);
}
inline const QString NAMES_NOT_UNDERSTOOD =
    QStringLiteral("not one whole frame of clean UTF-8 names");
inline const QString NAMES_BEFORE_ANNOUNCEMENT = QStringLiteral("it came before the announcement");
inline const QString NAMES_TOO_LATE = QStringLiteral("the terminal's name was settled already");
inline QString ConnectionOpenedDetail(int slot, quint64 connection, const QString& address,
                                      quint16 port)
{
    return QStringLiteral("%1 accepted").arg(ConnectionName(slot, connection, address, port));
}
inline QString ConnectionClosedDetail(int slot, quint64 connection, const QString& address,
                                      quint16 port)
{
    return QStringLiteral("%1 closed").arg(ConnectionName(slot, connection, address, port));
}
inline QString AnnouncementMissingDetail(int slot, int timeoutMs)
{
    return QStringLiteral("slot %1: no announcement within %2 ms, closing")
        .arg(QString::number(slot), QString::number(timeoutMs));
}
inline QString MadeRoomDetail(int slot, quint64 connection, const QString& address, quint16 port)
{
    return QStringLiteral("slot %1: connection %2 from %3 port %4 has not announced, closed for a "
                          "newcomer")
        .arg(QString::number(slot), QString::number(connection), address, QString::number(port));
}
// Connections refused or dropped before their peer was verified, one line for a whole storm.
inline QString StormDetail(int count, int seconds, const QString& sources, const QString& causes)
{
    return QStringLiteral("%1 connection(s) refused or dropped before verification (at most one "
                          "such line in %2 s); from %3; causes: %4")
        .arg(QString::number(count), QString::number(seconds), sources, causes);
}
inline QString StormCountDetail(const QString& what, int count)
{
    return QStringLiteral("%1 (%2)").arg(what, QString::number(count));
}
inline QString StormMoreSourcesDetail(int more)
{
    return QStringLiteral("%1 more addresses").arg(more);
}
// "a (3), b (1), 4 more addresses": the sources or causes of a storm line.
inline QString StormListDetail(const QStringList& parts)
{
    return parts.join(QStringLiteral(", "));
}
// The causes a storm line counts.
inline QString PendingDeadlineDetail(int milliseconds)
{
    return QStringLiteral("not verified or announced within %1 ms").arg(milliseconds);
}
inline const QString PENDING_ADDRESS_FULL_DETAIL =
    QStringLiteral("gave way to a newer connection from its address");
inline const QString PENDING_FULL_DETAIL = QStringLiteral("gave way to a newer connection");
inline const QString SLOTS_TRUSTED_DETAIL = QStringLiteral("every slot holds a verified terminal");
inline const QString PENDING_CLOSED_DETAIL = QStringLiteral("closed by the peer");
inline QString NoAnnouncementDetail(int bytes)
{
    return QStringLiteral("no announcement in its first %1 bytes").arg(bytes);
}
inline QString GaveWayDetail(int slot, quint64 connection, const QString& address, quint16 port)
{
    return QStringLiteral("slot %1: connection %2 from %3 port %4 gave way to a verified TLS "
                          "terminal")
        .arg(QString::number(slot), QString::number(connection), address, QString::number(port));
}
inline QString SentToNewConnectionDetail(int slot, quint64 picked, quint64 current)
{
    return QStringLiteral("slot %1: picked connection %2 is gone, sending to connection %3")
        .arg(QString::number(slot), QString::number(picked), QString::number(current));
}
// A counted report's log line, with the terminal it came from.
inline QString DeliveryCountedDetail(const QString& line, int slot, quint64 connection,
                                     const QString& address, quint16 port)
{
    return QStringLiteral("%1 (%2)").arg(line, ConnectionName(slot, connection, address, port));
}
// What the alarm panel's state line shows from now on, for the picked terminal and unit.
inline QString DeliveryLineDetail(const QString& terminal, int unit, const QString& line)
{
    return QStringLiteral("%1, unit %2: alarm panel state line: %3")
        .arg(terminal, QString::number(unit), line);
}
// The lasting log's one line of a command once it has its outcome, under 200 bytes with its
// date and category: "command 17: 127.0.0.1 connection 3 unit 2 声音1+闪光: 已执行（12:03:04）
// after 23 ms, from MQTT". Of the origin only its kind: the unit and terminal are in the line.
inline QString CommandRecordDetail(quint64 command, const QString& address, quint64 connection,
                                   int unit, const QString& mode, const QString& outcome,
                                   qint64 milliseconds, const QString& origin)
{
    constexpr int ADDRESS_SHOWN = 39; // characters: an IPv6 address in full
    constexpr int ORIGIN_SHOWN = 8;   // characters of the origin's first word
    const QString number = QString::number(command);
    const QString shownAddress = address.left(ADDRESS_SHOWN);
    const QString id = QString::number(connection);
    const QString unitNumber = QString::number(unit);
    const QString after = QString::number(milliseconds);
    if (origin.isEmpty())
        return QStringLiteral("command %1: %2 connection %3 unit %4 %5: %6 after %7 ms")
            .arg(number, shownAddress, id, unitNumber, mode, outcome, after);
    return QStringLiteral("command %1: %2 connection %3 unit %4 %5: %6 after %7 ms, from %8")
        .arg(number, shownAddress, id, unitNumber, mode, outcome, after,
             origin.section(QLatin1Char(' '), 0, 0).left(ORIGIN_SHOWN));
}
// A command's log line, with the terminal and unit it went to.
inline QString SentDetail(const QString& line, const QString& terminal, int unit)
{
    return QStringLiteral("%1 (%2, unit %3)").arg(line, terminal, QString::number(unit));
}
inline QString DeliveryIgnoredDetail(int slot, quint64 connection, const QString& address,
                                     quint16 port, const QString& frameText)
{
    return QStringLiteral("%1: report %2 not counted, no latest command of this connection waits "
                          "for it")
        .arg(ConnectionName(slot, connection, address, port), frameText);
}
inline QString DeliveryUnknownDetail(int slot, quint64 connection, const QString& address,
                                     quint16 port, const QString& frameText)
{
    return QStringLiteral("%1: report %2 not understood, no unit 1 to 8 or no known outcome")
        .arg(ConnectionName(slot, connection, address, port), frameText);
}
inline QString HealthReceivedDetail(int slot, quint64 connection, const QString& address,
                                    quint16 port, const QString& frameText, UnitHealth health)
{
    return QStringLiteral("%1: health %2, %3")
        .arg(ConnectionName(slot, connection, address, port), frameText, HealthText(health));
}
inline QString HealthIgnoredDetail(int slot, quint64 connection, const QString& address,
                                   quint16 port, const QString& frameText)
{
    return QStringLiteral("%1: health %2 not understood, no unit 1 to 8 or no known state")
        .arg(ConnectionName(slot, connection, address, port), frameText);
}
inline QString HealthNotAnnouncedDetail(int slot, quint64 connection, const QString& address,
                                        quint16 port, const QString& frameText, int announced)
{
    const QString name = ConnectionName(slot, connection, address, port);
    return announced == 0
               ? QStringLiteral("%1: health %2 ignored, the terminal has not announced")
                     .arg(name, frameText)
               : QStringLiteral("%1: health %2 ignored, the terminal announced units 1 to %3")
                     .arg(name, frameText, QString::number(announced));
}
inline QString HealthIgnoredSummaryDetail(int slot, quint64 connection, const QString& address,
                                          quint16 port, qint64 more, qint64 total)
{
    return QStringLiteral("%1: %2 more health frame(s) ignored, %3 in all")
        .arg(ConnectionName(slot, connection, address, port), QString::number(more),
             QString::number(total));
}
inline QString HealthHeldDetail(const QString& address, int unit, int told, int seconds)
{
    return QStringLiteral("terminal %1 unit %2 line state changes more than %3 times in %4 s: "
                          "the next changes are held back until then")
        .arg(address, QString::number(unit), QString::number(told), QString::number(seconds));
}
inline QString HealthReleasedDetail(const QString& address, int unit, int held, int seconds,
                                    UnitHealth latest)
{
    return QStringLiteral("terminal %1 unit %2: %3 line state changes held back in %4 s, now %5")
        .arg(address, QString::number(unit), QString::number(held), QString::number(seconds),
             HealthText(latest));
}
inline QString GroupSentDetail(int slot, quint64 connection, int button, int sent, int count)
{
    return QStringLiteral("slot %1: connection %2: command %3 to all units, %4 of %5 frames sent")
        .arg(QString::number(slot), QString::number(connection), QString::number(button),
             QString::number(sent), QString::number(count));
}

// Listening, in the lasting log and on the headless server's standard error.
inline QString CannotListenDetail(quint16 port, const QString& error)
{
    return QStringLiteral("cannot listen on TCP port %1: %2").arg(QString::number(port), error);
}
inline QString NotAPortDetail(const QString& portText)
{
    return QStringLiteral("cannot listen: '%1' is not a TCP port from 0 to 65535").arg(portText);
}
// A second program on a configuration a running server holds: it stops before the broker.
inline QString ConfigHeldText(const QString& path)
{
    return QStringLiteral("    配置文件【%1】已由运行中的服务器使用，本程序不再启动！   ")
        .arg(path);
}
inline QString ConfigHeldMessage(const QString& path, const QString& lockPath)
{
    return QStringLiteral("a running server holds the configuration %1 (lock %2)")
        .arg(path, lockPath);
}
inline QString CannotListenMessage(quint16 port)
{
    return QStringLiteral("cannot listen on port %1").arg(port);
}
// The start with the program's name and version, and a hub the settings refuse, with why.
inline QString StartedDetail(const QString& program, const QString& version)
{
    return QStringLiteral("%1 %2 started").arg(program, version);
}
inline QString StartedHeadlessDetail(const QString& program, const QString& version)
{
    return QStringLiteral("%1 %2 started without a window").arg(program, version);
}
inline QString NoHubDetail(const QString& why)
{
    return QStringLiteral("%1 - no MQTT hub").arg(why);
}
// The server without a display.
inline QString ConfigurationDetail(const QString& path)
{
    return QStringLiteral("configuration %1").arg(path);
}
inline QString NoTerminalName(int slot)
{
    return QStringLiteral("slot %1: no terminal").arg(slot);
}

// The command line: the description, each option's help and value name, and the usage errors.
inline const QString HELP_DESCRIPTION =
    QStringLiteral("Quillon server: the control point that sends alarm commands to the "
                   "terminals connected to it over TCP.");
inline const QString HELP_HEADLESS = QStringLiteral("Run without a window or display: listen at "
                                                    "once and run until SIGTERM or SIGINT.");
inline const QString HELP_CHECK_CONFIG =
    QStringLiteral("Check the configuration this command line would use: each unknown key, bad "
                   "value and unreadable file, then the port, broker and TLS it gives. Exit "
                   "status 0 without warnings, 1 with any.");
// fileName: the configuration file's name in both directories.
inline QString HelpConfig(const QString& fileName)
{
    return QStringLiteral("Read the configuration from <file> instead of "
                          "/etc/quillon/%1 (the package) or "
                          "$XDG_CONFIG_HOME/quillon/%1.")
        .arg(fileName);
}
inline const QString HELP_PORT = QStringLiteral("Listen for terminals on port <n>.");
inline const QString HELP_MQTT = QStringLiteral("Connect to the MQTT broker at <url>: "
                                                "mqtt://HOST:PORT, or mqtts://HOST:PORT for TLS.");
inline const QString HELP_MQTT_USER = QStringLiteral("Log in to the broker as <name>.");
inline const QString HELP_MQTT_PASSWORD_FILE =
    QStringLiteral("Read the broker password from the first line of <file>.");
inline const QString HELP_SITE =
    QStringLiteral("Name the site in MQTT topics (default: the host name).");
inline const QString HELP_FORGET =
    QStringLiteral("Ask the running server's MQTT hub to forget terminal <name>: its entities and "
                   "retained topics are removed (a connected terminal is refused), then end.");
inline QString ForgetNoBrokerMessage()
{
    return QStringLiteral("--forget needs an MQTT broker ([MQTT] Broker or --mqtt)");
}
inline QString ForgetUnreachableMessage(const QString& broker)
{
    return QStringLiteral("cannot reach the MQTT broker %1").arg(broker);
}
inline QString ForgetSentMessage(const QString& name, const QString& topic)
{
    return QStringLiteral("asked the hub to forget terminal %1 (%2)").arg(name, topic);
}
inline const QString HELP_TLS_CERT =
    QStringLiteral("The server's certificate (PEM) for terminals that speak TLS.");
inline const QString HELP_TLS_KEY = QStringLiteral("The private key of --tls-cert (PEM).");
inline const QString HELP_TLS_CA =
    QStringLiteral("The site CA (PEM) that must have signed every terminal's certificate.");
inline const QString HELP_TLS_CRL =
    QStringLiteral("A revocation list (PEM) of the site CA: its terminals are refused.");
inline const QString HELP_TLS_ONLY = QStringLiteral("Refuse every terminal that does not speak "
                                                    "TLS (default: plain terminals are still "
                                                    "served).");
inline const QString HELP_VALUE_FILE = QStringLiteral("file");
inline const QString HELP_VALUE_N = QStringLiteral("n");
inline const QString HELP_VALUE_URL = QStringLiteral("url");
inline const QString HELP_VALUE_NAME = QStringLiteral("name");
inline const QString HELP_VALUE_TLS_FILE = QStringLiteral("FILE");
inline QString BadPortOptionMessage(const QString& value)
{
    return QStringLiteral("--port %1 is not a port number from 1 to 65535").arg(value);
}
inline QString BadBrokerOptionMessage(const QString& url)
{
    return QStringLiteral("--mqtt %1 is not mqtt://HOST:PORT or mqtts://HOST:PORT").arg(url);
}
inline const QString TLS_ONLY_UNUSABLE =
    QStringLiteral("--tls-only needs --tls-cert, --tls-key and --tls-ca");

// The configuration file's refusals; a missing or unreadable file is in SharedTexts.
inline QString NotAnIniFileMessage(const QString& path)
{
    return QStringLiteral("configuration file %1 is not a valid INI file").arg(path);
}
inline QString BadPortSettingMessage(const QString& path)
{
    return QStringLiteral("%1: [Server] Port must be a number from 1 to 65535").arg(path);
}
inline QString BadBooleanMessage(const QString& group, const QString& key, const QString& value)
{
    return QStringLiteral("[%1] %2 must be true, false, yes, no, on, off, 1 or 0, not \"%3\"")
        .arg(group, key, value);
}
inline QString NotAFileMessage(const QString& path, const QString& why)
{
    return QStringLiteral("%1 cannot be used: %2").arg(path, why);
}
// A refused setting of the file, after the file's path.
inline QString InFileMessage(const QString& path, const QString& refusal)
{
    return QStringLiteral("%1: %2").arg(path, refusal);
}
inline QString BadBrokerSettingMessage(const QString& url)
{
    return QStringLiteral("MQTT broker %1 is not mqtt://HOST:PORT or mqtts://HOST:PORT").arg(url);
}
inline const QString CERT_WITHOUT_KEY_MESSAGE =
    QStringLiteral("[MQTT] CertFile and KeyFile go together: give both or neither");
inline QString WildcardPrefixMessage(const QString& topic)
{
    return QStringLiteral("topic prefix %1 holds an MQTT wildcard").arg(topic);
}
inline QString PasswordUnreadableMessage(const QString& path, const QString& error)
{
    return QStringLiteral("MQTT password file %1 cannot be read: %2").arg(path, error);
}

// The history store: its refusals, its lines in the lasting log, and what its rows say.
inline QString BadHistoryDatabaseMessage(const QString& database)
{
    return QStringLiteral("[History] Database %1 is not a file path, sqlite:PATH or "
                          "postgresql://USER@HOST[:PORT]/DATABASE")
        .arg(database);
}
inline QString BadHistoryDaysMessage(const QString& value)
{
    return QStringLiteral("[History] Days %1 is not a number of days from 1 to 100000").arg(value);
}
inline QString BadHistoryMegabytesMessage(const QString& value)
{
    return QStringLiteral("[History] MaxMegabytes %1 is not a number from 1 to 10000000")
        .arg(value);
}
inline QString BadLogMegabytesMessage(const QString& key, const QString& value)
{
    return QStringLiteral("[Log] %1 %2 is not a number from 1 to 10000000").arg(key, value);
}
inline QString LogTotalBelowDailyMessage(qint64 total, qint64 daily)
{
    return QStringLiteral("[Log] TotalMegabytes %1 is less than DailyMegabytes %2")
        .arg(QString::number(total), QString::number(daily));
}
inline QString HistoryPasswordUnreadableMessage(const QString& path, const QString& error)
{
    return QStringLiteral("history password file %1 cannot be read: %2").arg(path, error);
}
inline QString NoSqlDriverDetail(const QString& driver)
{
    return QStringLiteral("Qt SQL driver %1 is not installed").arg(driver);
}
inline QString HistoryMissingDetail(const QString& path)
{
    return QStringLiteral("no history store at %1").arg(path);
}
inline QString HistoryNoDirectoryDetail(const QString& directory)
{
    return QStringLiteral("directory %1 cannot be made").arg(directory);
}
// A store error whose driver says nothing.
inline const QString HISTORY_UNKNOWN_ERROR_DETAIL = QStringLiteral("unknown error");
inline const QString HISTORY_NO_WAL_DETAIL = QStringLiteral("the file cannot be put in WAL mode");
inline QString HistoryFailingDetail(const QString& where, const QString& cause)
{
    return QStringLiteral("history store %1 cannot be written: %2; alarms go on, the rows wait "
                          "in memory and the store is tried again")
        .arg(where, cause);
}
inline QString HistoryRecoveredDetail(const QString& where, qint64 waiting, qint64 dropped)
{
    if (dropped <= 0)
        return QStringLiteral("history store %1 is written again, %2 rows that waited go in")
            .arg(where, QString::number(waiting));
    return QStringLiteral("history store %1 is written again, %2 rows that waited go in, %3 rows "
                          "were let go while it failed")
        .arg(where, QString::number(waiting), QString::number(dropped));
}
inline QString HistoryLostAtEndDetail(const QString& where, qint64 rows)
{
    return QStringLiteral("history store %1: %2 rows that waited could not be written before the "
                          "end")
        .arg(where, QString::number(rows));
}
inline QString HistoryNearBoundDetail(const QString& where, qint64 used, qint64 bound)
{
    return QStringLiteral("history store %1 holds %2 MB of its bound of %3 MB ([History] "
                          "MaxMegabytes); at the bound its oldest rows are removed")
        .arg(where, QString::number(used / (1024 * 1024)), QString::number(bound / (1024 * 1024)));
}
inline QString HistoryOpenedDetail(const QString& where)
{
    return QStringLiteral("history store %1").arg(where);
}
// A command from the window as the history keeps its origin, with the operator's login.
inline QString HistoryWindowOrigin(bool allUnits, const QString& login)
{
    return allUnits ? QStringLiteral("全部（%1）").arg(login)
                    : QStringLiteral("窗口（%1）").arg(login);
}
inline QString HistoryConnectedText(const QString& port)
{
    return QStringLiteral("终端联接，端口%1").arg(port);
}
inline QString HistoryAnnouncedText(const QString& count)
{
    return QStringLiteral("报警器个数%1").arg(count);
}
inline const QString HISTORY_DROPPED_TEXT = QStringLiteral("联接中断");
// An outcome code of the store as the viewer and the export show it.
inline QString HistoryOutcomeText(const QString& outcome)
{
    if (outcome == QStringLiteral("confirmed"))
        return DELIVERY_CONFIRMED;
    if (outcome == QStringLiteral("no_answer"))
        return DELIVERY_NO_ANSWER;
    if (outcome == QStringLiteral("wrong_answer"))
        return DELIVERY_WRONG_ANSWER;
    if (outcome == QStringLiteral("not_written"))
        return OUTCOME_NOT_WRITTEN;
    if (outcome == QStringLiteral("unconfirmed"))
        return DELIVERY_UNCONFIRMED;
    if (outcome == QStringLiteral("pending"))
        return QStringLiteral("未知");
    return outcome;
}
inline QString HistoryOutcomeDetail(const QString& outcome, bool connectionGone)
{
    if (outcome == QStringLiteral("no_answer"))
        return QStringLiteral("报警器在应答时限内未应答");
    if (outcome == QStringLiteral("wrong_answer"))
        return QStringLiteral("报警器的应答与指令不符");
    if (outcome == QStringLiteral("not_written"))
        return QStringLiteral("串口未打开");
    if (outcome == QStringLiteral("unconfirmed"))
        return connectionGone ? QStringLiteral("终端联接中断，未报告结果")
                              : QStringLiteral("终端未报告结果");
    return QString();
}
inline const QString HISTORY_HEADERS[] = {QStringLiteral("发送时间"), QStringLiteral("来源"),
                                          QStringLiteral("终端"),     QStringLiteral("终端IP"),
                                          QStringLiteral("报警器"),   QStringLiteral("报警器名称"),
                                          QStringLiteral("指令"),     QStringLiteral("完成时间"),
                                          QStringLiteral("结果"),     QStringLiteral("详情")};
inline const QString HISTORY_NO_COMMAND = QStringLiteral("其他指令");
inline const QString HISTORY_EVENT_HEADERS[] = {QStringLiteral("时间"),   QStringLiteral("事件"),
                                                QStringLiteral("终端"),   QStringLiteral("终端IP"),
                                                QStringLiteral("报警器"), QStringLiteral("内容")};
// An event kind of the store as the export shows it.
inline QString HistoryEventText(const QString& kind)
{
    if (kind == QStringLiteral("terminal_connected"))
        return QStringLiteral("终端联接");
    if (kind == QStringLiteral("terminal_announced"))
        return QStringLiteral("终端报告报警器个数");
    if (kind == QStringLiteral("terminal_dropped"))
        return QStringLiteral("终端断开");
    if (kind == QStringLiteral("unit_health"))
        return QStringLiteral("串口状态");
    if (kind == QStringLiteral("alert"))
        return QStringLiteral("告警");
    if (kind == QStringLiteral("alert_cleared"))
        return QStringLiteral("告警解除");
    if (kind == QStringLiteral("server_started"))
        return QStringLiteral("服务器启动");
    if (kind == QStringLiteral("server_stopped"))
        return QStringLiteral("服务器停止");
    if (kind == QStringLiteral("server_reloaded"))
        return QStringLiteral("服务器重读配置");
    return kind;
}
// The viewer.
inline const QString HISTORY_TITLE = QStringLiteral("历史记录");
inline const QString HISTORY_SINCE = QStringLiteral("从");
inline const QString HISTORY_UNTIL = QStringLiteral("到");
inline const QString HISTORY_TERMINAL = QStringLiteral("终端");
inline const QString HISTORY_UNIT = QStringLiteral("报警器");
inline const QString HISTORY_OUTCOME = QStringLiteral("结果");
inline const QString HISTORY_ANY = QStringLiteral("全部");
inline const QString HISTORY_SEARCH = QStringLiteral("查询");
inline const QString HISTORY_NEWER = QStringLiteral("上一页");
inline const QString HISTORY_OLDER = QStringLiteral("下一页");
inline const QString HISTORY_EXPORT = QStringLiteral("导出CSV…");
inline const QString HISTORY_TABLE_NAME = QStringLiteral("指令历史");
inline const QString HISTORY_EXPORT_FILTER = QStringLiteral("CSV 文件 (*.csv)");
inline QString HistoryPageText(int page, int rows)
{
    return QStringLiteral("第%1页，%2条").arg(QString::number(page), QString::number(rows));
}
inline QString HistoryUnavailableText(const QString& cause)
{
    return QStringLiteral("历史记录无法读取：%1").arg(cause);
}
inline QString HistoryExportedText(qint64 rows, const QString& path)
{
    return QStringLiteral("已导出%1条：%2").arg(QString::number(rows), path);
}
inline QString HistoryExportFailedText(const QString& path, const QString& cause)
{
    return QStringLiteral("导出失败：%1（%2）").arg(path, cause);
}
// The command line's history.
inline const QString HELP_HISTORY = QStringLiteral(
    "Print the command history of the configured store to standard output, newest first, and "
    "exit (the store may be in use by a running server).");
inline const QString HELP_SINCE =
    QStringLiteral("With --history: commands sent at or after <time> (YYYY-MM-DD[ HH:MM[:SS]], "
                   "local time).");
inline const QString HELP_UNTIL =
    QStringLiteral("With --history: commands sent at or before <time>.");
inline const QString HELP_TERMINAL = QStringLiteral("With --history: only terminal <name>.");
inline const QString HELP_UNIT = QStringLiteral("With --history: only alarm unit <n> (1 to 8).");
inline const QString HELP_OUTCOME = QStringLiteral(
    "With --history: only outcome <o>: confirmed, no_answer, wrong_answer, not_written, "
    "unconfirmed, pending (or 已执行, 无应答, 应答错误, 未发送, 终端未确认, 未知).");
inline const QString HELP_EVENTS = QStringLiteral(
    "With --history: the events instead of the commands: terminals connecting, announcing and "
    "dropping, the units' health, alerts and their clearing, the server's start and stop.");
inline const QString HELP_CSV =
    QStringLiteral("With --history: CSV (RFC 4180, UTF-8 with a byte-order mark).");
inline const QString HELP_VALUE_TIME = QStringLiteral("time");
inline const QString HELP_VALUE_OUTCOME = QStringLiteral("o");
inline QString BadTimeOptionMessage(const QString& option, const QString& value)
{
    return QStringLiteral("--%1 %2 is not a time YYYY-MM-DD[ HH:MM[:SS]]").arg(option, value);
}
inline QString BadUnitOptionMessage(const QString& value)
{
    return QStringLiteral("--unit %1 is not an alarm unit from 1 to 8").arg(value);
}
inline QString BadOutcomeOptionMessage(const QString& value)
{
    return QStringLiteral("--outcome %1 is not an outcome (see --help)").arg(value);
}
inline QString HistoryOnlyOptionMessage(const QString& option)
{
    return QStringLiteral("--%1 goes with --history").arg(option);
}
inline QString HistoryUnreadableMessage(const QString& where, const QString& cause)
{
    return QStringLiteral("history store %1 cannot be read: %2").arg(where, cause);
}

// The MQTT hub: why a payload names no command, the details of a refused command, where a
// command came from, and the hub's and the broker client's lines in the lasting log.
inline const QString PAYLOAD_EMPTY = QStringLiteral("empty payload");
inline QString PayloadJsonDetail(const QString& parseError)
{
    return QStringLiteral("JSON not understood: %1").arg(parseError);
}
inline const QString PAYLOAD_NOT_UTF8 = QStringLiteral("payload is not UTF-8 text");
inline const QString PAYLOAD_NO_COMMAND = QStringLiteral("payload names none of the six commands");
inline const QString PAYLOAD_BAD_MODE = QStringLiteral("\"mode\" is none of the six commands");
inline const QString PAYLOAD_NO_MODE_OR_STATE =
    QStringLiteral("JSON without \"mode\" or \"state\"");
inline const QString PAYLOAD_BAD_STATE = QStringLiteral("\"state\" is neither ON nor OFF");
inline const QString PAYLOAD_BAD_TONE = QStringLiteral("\"tone\" is none of the five tones");
inline const QString RETAINED_DETAIL = QStringLiteral("retained commands are not carried out");
inline const QString NO_TERMINAL_CONNECTED_DETAIL =
    QStringLiteral("no terminal with announced units is connected");
inline QString TerminalNotConnectedDetail(const QString& name)
{
    return QStringLiteral("terminal %1 is not connected").arg(name);
}
inline QString NoSuchTerminalDetail(const QString& name)
{
    return QStringLiteral("no terminal %1").arg(name);
}
inline QString NoUnitAnnouncedDetail(const QString& name)
{
    return QStringLiteral("terminal %1 has announced no unit").arg(name);
}
inline QString NoSuchUnitDetail(const QString& name, const QString& unit, int announced)
{
    return QStringLiteral("terminal %1 has no unit %2 (%3 announced)")
        .arg(name, unit, QString::number(announced));
}
// "MQTT quillon/site/set": the origin a command from the hub is logged and published with.
inline QString MqttOrigin(const QString& topic)
{
    return QStringLiteral("MQTT %1").arg(topic);
}
// The name Home Assistant shows for a terminal's device.
inline QString HubDeviceName(const QString& site, const QString& terminal)
{
    return QStringLiteral("Quillon %1 %2").arg(site, terminal);
}
inline QString HubStartedDetail(const QString& broker, const QString& prefix)
{
    return QStringLiteral("MQTT hub for %1 under %2").arg(broker, prefix);
}
inline QString UnitsRemovedDetail(const QString& name, int first, int last)
{
    return QStringLiteral("MQTT: terminal %1: units %2 to %3 removed from the broker")
        .arg(name, QString::number(first), QString::number(last));
}
inline QString StaleCommandDetail(qint64 awayMs, int maxAgeMs)
{
    if (awayMs < 0)
        return QStringLiteral("kept by the broker while the hub was away for an unknown time, "
                              "longer than the %1 ms a command may wait")
            .arg(maxAgeMs);
    return QStringLiteral("kept by the broker while the hub was away for %1 ms, longer than the "
                          "%2 ms a command may wait")
        .arg(QString::number(awayMs), QString::number(maxAgeMs));
}
inline const QString PAYLOAD_NOT_A_NAME =
    QStringLiteral("the payload is not a terminal's name in UTF-8");
inline QString TerminalOnlineDetail(const QString& name)
{
    return QStringLiteral("terminal %1 is connected").arg(name);
}
inline QString TerminalForgottenLine(const QString& name)
{
    return QStringLiteral("◆终端设备[%1]已从MQTT中删除").arg(name);
}
// Another server's hub is online under this hub's prefix: this one publishes nothing.
inline QString HubPrefixTakenDetail(const QString& prefix, const QString& instance,
                                    const QString& host, const QString& since)
{
    return QStringLiteral("MQTT hub not started: another server (instance %2 on host %3, since "
                          "%4) is online under the topic prefix %1 on this broker; give each "
                          "server a site of its own ([MQTT] Site= or TopicPrefix=, or --site)")
        .arg(prefix, instance, host.isEmpty() ? QStringLiteral("?") : host,
             since.isEmpty() ? QStringLiteral("?") : since);
}
inline QString StaleTerminalDetail(const QString& name)
{
    return QStringLiteral("MQTT: terminal %1 from an earlier run set offline").arg(name);
}
inline QString EmptyMessageDetail(const QString& topic)
{
    return QStringLiteral("MQTT: empty message on %1 ignored").arg(topic);
}
inline const QString MQTT_NO_CLIENT_DETAIL = QStringLiteral("MQTT: no client could be made");
inline QString MqttSettingsRefusedDetail(const QString& broker, const QString& error)
{
    return QStringLiteral("MQTT: settings for %1 refused: %2").arg(broker, error);
}
// The broker client's steps, as a lost session names the one that failed.
inline const QString MQTT_STEP_READ = QStringLiteral("read");
inline const QString MQTT_STEP_WRITE = QStringLiteral("write");
inline const QString MQTT_STEP_KEEP_ALIVE = QStringLiteral("keep-alive");
inline const QString MQTT_STEP_CONNECT = QStringLiteral("connect");
inline QString MqttStepFailedDetail(const QString& step, const QString& reason)
{
    return QStringLiteral("%1 failed: %2").arg(step, reason);
}
// The causes of a failed attempt an operator acts on, each with the system's own words.
inline QString MqttRefusedCause(const QString& error)
{
    return QStringLiteral("refused: nothing listens on the broker's port (%1)").arg(error);
}
inline QString MqttUnreachableCause(const QString& error)
{
    return QStringLiteral("unreachable: no route to the broker or no answer (%1)").arg(error);
}
inline QString MqttUntrustedCause(const QString& error)
{
    return QStringLiteral("the broker's certificate is not trusted or not made out to its "
                          "address (%1)")
        .arg(error);
}
inline QString MqttNameMismatchCause(const QString& host, const QString& error)
{
    return QStringLiteral("the broker's certificate is not made out to %1 (%2)").arg(host, error);
}
inline QString MqttLostDetail(const QString& broker, const QString& reason)
{
    return QStringLiteral("MQTT: connection to %1 lost (%2)").arg(broker, reason);
}
inline QString MqttCannotConnectDetail(const QString& broker, const QString& reason)
{
    return QStringLiteral("MQTT: cannot connect to %1 (%2), trying again").arg(broker, reason);
}
inline QString MqttPublishFailedDetail(const QString& topic, const QString& error)
{
    return QStringLiteral("MQTT: publishing on %1 failed: %2").arg(topic, error);
}
inline QString MqttSubscribeFailedDetail(const QString& filter, const QString& error)
{
    return QStringLiteral("MQTT: subscribing to %1 failed: %2").arg(filter, error);
}
// SIGHUP: the configuration read again, and what changed.
inline QString ReloadDetail(const QString& path)
{
    return QStringLiteral("signal 1 received: reading the configuration %1 again").arg(path);
}
inline QString ReloadRefusedDetail(const QString& error)
{
    return QStringLiteral("configuration not reloaded, the running one stays: %1").arg(error);
}
inline const QString RELOAD_UNCHANGED_DETAIL =
    QStringLiteral("configuration reloaded: nothing changed");
inline QString ReloadTlsDetail(const QString& certificateName)
{
    return QStringLiteral("configuration reloaded: TLS for new handshakes with certificate %1; "
                          "connected terminals stay")
        .arg(certificateName);
}
inline const QString RELOAD_TLS_OFF_DETAIL =
    QStringLiteral("configuration reloaded: TLS off for new connections; connected terminals stay");
inline QString ReloadPortDetail(quint16 from, quint16 to)
{
    return QStringLiteral("configuration reloaded: listening on port %1 instead of %2; connected "
                          "terminals stay")
        .arg(QString::number(to), QString::number(from));
}
inline QString ReloadPortFailedDetail(quint16 port, quint16 kept)
{
    return QStringLiteral("configuration reloaded, but port %1 cannot be opened: still listening "
                          "on %2")
        .arg(QString::number(port), QString::number(kept));
}
inline const QString RELOAD_BROKER_DETAIL =
    QStringLiteral("configuration reloaded: the MQTT hub connects again with the new settings");
inline QString ReloadHistoryDetail(const QString& where)
{
    return QStringLiteral("configuration reloaded: the history is written to %1 from now on")
        .arg(where);
}
inline QString ReloadHistoryFailedDetail(const QString& where, const QString& cause,
                                         const QString& kept)
{
    return QStringLiteral("configuration reloaded, but the history store %1 cannot be opened: %2; "
                          "still writing to %3")
        .arg(where, cause, kept);
}
inline QString ReloadRetentionDetail(int days, qint64 megabytes)
{
    return QStringLiteral("configuration reloaded: the history keeps %1 days, at most %2 MB")
        .arg(QString::number(days), QString::number(megabytes));
}
inline QString MqttConnectedDetail(const QString& broker)
{
    return QStringLiteral("MQTT: connected to %1").arg(broker);
}
} // namespace ServerTexts
