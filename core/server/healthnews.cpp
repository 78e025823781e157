#include "server/healthnews.h"

HealthNews::HealthNews(QObject* parent) : QObject(parent)
{
    m_clock.start();
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &HealthNews::release);
}

HealthNews::Verdict HealthNews::received(int slot, int unit, UnitHealth health, UnitHealth told)
{
    if (slot < 1 || slot >= SLOTS || unit < 1 || unit > ALARM_UNIT_COUNT)
        return Verdict::Repeat;
    Unit& u = m_units[size_t(slot)][size_t(unit - 1)];
    if (u.held > 0) {
        ++u.held;
        u.latest = health;
        return Verdict::Held;
    }
    if (health == told)
        return Verdict::Repeat;
    const qint64 now = m_clock.elapsed();
    if (u.windowStart < 0 || now - u.windowStart >= m_window) {
        u.windowStart = now;
        u.told = 0;
    }
    if (u.told < NEWS_PER_WINDOW) {
        ++u.told;
        return Verdict::Tell;
    }
    u.held = 1;
    u.latest = health;
    if (!m_timer.isActive())
        arm();
    return Verdict::HoldStarts;
}

void HealthNews::forget(int slot)
{
    if (slot < 1 || slot >= SLOTS)
        return;
    m_units[size_t(slot)].fill(Unit{});
}

void HealthNews::release()
{
    const qint64 now = m_clock.elapsed();
    for (int slot = 1; slot < SLOTS; ++slot) {
        for (int unit = 1; unit <= ALARM_UNIT_COUNT; ++unit) {
            Unit& u = m_units[size_t(slot)][size_t(unit - 1)];
            if (u.held == 0 || now - u.windowStart < m_window)
                continue;
            const int held = u.held;
            const UnitHealth latest = u.latest;
            // A new window starts with the state told now.
            u = Unit{now, 1, 0, UnitHealth::Unknown};
            emit released(slot, unit, latest, held);
        }
    }
    arm();
}

void HealthNews::arm()
{
    qint64 next = -1;
    for (const auto& units : m_units)
        for (const Unit& u : units)
            if (u.held > 0 && (next < 0 || u.windowStart + m_window < next))
                next = u.windowStart + m_window;
    if (next < 0) {
        m_timer.stop();
        return;
    }
    m_timer.start(int(qMax<qint64>(0, next - m_clock.elapsed())));
}
