#include "loopwatch.h"

#include "logcategories.h"
#include "sharedtexts.h"

LoopWatch::LoopWatch(QObject* parent) : QObject(parent)
{
    m_timer.setInterval(BEAT);
    // Coarse: the beat may wake the process with others, a stall is seconds.
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, &LoopWatch::beat);
}

void LoopWatch::start()
{
    if (m_timer.isActive())
        return;
    m_clock.start();
    m_lastBeat = 0;
    m_timer.start();
}

void LoopWatch::beat()
{
    const qint64 now = m_clock.elapsed();
    const qint64 late = now - m_lastBeat - BEAT;
    m_lastBeat = now;
    if (late <= m_longest)
        return;
    m_longest = late;
    if (late > LONG_TURN)
        qCWarning(lcApp).noquote() << SharedTexts::LongTurnDetail(late);
}
