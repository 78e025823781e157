#pragma once

#include <QString>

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
    return key;
}
inline QString HubRefusedLine(const QString& topic, const QString& text, const QString& detail)
{
    return QStringLiteral("◆MQTT指令【") + topic + QStringLiteral("】未发送：") + text +
           QStringLiteral("（") + detail + QStringLiteral("）");
}
// Details for the lasting log only: the pane leaves them out.
// A connection as every detail names it, so that one grep finds all its lines.
inline QString ConnectionName(int slot, quint64 connection, const QString& address, quint16 port)
{
    return QStringLiteral("slot %1: connection %2 from %3 port %4")
        .arg(slot)
        .arg(connection)
        .arg(address)
        .arg(port);
}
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
inline QString SlotRefusedDetail()
{
    return QStringLiteral("all slots busy: connection request refused");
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
// What the alarm panel's state line shows from now on.
inline QString DeliveryLineDetail(const QString& line)
{
    return QStringLiteral("alarm panel state line: ") + line;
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
} // namespace ServerTexts
