#pragma once

#include "unithealth.h"

#include <QString>
#include <QStringList>

// Every text the server shows, in one place.
namespace ServerTexts {
inline const QString WINDOW_TITLE = QStringLiteral("QuillonV1.0");
inline const QString SECOND_COPY = QStringLiteral("服务器端软件已运行！");
inline const QString SECOND_COPY_TITLE = QStringLiteral("出错提示");
inline const QString CLOSE_QUESTION = QStringLiteral("    是否关闭本系统？   ");
inline const QString CLOSE_TITLE = QStringLiteral("系统提示");
inline const QString LISTEN_FAILED = QStringLiteral("    网络端口号打开失败！   ");
inline const QString LISTEN_FAILED_TITLE = QStringLiteral("错误提示");

inline const QString EXIT_CAPTION = QStringLiteral("关闭系统");
inline const QString START_LISTEN = QStringLiteral("开始侦听");
inline const QString STOP_LISTEN = QStringLiteral("停止侦听");
inline const QString PORT_LABEL = QStringLiteral("侦听端口");
inline const QString DEFAULT_PORT = QStringLiteral("50000");
inline const QString TERMINAL_IP_LABEL = QStringLiteral("终端IP地址");
inline const QString ALARM_COUNT_LABEL = QStringLiteral("报警器个数");

// What a screen reader is told: a unit button "报警器N", a grid cell "<its column>：<text>"
// and an empty one "<its column>：无".
inline const QString UNIT_NAME = QStringLiteral("报警器");
inline const QString CELL_NAME_SEPARATOR = QStringLiteral("：");
inline const QString CELL_EMPTY = QStringLiteral("无");

inline const QString GRID_HEADERS[] = {QStringLiteral("序号"), QStringLiteral("联接时间"),
                                       QStringLiteral("终端IP"), QStringLiteral("端口"),
                                       QStringLiteral("报警器个数")};

// Log lines of the listener and the slots.
inline QString ListenStartedLine(const QString& ip, const QString& port)
{
    return QStringLiteral("◆设备[") + ip + QStringLiteral("：") + port +
           QStringLiteral("]开始侦听");
}
inline const QString LISTEN_FAILED_LINE = QStringLiteral("◆设备的网络端口号打开失败");
inline QString ListenStoppedLine(const QString& ip, const QString& port)
{
    return QStringLiteral("◆设备的[") + ip + QStringLiteral("：") + port +
           QStringLiteral("]端口已经成功关闭");
}
inline QString TerminalRequestLine(const QString& address)
{
    return QStringLiteral("◆终端设备[") + address + QStringLiteral("]请求联接......");
}
inline QString TerminalClosedLine(const QString& address)
{
    return QStringLiteral("◆终端设备[") + address + QStringLiteral("]成功关闭。");
}

// The alarm panel's line on the last command to the picked unit, and the log's delivery lines.
inline const QString DELIVERY_UNIT = QStringLiteral("报警器");
inline const QString DELIVERY_COLON = QStringLiteral("：");
inline const QString DELIVERY_WAITING = QStringLiteral("等待应答……");
inline const QString DELIVERY_CONFIRMED = QStringLiteral("已执行");
inline const QString DELIVERY_TIME_OPEN = QStringLiteral("（");
inline const QString DELIVERY_TIME_CLOSE = QStringLiteral("）");
inline const QString DELIVERY_NO_ANSWER = QStringLiteral("无应答");
inline const QString DELIVERY_WRONG_ANSWER = QStringLiteral("应答错误");
inline const QString DELIVERY_NOT_WRITTEN = QStringLiteral("未发送（串口未打开）");
inline const QString DELIVERY_UNCONFIRMED = QStringLiteral("终端未确认");
inline const QString LOG_DELIVERY_BEFORE = QStringLiteral("→收到【");
inline const QString LOG_DELIVERY_UNIT = QStringLiteral("】报警器");
inline const QString LOG_DELIVERY_CONFIRMED = QStringLiteral("执行成功");
inline const QString LOG_DELIVERY_NO_ANSWER = QStringLiteral("无应答");
inline const QString LOG_DELIVERY_WRONG_ANSWER = QStringLiteral("应答错误");
inline const QString LOG_DELIVERY_NOT_WRITTEN = QStringLiteral("未发送");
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
// The health mark's name for a screen reader, "报警器2串口状态：串口断开"; the option's
// description is the state alone.
inline const QString HEALTH_MARK_SUBJECT = QStringLiteral("串口状态：");
// The option that sends to every unit of the picked terminal, and what a screen reader hears.
inline const QString ALL_UNITS_CAPTION = QStringLiteral("全部");
inline const QString ALL_UNITS_NAME = QStringLiteral("全部报警器");
inline const QString ALERT_TITLE = QStringLiteral("报警器告警");
inline const QString ALERT_CLEARED_TITLE = QStringLiteral("报警器恢复");
// A unit as alerts name it: "3", or "3（B栋3楼东楼梯）" with the place its terminal gave it.
inline QString UnitShown(int unit, const QString& place)
{
    return place.isEmpty()
               ? QString::number(unit)
               : QString::number(unit) + QStringLiteral("（") + place + QStringLiteral("）");
}
inline QString UnitHealthAlertLine(const QString& address, const QString& unit, UnitHealth health)
{
    return QStringLiteral("◆终端设备[") + address + QStringLiteral("]报警器") + unit +
           HealthText(health) + QStringLiteral("！");
}
inline QString UnitHealthClearedLine(const QString& address, const QString& unit)
{
    return QStringLiteral("◆终端设备[") + address + QStringLiteral("]报警器") + unit +
           QStringLiteral("串口恢复正常");
}
// The alarm panel's unit option beyond its number, for its tooltip and accessible description:
// "终端：一号厅；位置：B栋3楼东楼梯". Empty for a terminal without names.
inline const QString DESCRIPTION_SEPARATOR = QStringLiteral("；");
inline QString UnitDescription(const QString& terminal, const QString& place)
{
    QStringList parts;
    if (!terminal.isEmpty())
        parts << QStringLiteral("终端：") + terminal;
    if (!place.isEmpty())
        parts << QStringLiteral("位置：") + place;
    return parts.join(DESCRIPTION_SEPARATOR);
}
inline QString UnitPlace(int unit, const QString& place)
{
    return UNIT_NAME + QString::number(unit) + QStringLiteral("：") + place;
}
// The picked row's accessible description: "终端：一号厅；报警器1：B栋3楼东楼梯；...".
inline QString RowDescription(const QString& terminal, const QStringList& unitPlaces)
{
    QStringList parts;
    if (!terminal.isEmpty())
        parts << QStringLiteral("终端：") + terminal;
    parts << unitPlaces;
    return parts.join(DESCRIPTION_SEPARATOR);
}
inline QString TerminalLostLine(const QString& address)
{
    return QStringLiteral("◆终端设备[") + address + QStringLiteral("]联接中断！");
}
inline QString TerminalBackLine(const QString& address)
{
    return QStringLiteral("◆终端设备[") + address + QStringLiteral("]恢复联接");
}
// A terminal whose names frame its certificate contradicts: it goes by the certificate's name.
inline QString NameRefusedLine(const QString& address, const QString& sent,
                               const QString& certificate)
{
    return QStringLiteral("◆终端设备[") + address + QStringLiteral("]自称【") + sent +
           QStringLiteral("】与证书【") + certificate + QStringLiteral("】不符，已拒绝其名称");
}
// A second live connection that claims a name in use gets the name with a "~2" tail.
inline QString NameTakenLine(const QString& name, const QString& given)
{
    return QStringLiteral("◆终端名称【") + name + QStringLiteral("】已被占用，本联接称为【") +
           given + QStringLiteral("】");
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
inline const QString ALERT_ACTIVE_MARK = QStringLiteral("▲ ");
inline const QString ALERT_CLEARED_MARK = QStringLiteral("○ 已恢复：");
inline const QString ALERT_UNACKNOWLEDGED = QStringLiteral("未确认");
inline const QString ALERT_ACKNOWLEDGED = QStringLiteral("已确认");
inline const QString ALERT_ACKNOWLEDGE_BUTTON = QStringLiteral("确认(&A)");
inline const QString ALERT_ACKNOWLEDGE_ALL_BUTTON = QStringLiteral("全部确认(&L)");
inline const QString ALERT_LIST_NAME = QStringLiteral("告警列表");
inline const QString ALERT_NONE = QStringLiteral("无告警");
inline const QString ALERT_TRAY_ENTRY = QStringLiteral("告警窗口(&A)");
inline const QString ALERT_NOTIFY_SUMMARY = QStringLiteral("告警");
// "终端设备[10.0.0.5]报警器2串口断开", "本服务器MQTT服务器联接中断（refused）", with ", 已恢复"
// and "，已确认" / "，未确认" behind.
inline QString AlertSentence(const QString& terminal, const QString& unit, const QString& state,
                             const QString& detail, bool active, bool acknowledged)
{
    QString sentence = terminal.isEmpty()
                           ? ALERT_THIS_SERVER
                           : QStringLiteral("终端设备[") + terminal + QStringLiteral("]");
    sentence += unit + state;
    if (!detail.isEmpty())
        sentence += QStringLiteral("（") + detail + QStringLiteral("）");
    if (!active)
        sentence += QStringLiteral("，已恢复");
    sentence += QStringLiteral("，") + (acknowledged ? ALERT_ACKNOWLEDGED : ALERT_UNACKNOWLEDGED);
    return sentence;
}
inline QString AlertNewLine(const QString& sentence)
{
    return QStringLiteral("新告警：") + sentence;
}
inline QString AlertAcknowledgedLine(const QString& sentence)
{
    return QStringLiteral("已确认：") + sentence;
}
inline QString AlertAllAcknowledgedLine(int count)
{
    return QStringLiteral("已确认全部告警（%1条）").arg(count);
}
// The main window's caption while alerts wait for their acknowledgement.
inline QString AlertCaption(const QString& title, int unacknowledged)
{
    return unacknowledged <= 0 ? title
                               : title + QStringLiteral(" [未确认告警%1条]").arg(unacknowledged);
}
// The unit's name in alerts: "报警器3", or with the place its terminal gave it
// "报警器3（B栋3楼东楼梯）".
inline QString AlertUnitName(int unit, const QString& place = QString())
{
    const QString name = QStringLiteral("报警器") + QString::number(unit);
    return place.isEmpty() ? name : name + QStringLiteral("（") + place + QStringLiteral("）");
}
// A grid row's mark: a sign in its alarm count cell, said to a screen reader after the count.
inline const QString GRID_ALERT_SIGN = QStringLiteral("⚠");
inline QString GridAlertMark(const QStringList& faults)
{
    return QStringLiteral("，告警：") + faults.join(QStringLiteral("、"));
}
// The state line after a command to every unit: "全部报警器：7/8已执行，1无应答".
inline QString GroupLine(int total, int confirmed, int waiting, int noAnswer, int wrongAnswer,
                         int notWritten, int unconfirmed)
{
    QString line = ALL_UNITS_NAME + QStringLiteral("：%1/%2").arg(confirmed).arg(total) +
                   QStringLiteral("已执行");
    const auto part = [&line](int count, const QString& what) {
        if (count > 0)
            line += QStringLiteral("，") + QString::number(count) + what;
    };
    part(waiting, QStringLiteral("等待应答"));
    part(noAnswer, QStringLiteral("无应答"));
    part(wrongAnswer, QStringLiteral("应答错误"));
    part(notWritten, QStringLiteral("未发送"));
    part(unconfirmed, QStringLiteral("终端未确认"));
    return line;
}

// Where a command came from other than the window, after its sent line.
inline QString CommandOriginSuffix(const QString& origin)
{
    return origin.isEmpty() ? QString() : QStringLiteral("（来自") + origin + QStringLiteral("）");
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
    return QStringLiteral("◆MQTT指令【") + topic + QStringLiteral("】未发送：") + text +
           QStringLiteral("（") + detail + QStringLiteral("）");
}
// Details for the lasting log only: the pane leaves them out.
// A connection as every detail names it, so that one grep finds all its lines.
inline QString ConnectionName(int slot, quint64 connection, const QString& address, quint16 port,
                              const QString& terminal = QString())
{
    const QString name = QStringLiteral("slot %1: connection %2 from %3 port %4")
                             .arg(slot)
                             .arg(connection)
                             .arg(address)
                             .arg(port);
    return terminal.isEmpty() ? name : name + QStringLiteral(", terminal \"%1\"").arg(terminal);
}
// The name the terminal on a connection goes by from now on, and where it came from.
inline QString TerminalNamedDetail(int slot, quint64 connection, const QString& name,
                                   const QString& source, int unitsNamed)
{
    return QStringLiteral("slot %1: connection %2 is terminal \"%3\" (%4), %5 unit name(s)")
        .arg(slot)
        .arg(connection)
        .arg(name, source)
        .arg(unitsNamed);
}
inline const QString NAME_FROM_FRAME = QStringLiteral("its own name");
inline const QString NAME_FROM_CERTIFICATE = QStringLiteral("its certificate's name");
inline const QString NAME_FROM_ADDRESS = QStringLiteral("no name sent: its address");
inline QString NameTakenDetail(int slot, const QString& name, int otherSlot, const QString& given)
{
    return QStringLiteral("slot %1: terminal name \"%2\" is in use by the live connection on "
                          "slot %3, this one is \"%4\"")
        .arg(slot)
        .arg(name)
        .arg(otherSlot)
        .arg(given);
}
inline QString NameRefusedDetail(int slot, quint64 connection, const QString& sent,
                                 const QString& certificate)
{
    return QStringLiteral("slot %1: connection %2 names itself \"%3\" but its certificate names "
                          "\"%4\": names refused, it goes by \"%4\"")
        .arg(slot)
        .arg(connection)
        .arg(sent, certificate);
}
inline QString NamesIgnoredDetail(int slot, quint64 connection, const QString& why)
{
    return QStringLiteral("slot %1: connection %2: names frame ignored, %3")
        .arg(slot)
        .arg(connection)
        .arg(why);
}
inline const QString NAMES_NOT_UNDERSTOOD =
    QStringLiteral("not one whole frame of clean UTF-8 names");
inline const QString NAMES_BEFORE_ANNOUNCEMENT = QStringLiteral("it came before the announcement");
inline const QString NAMES_TOO_LATE = QStringLiteral("the terminal's name was settled already");
inline QString ConnectionOpenedDetail(int slot, quint64 connection, const QString& address,
                                      quint16 port)
{
    return ConnectionName(slot, connection, address, port) + QStringLiteral(" accepted");
}
inline QString ConnectionClosedDetail(int slot, quint64 connection, const QString& address,
                                      quint16 port)
{
    return ConnectionName(slot, connection, address, port) + QStringLiteral(" closed");
}
inline QString AnnouncementMissingDetail(int slot, int timeoutMs)
{
    return QStringLiteral("slot %1: no announcement within %2 ms, closing")
        .arg(slot)
        .arg(timeoutMs);
}
inline QString MadeRoomDetail(int slot, quint64 connection, const QString& address, quint16 port)
{
    return QStringLiteral("slot %1: connection %2 from %3 port %4 has not announced, closed for a "
                          "newcomer")
        .arg(slot)
        .arg(connection)
        .arg(address)
        .arg(port);
}
// Connections refused or dropped before their peer was verified, one line for a whole storm.
inline QString StormDetail(int count, int seconds, const QString& sources, const QString& causes)
{
    return QStringLiteral("%1 connection(s) refused or dropped before verification (at most one "
                          "such line in %2 s); from %3; causes: %4")
        .arg(count)
        .arg(seconds)
        .arg(sources, causes);
}
inline QString StormCountDetail(const QString& what, int count)
{
    return QStringLiteral("%1 (%2)").arg(what).arg(count);
}
inline QString StormMoreSourcesDetail(int more)
{
    return QStringLiteral("%1 more addresses").arg(more);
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
        .arg(slot)
        .arg(connection)
        .arg(address)
        .arg(port);
}
inline QString SentToNewConnectionDetail(int slot, quint64 picked, quint64 current)
{
    return QStringLiteral("slot %1: picked connection %2 is gone, sending to connection %3")
        .arg(slot)
        .arg(picked)
        .arg(current);
}
// A counted report's log line, with the terminal it came from.
inline QString DeliveryCountedDetail(const QString& line, int slot, quint64 connection,
                                     const QString& address, quint16 port)
{
    return line + QStringLiteral(" (") + ConnectionName(slot, connection, address, port) +
           QLatin1Char(')');
}
// What the alarm panel's state line shows from now on, for the picked terminal and unit.
inline QString DeliveryLineDetail(const QString& terminal, int unit, const QString& line)
{
    return QStringLiteral("%1, unit %2: alarm panel state line: ").arg(terminal).arg(unit) + line;
}
// The lasting log's one line of a command once it has its outcome, under 200 bytes with its
// date and category: "command 17: 127.0.0.1 connection 3 unit 2 声音1+闪光: 已执行（12:03:04）
// after 23 ms, from MQTT". Of the origin only its kind: the unit and terminal are in the line.
inline QString CommandRecordDetail(quint64 command, const QString& address, quint64 connection,
                                   int unit, const QString& mode, const QString& outcome,
                                   qint64 milliseconds, const QString& origin)
{
    constexpr int ADDRESS_SHOWN = 39; // characters: an IPv6 address in full
    QString line = QStringLiteral("command %1: %2 connection %3 unit %4 %5: %6 after %7 ms")
                       .arg(command)
                       .arg(address.left(ADDRESS_SHOWN))
                       .arg(connection)
                       .arg(unit)
                       .arg(mode, outcome)
                       .arg(milliseconds);
    if (!origin.isEmpty())
        line += QStringLiteral(", from ") + origin.section(QLatin1Char(' '), 0, 0).left(8);
    return line;
}
// A command's log line, with the terminal and unit it went to.
inline QString SentDetail(const QString& line, const QString& terminal, int unit)
{
    return line + QStringLiteral(" (%1, unit %2)").arg(terminal).arg(unit);
}
inline QString DeliveryIgnoredDetail(int slot, quint64 connection, const QString& address,
                                     quint16 port, const QString& frameText)
{
    return ConnectionName(slot, connection, address, port) +
           QStringLiteral(": report %1 not counted, no latest command of this connection waits "
                          "for it")
               .arg(frameText);
}
inline QString DeliveryUnknownDetail(int slot, quint64 connection, const QString& address,
                                     quint16 port, const QString& frameText)
{
    return ConnectionName(slot, connection, address, port) +
           QStringLiteral(": report %1 not understood, no unit 1 to 8 or no known outcome")
               .arg(frameText);
}
inline QString HealthReceivedDetail(int slot, quint64 connection, const QString& address,
                                    quint16 port, const QString& frameText, UnitHealth health)
{
    return ConnectionName(slot, connection, address, port) +
           QStringLiteral(": health %1, %2").arg(frameText, HealthText(health));
}
inline QString HealthIgnoredDetail(int slot, quint64 connection, const QString& address,
                                   quint16 port, const QString& frameText)
{
    return ConnectionName(slot, connection, address, port) +
           QStringLiteral(": health %1 not understood, no unit 1 to 8 or no known state")
               .arg(frameText);
}
inline QString HealthNotAnnouncedDetail(int slot, quint64 connection, const QString& address,
                                        quint16 port, const QString& frameText, int announced)
{
    return ConnectionName(slot, connection, address, port) +
           (announced == 0
                ? QStringLiteral(": health %1 ignored, the terminal has not announced")
                      .arg(frameText)
                : QStringLiteral(": health %1 ignored, the terminal announced units 1 to %2")
                      .arg(frameText)
                      .arg(announced));
}
inline QString HealthHeldDetail(const QString& address, int unit, int told, int seconds)
{
    return QStringLiteral("terminal %1 unit %2 line state changes more than %3 times in %4 s: "
                          "the next changes are held back until then")
        .arg(address)
        .arg(unit)
        .arg(told)
        .arg(seconds);
}
inline QString HealthReleasedDetail(const QString& address, int unit, int held, int seconds,
                                    UnitHealth latest)
{
    return QStringLiteral("terminal %1 unit %2: %3 line state changes held back in %4 s, now %5")
        .arg(address)
        .arg(unit)
        .arg(held)
        .arg(seconds)
        .arg(HealthText(latest));
}
inline QString GroupSentDetail(int slot, quint64 connection, int button, int sent, int count)
{
    return QStringLiteral("slot %1: connection %2: command %3 to all units, %4 of %5 frames sent")
        .arg(slot)
        .arg(connection)
        .arg(button)
        .arg(sent)
        .arg(count);
}

// Listening, in the lasting log and on the headless server's standard error.
inline QString CannotListenDetail(quint16 port, const QString& error)
{
    return QStringLiteral("cannot listen on TCP port %1: %2").arg(port).arg(error);
}
inline QString NotAPortDetail(const QString& portText)
{
    return QStringLiteral("cannot listen: '%1' is not a TCP port from 0 to 65535").arg(portText);
}
// A second program on a configuration a running server holds: it stops before the broker.
inline QString ConfigHeldText(const QString& path)
{
    return QStringLiteral("    配置文件【") + path +
           QStringLiteral("】已由运行中的服务器使用，本程序不再启动！   ");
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
// The start, after the program's name and version, and a hub the settings refuse, after why.
inline const QString STARTED_DETAIL = QStringLiteral("started");
inline const QString STARTED_HEADLESS_DETAIL = QStringLiteral("started without a window");
inline const QString NO_HUB_DETAIL = QStringLiteral("- no MQTT hub");
// The server without a display.
inline QString ConfigurationDetail(const QString& path)
{
    return QStringLiteral("configuration ") + path;
}
inline QString SignalDetail(int signalNumber)
{
    return QStringLiteral("signal %1 received, closing").arg(signalNumber);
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
    return path + QStringLiteral(": ") + refusal;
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
inline const QString HISTORY_NO_WAL_DETAIL = QStringLiteral("the file cannot be put in WAL mode");
inline QString HistoryFailingDetail(const QString& where, const QString& cause)
{
    return QStringLiteral("history store %1 cannot be written: %2; alarms go on, the rows wait "
                          "in memory and the store is tried again")
        .arg(where, cause);
}
inline QString HistoryRecoveredDetail(const QString& where, qint64 waiting, qint64 dropped)
{
    QString line = QStringLiteral("history store %1 is written again, %2 rows that waited go in")
                       .arg(where)
                       .arg(waiting);
    if (dropped > 0)
        line += QStringLiteral(", %1 rows were let go while it failed").arg(dropped);
    return line;
}
inline QString HistoryLostAtEndDetail(const QString& where, qint64 rows)
{
    return QStringLiteral("history store %1: %2 rows that waited could not be written before the "
                          "end")
        .arg(where)
        .arg(rows);
}
inline QString HistoryNearBoundDetail(const QString& where, qint64 used, qint64 bound)
{
    return QStringLiteral("history store %1 holds %2 MB of its bound of %3 MB ([History] "
                          "MaxMegabytes); at the bound its oldest rows are removed")
        .arg(where)
        .arg(used / (1024 * 1024))
        .arg(bound / (1024 * 1024));
}
inline QString HistoryOpenedDetail(const QString& where)
{
    return QStringLiteral("history store ") + where;
}
inline const QString HISTORY_WINDOW_ORIGIN = QStringLiteral("窗口");
inline QString HistoryWindowOrigin(bool allUnits, const QString& login)
{
    return (allUnits ? ALL_UNITS_CAPTION : HISTORY_WINDOW_ORIGIN) + QStringLiteral("（") + login +
           QStringLiteral("）");
}
inline QString HistoryConnectedText(const QString& port)
{
    return QStringLiteral("终端联接，端口") + port;
}
inline QString HistoryAnnouncedText(const QString& count)
{
    return QStringLiteral("报警器个数") + count;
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
        return LOG_DELIVERY_NOT_WRITTEN;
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
    return QStringLiteral("第%1页，%2条").arg(page).arg(rows);
}
inline QString HistoryUnavailableText(const QString& cause)
{
    return QStringLiteral("历史记录无法读取：") + cause;
}
inline QString HistoryExportedText(qint64 rows, const QString& path)
{
    return QStringLiteral("已导出%1条：").arg(rows) + path;
}
inline QString HistoryExportFailedText(const QString& path, const QString& cause)
{
    return QStringLiteral("导出失败：") + path + QStringLiteral("（") + cause +
           QStringLiteral("）");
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
    return QStringLiteral("JSON not understood: ") + parseError;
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
        .arg(name, unit)
        .arg(announced);
}
// "MQTT quillon/site/set": the origin a command from the hub is logged and published with.
inline QString MqttOrigin(const QString& topic)
{
    return QStringLiteral("MQTT ") + topic;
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
        .arg(name)
        .arg(first)
        .arg(last);
}
inline QString StaleCommandDetail(qint64 awayMs, int maxAgeMs)
{
    const QString away = awayMs < 0 ? QStringLiteral("for an unknown time")
                                    : QStringLiteral("for %1 ms").arg(awayMs);
    return QStringLiteral("kept by the broker while the hub was away %1, longer than the %2 ms a "
                          "command may wait")
        .arg(away)
        .arg(maxAgeMs);
}
inline const QString PAYLOAD_NOT_A_NAME =
    QStringLiteral("the payload is not a terminal's name in UTF-8");
inline QString TerminalOnlineDetail(const QString& name)
{
    return QStringLiteral("terminal %1 is connected").arg(name);
}
inline QString TerminalForgottenLine(const QString& name)
{
    return QStringLiteral("◆终端设备[") + name + QStringLiteral("]已从MQTT中删除");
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
        .arg(to)
        .arg(from);
}
inline QString ReloadPortFailedDetail(quint16 port, quint16 kept)
{
    return QStringLiteral("configuration reloaded, but port %1 cannot be opened: still listening "
                          "on %2")
        .arg(port)
        .arg(kept);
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
        .arg(days)
        .arg(megabytes);
}
inline QString MqttConnectedDetail(const QString& broker)
{
    return QStringLiteral("MQTT: connected to %1").arg(broker);
}
} // namespace ServerTexts
