#include "latesttext.h"

#include <QLineEdit>
#include <utility>

LatestText::LatestText(QLineEdit* edit) : QObject(edit), m_edit(edit)
{
    m_quiet.setSingleShot(true);
    connect(&m_quiet, &QTimer::timeout, this, &LatestText::showWaiting);
}

void LatestText::show(const QString& text)
{
    // Before the first text the clock is invalid, which counts as a full interval.
    const qint64 waited = m_sinceShown.isValid() ? m_sinceShown.elapsed() : m_interval;
    if (waited >= m_interval) {
        m_quiet.stop();
        put(text);
        return;
    }
    m_replaced = m_replaced || m_hasWaiting;
    m_waiting = text;
    m_hasWaiting = true;
    // With 10 of 40 ms gone it runs 70 ms, leaving a later text time to come first.
    if (!m_quiet.isActive())
        m_quiet.start(int(m_interval - waited) + INTERVAL);
}

void LatestText::showAtOnce(const QString& text)
{
    // No text of a stream: the interval goes on as it was.
    m_quiet.stop();
    m_waiting.clear();
    m_hasWaiting = false;
    m_edit->setText(text);
}

void LatestText::put(const QString& text)
{
    // Texts that came faster than the interval: the field changes less often for a while.
    m_interval = m_replaced ? FAST_INTERVAL : INTERVAL;
    m_replaced = false;
    m_hasWaiting = false;
    m_edit->setText(text);
    m_sinceShown.start();
}

void LatestText::showWaiting()
{
    if (m_hasWaiting)
        put(std::exchange(m_waiting, QString()));
}
