#pragma once

#include "deliveryreport.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>
#include <optional>

// What the server knows of the last command to each alarm unit of each connection: waiting, the
// terminal's report, or no report at all from a terminal that never confirms.
class DeliveryTracker : public QObject
{
    Q_OBJECT
public:
    static constexpr int CONFIRM_WAIT = 2000; // milliseconds before a silent terminal is noted

    enum class State
    {
        Waiting,
        Confirmed,
        NoAnswer,
        WrongAnswer,
        NotWritten,
        Unconfirmed, // the terminal sent no report: one of the old kind
    };
    struct Status
    {
        State state = State::Waiting;
        QDateTime when; // of the press, then of the report
    };

    explicit DeliveryTracker(QObject* parent = nullptr);

    // A command to unit went out on connection.
    void commandSent(quint64 connection, int unit);
    // A report arrived on connection; it counts only for the latest command to that unit of
    // that connection. False when it was not counted.
    bool reportReceived(quint64 connection, int unit, DeliveryOutcome outcome);
    // The connection is gone: what was known of it is forgotten.
    void forget(quint64 connection);
    std::optional<Status> status(quint64 connection, int unit) const;

    // "报警器2：已执行（12:03:04）" and the like, for the alarm panel's line.
    static QString PanelLine(int unit, const Status& status);
    // "→收到【FA01030200】报警器2执行成功" and the like, for the log.
    static QString LogLine(const QString& frameText, int unit, DeliveryOutcome outcome);

    // For tests: a shorter wait.
    void setConfirmWait(int milliseconds) { m_confirmWait = milliseconds; }

signals:
    void statusChanged(quint64 connection, int unit);

private:
    struct Entry
    {
        Status status;
        int outstanding = 0; // commands sent and not yet reported
        quint64 generation = 0;
    };
    static quint64 keyOf(quint64 connection, int unit) { return connection * 16 + quint64(unit); }
    void confirmWaitOver(quint64 connection, int unit, quint64 generation);

    QHash<quint64, Entry> m_entries;
    quint64 m_generation = 0;
    int m_confirmWait = CONFIRM_WAIT;
};
