#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// Watches how late the event loop comes round: a beat every BEAT milliseconds, and the time by
// which one comes late is a turn that every event behind it waited out. Each new longest delay
// past LONG_TURN goes to the lasting log, so that a stall in the field leaves its length and
// time behind.
class LoopWatch : public QObject
{
    Q_OBJECT
public:
    static constexpr int BEAT = 500;          // milliseconds
    static constexpr qint64 LONG_TURN = 1000; // milliseconds

    explicit LoopWatch(QObject* parent = nullptr);

    // Starts watching the event loop of the calling thread.
    void start();
    // The longest delay so far, in milliseconds.
    qint64 longestTurn() const { return m_longest; }

private:
    void beat();

    QElapsedTimer m_clock;
    QTimer m_timer;
    qint64 m_lastBeat = 0;
    qint64 m_longest = 0;
};
