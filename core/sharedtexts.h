#pragma once

#include "messageboxes.h"

#include <QString>

// The texts both programs show: the windows' common titles and captions, the command captions,
// the link's log lines, the adapter panel, the panels' captions, the tray tip, the command
// lines' and configuration files' common refusals, the boxes and notes of the lasting log and
// the progress bar's refusals. Each program's own texts are in TerminalTexts and ServerTexts.
namespace SharedTexts {

// The captions and titles both windows have: the second copy's box, the questions' boxes, the
// close button, the server's listening port.
inline const QString SECOND_COPY_TITLE = QStringLiteral("出错提示");
inline const QString SYSTEM_TITLE = QStringLiteral("系统提示");
inline const QString EXIT_CAPTION = QStringLiteral("关闭系统");
inline const QString PORT_LABEL = QStringLiteral("侦听端口");
// The lasting log's last line of a program that a signal ends.
inline QString SignalDetail(int signalNumber)
{
    return QStringLiteral("signal %1 received, closing").arg(signalNumber);
}

// The six command buttons, in the order 0 to 5.
inline const QString COMMAND_SOUND1_FLASH = QStringLiteral("声音1+闪光");
inline const QString COMMAND_SOUND2_FLASH = QStringLiteral("声音2+闪光");
inline const QString COMMAND_SOUND1 = QStringLiteral("声音1");
inline const QString COMMAND_SOUND2 = QStringLiteral("声音2");
inline const QString COMMAND_FLASH = QStringLiteral("闪光");
inline const QString COMMAND_ALL_OFF = QStringLiteral("全关闭");

// The link's log lines of a frame sent, a command frame and a count frame received, per command.
inline QString SentFrameLine(const QString& frame)
{
    return QStringLiteral("←发送【%1】指令").arg(frame);
}
inline QString ReceivedCommandLine(const QString& frame)
{
    return QStringLiteral("→收到【%1】报警器指令信息").arg(frame);
}
inline QString ReceivedCountLine(const QString& frame)
{
    return QStringLiteral("→收到【%1】报警器个数信息").arg(frame);
}

// The network adapter panel.
inline const QString SELECT_CAPTION = QStringLiteral("网卡信息");
inline const QString IP_CAPTION = QStringLiteral(" IP 地址");
inline const QString SUBNET_CAPTION = QStringLiteral("子网掩码");
inline const QString TERMINAL_GATEWAY_CAPTION = QStringLiteral("网关");
inline const QString SERVER_GATEWAY_CAPTION = QStringLiteral("  网 关 ");
inline const QString REFRESH_CAPTION = QStringLiteral("网卡刷新");
inline const QString REFRESH_LINE = QStringLiteral("◆网卡刷新");
inline QString AdapterSelectedLine(const QString& adapter)
{
    return QStringLiteral("◆网卡选择%1").arg(adapter);
}
inline const QString NO_ADAPTER_TEXT =
    QStringLiteral(" 未找到可用的网卡，请检查网卡口是否正常工作？ ");

// What a screen reader is told about a list: its label and the entry it shows.
inline QString ListName(const QString& label, const QString& entry)
{
    return QStringLiteral("%1：%2").arg(label, entry);
}

// The panels' captions.
inline const QString PANEL_TERMINAL_NETWORK = QStringLiteral("本机网络信息");
inline const QString PANEL_LOG = QStringLiteral("操作提示");
inline const QString PANEL_TERMINAL_SERVER_LINK = QStringLiteral("服务器端联接信息");
inline const QString PANEL_TERMINAL_SERIAL = QStringLiteral("串口设置");
inline const QString PANEL_TERMINAL_SERIAL_TEST = QStringLiteral("串口测试");
inline const QString PANEL_TERMINAL_SERIAL_SEND = QStringLiteral("向串口发送指令");
inline const QString PANEL_SERVER_PARAMETERS = QStringLiteral("服务器运行参数设定");
inline const QString PANEL_SERVER_ALARM = QStringLiteral("报警器操作");
inline const QString PANEL_SERVER_UNITS = QStringLiteral("报警器编号选择");
inline const QString PANEL_SERVER_CONNECTIONS = QStringLiteral("设备连接情况");

// The tray tip: the title with the version's three numbers.
inline QString VersionTip(const QString& title, int major, int minor, int revision)
{
    return QStringLiteral("%1(版本 %2.%3.%4)")
        .arg(title, QString::number(major), QString::number(minor), QString::number(revision));
}

// A configuration file a program cannot start with, on standard error.
inline QString ConfigNotFoundMessage(const QString& path)
{
    return QStringLiteral("configuration file %1 not found").arg(path);
}
inline QString ConfigUnreadableMessage(const QString& path, const QString& error)
{
    return QStringLiteral("configuration file %1 cannot be read: %2").arg(path, error);
}
// The single-copy lock of a configuration has no place every user's copy would see.
inline QString NoLockPlaceMessage(const QString& directory, const QString& shared)
{
    return QStringLiteral("no place for the single-copy lock: neither %1 nor %2 is writable "
                          "(the package makes %2 for the group quillon)")
        .arg(directory, shared);
}
// A window asked for where there is no display.
inline const QString NO_DISPLAY_MESSAGE =
    QStringLiteral("no display (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are unset): "
                   "start it on a desktop, or with --headless");
// Why a file a configuration names is not read: it must be a small regular file.
inline const QString NOT_A_FILE_DIRECTORY = QStringLiteral("it is a directory");
inline const QString NOT_A_FILE_FIFO = QStringLiteral("it is a FIFO, not a file");
inline const QString NOT_A_FILE_DEVICE = QStringLiteral("it is a device, not a file");
inline const QString NOT_A_FILE_SOCKET = QStringLiteral("it is a socket, not a file");
inline const QString NOT_A_FILE_OTHER = QStringLiteral("it is not a regular file");
inline QString FileTooBigDetail(qint64 limit)
{
    return QStringLiteral("it is larger than %1 bytes").arg(limit);
}
// A key or password file that others may read: told once at start.
inline QString OpenSecretDetail(const QString& path, const QString& mode)
{
    return QStringLiteral("%1 is readable by its group or others (mode %2): only the service that "
                          "uses it should read it (chmod 0600 or 0640 to its service's own group)")
        .arg(path, mode);
}
// A message box in the log: its title and its text.
inline QString BoxDetail(const QString& title, const QString& text)
{
    return QStringLiteral("%1 %2").arg(title, text);
}
// A message box that nobody can answer, in the log with the answer it was given: Abort, No
// or OK, as a dismissed box answers.
inline QString BoxAnsweredDetail(const QString& title, const QString& text,
                                 MessageBoxes::Answer answer)
{
    return (answer == MessageBoxes::Answer::Abort ? QStringLiteral("%1 %2 (answered Abort)")
            : answer == MessageBoxes::Answer::No  ? QStringLiteral("%1 %2 (answered No)")
                                                  : QStringLiteral("%1 %2 (answered OK)"))
        .arg(title, text);
}
// The window's own library beside the program is missing or unusable (a broken installation).
inline QString WindowModuleMessage(const QString& path, const QString& error)
{
    return QStringLiteral("cannot load the window from %1: %2 (the headless modes run without it)")
        .arg(path, error);
}
// A command line with more than the program takes.
inline QString UnexpectedArgumentMessage(const QString& argument)
{
    return QStringLiteral("unexpected argument '%1'").arg(argument);
}

// The lasting log's own notes in its file.
// Standard error's reader did not keep up: lines the daily file has were not written there.
inline QString StandardErrorDroppedNote(qint64 bytes)
{
    return QStringLiteral("%1 bytes of the log were not written to standard error: its reader "
                          "did not keep up\n")
        .arg(bytes);
}
// The event loop came round late: every event waited this long.
inline QString LongTurnDetail(qint64 milliseconds)
{
    return QStringLiteral("event loop: %1 ms late, the longest so far").arg(milliseconds);
}
inline const QString LOG_FULL_NOTE =
    QStringLiteral("%1 reached %2 bytes; the further lines of this day are left out of it");
inline const QString LOG_FAILURE_NOTE =
    QStringLiteral("cannot write %1 (%2); the log goes to standard error only");
inline const QString LOG_NO_DIRECTORY = QStringLiteral("the directory cannot be made");
inline const QString LOG_REPEAT_NOTE = QStringLiteral("last line repeated %1 times");

// The progress bar's refusals of a range or value out of order.
inline const QString PROGRESS_ERROR_TITLE = QStringLiteral("Error");
inline const QString PROGRESS_VALUE_ABOVE_MAX =
    QStringLiteral("Value can NOT be higher than Maximum !");
inline const QString PROGRESS_VALUE_BELOW_MIN =
    QStringLiteral("Value can NOT be smaller than minimum !");
inline const QString PROGRESS_MIN_ABOVE_MAX =
    QStringLiteral("Minimum can NOT be biger than maximum !");
inline const QString PROGRESS_MIN_BELOW_ZERO =
    QStringLiteral("Minimum can NOT be smaller then 0 !");
inline const QString PROGRESS_MAX_BELOW_MIN =
    QStringLiteral("Maximum can NOT be smaller than minimum !");

// The lasting log's note on a desktop notification the service refused.
inline QString NotificationFailedDetail(const QString& reason)
{
    return QStringLiteral("desktop notification failed: %1").arg(reason);
}

} // namespace SharedTexts
