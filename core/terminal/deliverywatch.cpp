#include "terminal/deliverywatch.h"

#include "terminal/watchtimer.h"

#include <malloc.h>
#include <utility>

namespace {
constexpr qsizetype KEPT_ROOM = 64;     // waiting commands whose room stays when none waits
constexpr qsizetype FLOOD_ROOM = 65536; // waiting commands that only a flood leaves room for
} // namespace

DeliveryWatch::DeliveryWatch(int unit, WatchTimer* timer, QObject* parent)
    : QObject(parent), m_unit(unit), m_ownTimer(timer ? nullptr : std::make_unique<WatchTimer>()),
      m_timer(timer ? timer : m_ownTimer.get())
{
}

DeliveryWatch::~DeliveryWatch()
{
    m_timer->unschedule(this);
}

void DeliveryWatch::start(quint16 sequence)
{
    // Each command's wait counts in milliseconds from its own write.
    m_waiting.append(Waiting{sequence, quint32(m_timer->now() + m_wait)});
    if (m_waiting.size() == 1) {
        m_reply.clear();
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
    m_timer->unschedule(this);
    m_waiting.clear();
    m_reply.clear();
}

void DeliveryWatch::waitOver(qint64 now)
{
    // The commands whose time is over end now, up to ENDED_PER_TURN, the rest on the next turn:
    // not one a turn, or under a flood to a silent unit they would wait ever longer and pile
    // up.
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
    // The next command's wait, if one is left: a later end than the one it replaces.
    arm();
    emit concluded(m_unit, outcome, done.sequence, answer);
}

qint64 DeliveryWatch::deadlineOf(const Waiting& waiting) const
{
    const qint64 now = m_timer->now();
    return now + qint32(waiting.deadline - quint32(now));
}

void DeliveryWatch::arm()
{
    if (!watching()) {
        m_timer->unschedule(this);
        return;
    }
    // A command whose time is already over ends on a later turn, after what is being read.
    m_timer->schedule(this, deadlineOf(m_waiting.first()));
}
