#pragma once

#include "linkprotocol.h"
#include "unithealth.h"

#include <QElapsedTimer>
#include <QObject>
#include <array>
#include <optional>

class SerialPortManager;

// Follows the serial line of each alarm unit in use and decides what the server is told of it:
// all states once after each announcement, at the end of the first round of port tries that
// starts a quiet while after it, and from then on each change as it happens.
class HealthReporter : public QObject
{
    Q_OBJECT
public:
    // Milliseconds after an announcement before any health frame: a server that takes each
    // arrival as one frame must get the announcement alone.
    static constexpr int QUIET_AFTER_ANNOUNCE = 1000;

    explicit HealthReporter(SerialPortManager& rows, QObject* parent = nullptr);

    // An announcement went out on a new connection.
    void announced();
    // The connection is gone: nothing is reported until the next announcement.
    void connectionEnded();
    // The link is off and every port closed: what was known is forgotten.
    void portsClosed();

    // The state of unit 1 to 8 as last seen; nothing before its port was tried.
    std::optional<UnitHealth> health(int unit) const;
    // What an open attempt's result (SerialPortManager::ErrorClass) says of the line.
    static UnitHealth HealthOfOpenResult(qint16 errorClass);

signals:
    // Send this state of the unit to the server now, in a frame and a write of its own.
    void report(int unit, UnitHealth health);

private:
    void portTried(int row, qint16 errorClass);
    void portLost(int row);
    void roundDone();
    void set(int row, UnitHealth health);

    SerialPortManager& m_rows;
    std::array<std::optional<UnitHealth>, ALARM_UNIT_COUNT> m_health{};
    bool m_live = false;        // all states went out on this connection: changes follow
    bool m_snapshotDue = false; // an announcement waits for its states
    QElapsedTimer m_sinceAnnounce;
};
