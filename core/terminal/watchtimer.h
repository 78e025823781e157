#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>

class DeliveryWatch;

// One timer for the answer waits of all units' watches: each watch names the end of its oldest
// wait, and one sorted list of those ends arms one timer. Waits that end close together end in
// one wake-up, a wait over when the program wakes for something else ends then, and an answered
// command costs no timer call of its own.
class WatchTimer : public QObject
{
    Q_OBJECT
public:
    // Milliseconds a wait that is over may wait for those ending just after it, or for a
    // wake-up of the program's own, so that they all end in one: 5 % of the reply wait, what a
    // coarse timer allows, but never early.
    static constexpr int GATHER = 25;

    explicit WatchTimer(QObject* parent = nullptr);
    ~WatchTimer() override;

    // Milliseconds on the clock all the watches share.
    qint64 now() const { return m_clock.elapsed(); }
    // The watch's oldest wait ends at deadline (on now()'s clock), in place of any end it named.
    void schedule(DeliveryWatch* watch, qint64 deadline);
    // The watch waits for nothing.
    void unschedule(DeliveryWatch* watch);
    bool isScheduled(const DeliveryWatch* watch) const;
    // Ends the waits that are over by now: for a caller that woke for something else, so that
    // they need no wake-up of their own.
    void endOverdue();

signals:
    // Waits of several watches end in one wake-up: true before the first, false after the
    // last, so that a receiver can gather what it does for each.
    void endingTogether(bool starting);

private:
    struct Entry
    {
        qint64 deadline = 0;
        quint64 order = 0; // ties end in the order they were named
        DeliveryWatch* watch = nullptr;
    };
    void fire();
    void arm();
    qsizetype indexOf(const DeliveryWatch* watch) const;

    QElapsedTimer m_clock;
    QTimer m_timer;
    QList<Entry> m_entries; // soonest first: one per watch, a handful
    quint64 m_nextOrder = 0;
    qint64 m_armedFor = 0; // the deadline the running timer was started for
    bool m_firing = false;
};
