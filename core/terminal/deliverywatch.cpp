#include "terminal/deliverywatch.h"

#include <malloc.h>
#include <utility>

namespace {
constexpr qsizetype KEPT_ROOM = 64;     // waiting commands whose room stays when none waits
constexpr qsizetype FLOOD_ROOM = 65536; // waiting commands that only a flood leaves room for
} // namespace

DeliveryWatch::DeliveryWatch(int unit, QObject* parent) : QObject(parent), m_unit(unit)
{
    m_timer.setSingleShot(true);
    // Each command's wait counts in milliseconds from its own write.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &DeliveryWatch::oldestTimedOut);
    m_clock.start();
}

void DeliveryWatch::start(quint16 sequence)
{
    m_waiting.append(Waiting{sequence, quint32(m_clock.elapsed() + m_wait)});
    if (m_waiting.size() == 1) {
        m_reply.clear();
        // A timer still running for an earlier command fires no later than this one's end:
        // then it is armed anew. No timer to start and stop again for every answered command.
        if (!m_timer.isActive() || m_armedFor > deadlineOf(m_waiting.first()))
            arm();
    }
}

void DeliveryWatch::feed(QByteArrayView bytes)
{
    while (!bytes.isEmpty() && watching()) {
        const qsizetype take =
            qMin(bytes.size(), qsizetype(DeliveryReport::REPLY_BYTES) - m_reply.size());
        m_reply.append(bytes.first(take));
        bytes = bytes.sliced(take);
        switch (DeliveryReport::CheckReply(m_reply)) {
        case DeliveryReport::ReplyVerdict::Incomplete:
            break;
        case DeliveryReport::ReplyVerdict::Confirmed:
            concludeOldest(DeliveryOutcome::Confirmed);
            break;
        case DeliveryReport::ReplyVerdict::Wrong:
            concludeOldest(DeliveryOutcome::WrongAnswer);
            break;
        }
    }
}

void DeliveryWatch::finish()
{
    while (watching())
        concludeOldest(DeliveryReport::OutcomeAtTimeout(m_reply));
}

void DeliveryWatch::cancel()
{
    m_timer.stop();
    m_waiting.clear();
    m_reply.clear();
}

void DeliveryWatch::oldestTimedOut()
{
    // The commands whose time is over end now, up to ENDED_PER_TURN, the rest on the next turn:
    // not one a turn, or under a flood to a silent unit they would wait ever longer and pile
    // up. A timer may fire a little early; then it waits for the rest.
    const qint64 now = m_clock.elapsed();
    const auto over = [this, now] { return watching() && deadlineOf(m_waiting.first()) <= now; };
    const bool together = m_waiting.size() > 1 && deadlineOf(m_waiting.at(1)) <= now;
    if (together)
        emit concludingTogether(true);
    for (int ended = 0; ended < ENDED_PER_TURN && over(); ++ended)
        concludeOldest(DeliveryReport::OutcomeAtTimeout(m_reply));
    if (together)
        emit concludingTogether(false);
    // Armed for the oldest one left, not for one just ended.
    if (watching())
        arm();
}

void DeliveryWatch::concludeOldest(DeliveryOutcome outcome)
{
    const Waiting done = m_waiting.takeFirst();
    // The room a flood's commands took goes with the last of them.
    if (m_waiting.isEmpty() && m_waiting.capacity() > KEPT_ROOM) {
        const bool flood = m_waiting.capacity() > FLOOD_ROOM;
        m_waiting = QList<Waiting>();
        // After a flood malloc keeps the freed room in the process for good: a large block
        // freed raises its thresholds, so the next flood's waits come from the heap and stay.
        if (flood)
            malloc_trim(0);
    }
    const QByteArray answer = std::exchange(m_reply, QByteArray());
    // A running timer ends no later than the next command's wait, and then arms for it.
    if (!m_timer.isActive())
        arm();
    emit concluded(m_unit, outcome, done.sequence, answer);
}

qint64 DeliveryWatch::deadlineOf(const Waiting& waiting) const
{
    const qint64 now = m_clock.elapsed();
    return now + qint32(waiting.deadline - quint32(now));
}

void DeliveryWatch::arm()
{
    if (!watching()) {
        m_timer.stop();
        return;
    }
    // A command whose time is already over ends on the next turn, after what is being read.
    m_armedFor = deadlineOf(m_waiting.first());
    m_timer.start(int(qMax<qint64>(0, m_armedFor - m_clock.elapsed())));
}
