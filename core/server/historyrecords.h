#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

// What the history store keeps and how it is asked: one row per command, completed by its
// outcome, and the events beside the commands.

// A command's outcome as the store keeps it; the texts shown for each are in ServerTexts.
namespace HistoryOutcome {
inline const QString PENDING = QStringLiteral("pending");           // sent, no outcome yet
inline const QString CONFIRMED = QStringLiteral("confirmed");       // 已执行
inline const QString NO_ANSWER = QStringLiteral("no_answer");       // 无应答
inline const QString WRONG_ANSWER = QStringLiteral("wrong_answer"); // 应答错误
inline const QString NOT_WRITTEN = QStringLiteral("not_written");   // 未发送
inline const QString UNCONFIRMED = QStringLiteral("unconfirmed");   // 终端未确认
} // namespace HistoryOutcome

// What an event row says happened.
namespace HistoryEventKind {
inline const QString TERMINAL_CONNECTED = QStringLiteral("terminal_connected");
inline const QString TERMINAL_ANNOUNCED = QStringLiteral("terminal_announced");
inline const QString TERMINAL_DROPPED = QStringLiteral("terminal_dropped");
inline const QString UNIT_HEALTH = QStringLiteral("unit_health");
inline const QString ALERT = QStringLiteral("alert");
inline const QString ALERT_CLEARED = QStringLiteral("alert_cleared");
inline const QString SERVER_STARTED = QStringLiteral("server_started");
inline const QString SERVER_STOPPED = QStringLiteral("server_stopped");
inline const QString SERVER_RELOADED = QStringLiteral("server_reloaded");
} // namespace HistoryEventKind

struct HistoryCommand
{
    qint64 id = 0; // the store's row number; 0 before it is written
    QDateTime sent;
    QString origin; // "窗口（alice）", "全部（alice）", "MQTT quillon/site/t/set"
    QString terminal;
    QString address;
    int unit = 0;
    QString unitName;
    int mode = -1;     // command button 0 to 5; -1 for a text that is none of the six
    QDateTime settled; // invalid while no outcome is known
    QString outcome;   // HistoryOutcome
    QString detail;
};

struct HistoryEvent
{
    qint64 id = 0;
    QDateTime when;
    QString kind; // HistoryEventKind
    QString terminal;
    QString address;
    int unit = 0; // 0: the event is about no single unit
    QString text;
};

// Which commands to list, newest first. Paging is by key: rows older than the last one shown.
struct HistoryFilter
{
    static constexpr int PAGE = 200; // rows

    QDateTime since; // invalid: from the first
    QDateTime until; // invalid: to the last
    QString terminal;
    int unit = 0;          // 0: every unit
    QString outcome;       // empty: every outcome; a HistoryOutcome code otherwise
    qint64 beforeSent = 0; // ms since the epoch; with beforeId, the last row of the previous page
    qint64 beforeId = 0;   // 0: the first page
    int limit = PAGE;
};
