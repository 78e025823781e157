#pragma once

#include "deliveryreport.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <memory>

class WatchTimer;

// Watches one alarm unit's port after commands were written to it and concludes what became of
// each: confirmed, a wrong answer or no answer within its own wait from its own write. The unit
// answers in order, so each answer belongs to the oldest command still waiting. The waits run
// on a timer the watches of all units share, or on one of its own.
class DeliveryWatch : public QObject
{
    Q_OBJECT
public:
    // timer: shared with other watches and outliving this one; none: one of its own.
    explicit DeliveryWatch(int unit, WatchTimer* timer = nullptr, QObject* parent = nullptr);
    ~DeliveryWatch() override;

    // A command was just written; sequence is its number on the connection. Commands written
    // before it go on waiting for their own answers.
    void start(quint16 sequence = 0);
    // Bytes read from the unit's port; outside a watch they belong to no command.
    void feed(QByteArrayView bytes);
    // The port went away: every waiting command ends with what has come so far.
    void finish();
    // The report could no longer reach the server that sent the commands: the watch ends
    // without a verdict.
    void cancel();
    bool watching() const { return !m_waiting.isEmpty(); }
    int waitingCount() const { return int(m_waiting.size()); }
    int unit() const { return m_unit; }

    // For tests: a shorter wait.
    void setWait(int milliseconds) { m_wait = milliseconds; }

    // Commands whose time is over that end in one turn: a flood's reports go out in writes
    // the link can take, and what is read in between is handled.
    static constexpr int ENDED_PER_TURN = 1024;

    // The bytes that came so far for the oldest command still waiting.
    const QByteArray& answerSoFar() const { return m_reply; }

signals:
    // answer: the bytes that came back for the command, as far as they decided.
    void concluded(int unit, DeliveryOutcome outcome, quint16 sequence, const QByteArray& answer);
    // Several commands end together, their time over: true before the first of them concludes,
    // false after the last, so that a receiver can gather what it does for each.
    void concludingTogether(bool starting);

private:
    friend class WatchTimer;
    // The timer's call: the oldest wait ended by now (at, on its clock).
    void waitOver(qint64 at);

    struct Waiting
    {
        quint16 sequence = 0;
        // The low 32 bits of its end on the timer's clock in milliseconds: 8 bytes a command, as a
        // flood holds hundreds of thousands. Waits are far shorter than the 24 days they reach.
        quint32 deadline = 0;
    };
    // The oldest command ends: its answer so far decides, and the next one's wait is armed.
    void concludeOldest(DeliveryOutcome outcome);
    // Names the oldest command's end to the timer, or nothing when none waits.
    void arm();
    // The end of a command's wait on the timer's clock.
    qint64 deadlineOf(const Waiting& waiting) const;

    int m_unit = 0;
    int m_wait = DeliveryReport::REPLY_WAIT;
    QList<Waiting> m_waiting; // oldest first
    QByteArray m_reply;       // the answer so far of the oldest
    std::unique_ptr<WatchTimer> m_ownTimer;
    WatchTimer* m_timer = nullptr;
};
