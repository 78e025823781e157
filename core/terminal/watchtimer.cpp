#include "terminal/watchtimer.h"

#include "terminal/deliverywatch.h"

#include <algorithm>

WatchTimer::WatchTimer(QObject* parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    // Never early: a wait ends at its end or up to GATHER after it, not at the 5 % either way
    // a coarse timer allows.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &WatchTimer::fire);
    m_clock.start();
}

WatchTimer::~WatchTimer() = default;

qsizetype WatchTimer::indexOf(const DeliveryWatch* watch) const
{
    for (qsizetype k = 0; k < m_entries.size(); ++k)
        if (m_entries[k].watch == watch)
            return k;
    return -1;
}

bool WatchTimer::isScheduled(const DeliveryWatch* watch) const
{
    return indexOf(watch) >= 0;
}

void WatchTimer::schedule(DeliveryWatch* watch, qint64 deadline)
{
    if (const qsizetype at = indexOf(watch); at >= 0)
        m_entries.removeAt(at);
    const Entry entry{deadline, m_nextOrder++, watch};
    const auto at =
        std::upper_bound(m_entries.begin(), m_entries.end(), entry,
                         [](const Entry& a, const Entry& b) { return a.deadline < b.deadline; });
    m_entries.insert(at, entry);
    if (!m_firing)
        arm();
}

void WatchTimer::unschedule(DeliveryWatch* watch)
{
    if (const qsizetype at = indexOf(watch); at >= 0)
        m_entries.removeAt(at);
    // A running timer is left to fire for nothing: an answered command costs no timer call,
    // and the next command's wait ends no earlier than the one it was started for.
}

void WatchTimer::arm()
{
    if (m_entries.isEmpty()) {
        m_timer.stop();
        return;
    }
    // A running timer that ends no later than the soonest wait stays: it arms anew then.
    const qint64 soonest = m_entries.first().deadline;
    if (m_timer.isActive() && m_armedFor <= soonest)
        return;
    m_armedFor = soonest;
    // One already over (a flood's rest past what a turn ends) ends on the next turn.
    const qint64 left = soonest - now();
    m_timer.start(left <= 0 ? 0 : int(left + GATHER));
}

void WatchTimer::endOverdue()
{
    if (!m_firing && !m_entries.isEmpty() && m_entries.first().deadline <= now())
        fire();
}

void WatchTimer::fire()
{
    // Called before the timer's time too: armed anew below for what is left.
    m_timer.stop();
    const qint64 at = now();
    // The watches whose wait is over, soonest first; each ends its commands that are over and
    // names its next end, which this turn leaves for the next.
    QList<DeliveryWatch*> over;
    for (const Entry& e : std::as_const(m_entries)) {
        if (e.deadline > at)
            break;
        over.append(e.watch);
    }
    m_firing = true;
    const bool together = over.size() > 1;
    if (together)
        emit endingTogether(true);
    for (DeliveryWatch* watch : std::as_const(over)) {
        // A receiver of an earlier watch's verdict may have cancelled this one.
        const qsizetype k = indexOf(watch);
        if (k < 0 || m_entries[k].deadline > at)
            continue;
        m_entries.removeAt(k);
        watch->waitOver(at);
    }
    if (together)
        emit endingTogether(false);
    m_firing = false;
    arm();
}
