#pragma once

#include "deliveryreport.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>
#include <optional>

// What the server knows of each command to each alarm unit of each connection: waiting, the
// terminal's report, or no report at all from a terminal that never confirms. Each command has
// an identity of its own and gets exactly one final state.
class DeliveryTracker : public QObject
{
    Q_OBJECT
public:
    static constexpr int CONFIRM_WAIT = 2000; // milliseconds before a silent terminal is noted
    // Commands without a report kept per unit for a terminal that reports without numbers.
    static constexpr int UNREPORTED_KEPT = 256;

    enum class State
    {
        Waiting,
        Confirmed,
        NoAnswer,
        WrongAnswer,
        NotWritten,
        Unconfirmed, // the terminal sent no report in time: one of the old kind, or it is gone
    };
    Q_ENUM(State)
    // One command as it was sent and what became of it.
    struct Record
    {
        quint64 id = 0; // never 0 for a command sent, never reused
        quint64 connection = 0;
        int unit = 0;
        int button = 0; // command button 0 to 5
        QString origin; // empty for the window, else where the command came from
        QDateTime sent;
        State state = State::Waiting;
        QDateTime when; // of the press, then of the report
        // When it settled: it was the newest command to its unit on its connection.
        bool latest = true;
    };

    explicit DeliveryTracker(QObject* parent = nullptr);

    // Command button 0 to 5 went out to unit on connection; its identity, never 0 and never
    // reused.
    quint64 commandSent(quint64 connection, int unit, int button, const QString& origin = {});
    // A report arrived on connection. With a sequence it answers the oldest command to unit of
    // that number still waiting (numbers wrap after 65 536 commands); without one (an older
    // terminal) it answers the oldest command to unit not yet reported. False when it settled
    // no command.
    bool reportReceived(quint64 connection, int unit, DeliveryOutcome outcome,
                        std::optional<quint16> sequence = std::nullopt);
    // The connection is gone: its waiting commands end unconfirmed, and what was known of it is
    // forgotten.
    void forget(quint64 connection);
    // The latest command to unit on connection.
    std::optional<Record> status(quint64 connection, int unit) const;
    // The latest command to unit on connection that the unit confirmed.
    std::optional<Record> lastConfirmed(quint64 connection, int unit) const;

    // "已执行（12:03:04）" and the like: what became of the command, for the alarm panel's line
    // and the command's line in the lasting log.
    static QString stateText(const Record& status);
    // "报警器2：已执行（12:03:04）" and the like, for the alarm panel's line.
    static QString panelLine(int unit, const Record& status);
    // "→收到【FA01030200】报警器2执行成功" and the like, for the log.
    static QString LogLine(const QString& frameText, int unit, DeliveryOutcome outcome);

    // For tests: a shorter wait.
    void setConfirmWait(int milliseconds) { m_confirmWait = milliseconds; }

signals:
    // The latest command to unit on connection changed its state.
    void statusChanged(quint64 connection, int unit);
    // A command's final state is known; once per command.
    void commandSettled(const DeliveryTracker::Record& record);

private:
    struct Command
    {
        Record record; // Waiting or, once its wait ran out, Unconfirmed
        quint16 sequence = 0;
    };
    struct Entry
    {
        Record status; // of the latest command
        std::optional<Record> confirmed;
        QList<Command> unreported; // oldest first
    };
    struct Connection
    {
        quint16 nextSequence = 0;
        // The terminal numbers its reports: a settled command leaves its unit's list, as no
        // report without a number has to find its place in line.
        bool numbered = false;
        QHash<int, Entry> units;
    };
    void confirmWaitOver(quint64 connection, int unit, quint64 command);
    void settle(Entry& entry, Record record, State state);

    QHash<quint64, Connection> m_connections;
    quint64 m_lastCommand = 0;
    int m_confirmWait = CONFIRM_WAIT;
};
