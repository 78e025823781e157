#include "terminal/healthreporter.h"

#include "terminal/serialportmanager.h"

HealthReporter::HealthReporter(SerialPortManager& rows, QObject* parent)
    : QObject(parent), m_rows(rows)
{
    connect(&m_rows, &SerialPortManager::portTried, this, &HealthReporter::portTried);
    connect(&m_rows, &SerialPortManager::portLost, this, &HealthReporter::portLost);
    connect(&m_rows, &SerialPortManager::comRoundDone, this, &HealthReporter::roundDone);
}

UnitHealth HealthReporter::HealthOfOpenResult(qint16 errorClass)
{
    switch (errorClass) {
    case SerialPortManager::CLASS_OPEN:
    case SerialPortManager::CLASS_WORKING:
        return UnitHealth::Open;
    case SerialPortManager::CLASS_IN_USE:
        return UnitHealth::Busy;
    default:
        // No such port, a device gone while opening, or a file that is no serial line: there
        // is no device the unit can be reached through.
        return UnitHealth::Absent;
    }
}

void HealthReporter::announced()
{
    m_live = false;
    m_snapshotDue = true;
    m_sinceAnnounce.start();
}

void HealthReporter::connectionEnded()
{
    m_live = false;
    m_snapshotDue = false;
}

void HealthReporter::portsClosed()
{
    // Clearing the array directly instead of through set means that forgetting the states reports
    // nothing.
    connectionEnded();
    m_health.fill(std::nullopt);
}

std::optional<UnitHealth> HealthReporter::health(int unit) const
{
    if (unit < 1 || unit > int(m_health.size()))
        return std::nullopt;
    return m_health[size_t(unit - 1)];
}

void HealthReporter::portTried(int row, qint16 errorClass)
{
    UnitHealth health = HealthOfOpenResult(errorClass);
    // A line that failed stays lost until it opens again, whatever the tries find meanwhile.
    if (health != UnitHealth::Open && m_health[size_t(row)] == UnitHealth::Lost)
        health = UnitHealth::Lost;
    set(row, health);
}

void HealthReporter::portLost(int row)
{
    if (row >= 0 && row < int(m_health.size()) && m_rows.row(row).ticked)
        set(row, UnitHealth::Lost);
}

void HealthReporter::set(int row, UnitHealth health)
{
    // An equal state ends here, so a port that fails the same way round after round is reported
    // once.
    if (row < 0 || row >= int(m_health.size()) || m_health[size_t(row)] == health)
        return;
    m_health[size_t(row)] = health;
    if (m_live)
        emit report(row + 1, health);
}

void HealthReporter::roundDone()
{
    if (!m_snapshotDue || m_sinceAnnounce.elapsed() < QUIET_AFTER_ANNOUNCE)
        return;
    m_snapshotDue = false;
    m_live = true;
    for (int row = 0; row < int(m_health.size()); ++row) {
        if (m_rows.row(row).ticked && m_health[size_t(row)])
            emit report(row + 1, *m_health[size_t(row)]);
    }
}
