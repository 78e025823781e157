#pragma once

#include "linkconstants.h"
#include "server/connectiontable.h"
#include "unithealth.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <array>

// Which of the line states a terminal reports for its units are news: a state the server knows
// already is none, and a unit whose state changes more than NEWS_PER_WINDOW times in a window
// has the rest held back and told once, with their count, when the window is over. So a line
// that flaps costs a few alerts, publishes and log lines, not one of each per frame.
class HealthNews : public QObject
{
    Q_OBJECT
public:
    static constexpr int NEWS_PER_WINDOW = 4; // changes of one unit told in a window
    static constexpr int WINDOW = 10000;      // milliseconds

    enum class Verdict
    {
        Tell,       // news: tell it now
        Repeat,     // the state told already
        HoldStarts, // too many changes: this one and the next are held back
        Held,       // held back with those before it
    };

    explicit HealthNews(QObject* parent = nullptr);

    // A state received for unit of slot, told the state the server has told so far.
    Verdict received(int slot, int unit, UnitHealth health, UnitHealth told);
    // The slot's connection ended: whatever was held back is no news any more.
    void forget(int slot);

    // For tests: a shorter window.
    void setWindow(int milliseconds) { m_window = milliseconds; }

signals:
    // The window of a unit that held changes back is over: latest is its state now.
    void released(int slot, int unit, UnitHealth latest, int held);

private:
    struct Unit
    {
        qint64 windowStart = -1; // on m_clock
        int told = 0;            // changes told in the window
        int held = 0;            // changes held back since
        UnitHealth latest = UnitHealth::Unknown;
    };
    static constexpr int SLOTS = ConnectionTable::Svr_Num + 1;
    void release();
    void arm();

    std::array<std::array<Unit, ALARM_UNIT_COUNT>, SLOTS> m_units{};
    QElapsedTimer m_clock;
    QTimer m_timer;
    int m_window = WINDOW;
};
