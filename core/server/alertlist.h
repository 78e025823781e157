#pragma once

#include "unithealth.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class ServerEngine;

// The server's active alerts as a control room keeps them: an alert stays until the operator
// acknowledges it, one that clears before that stays as cleared, and one that comes again
// before its acknowledgement is news again.
class AlertList : public QObject
{
    Q_OBJECT
public:
    enum class Source
    {
        Unit,     // a unit's serial line lost, busy or absent
        Terminal, // a terminal that had announced itself dropped
        Broker,   // the MQTT broker lost
        History,  // the command history store failing
    };
    struct Alert
    {
        quint64 id = 0;
        Source source = Source::Unit;
        QDateTime raised;  // when it last became active
        QDateTime cleared; // invalid while active
        QString terminal;  // empty for the broker and the history store
        QString unit;      // empty but for a unit
        QString state;     // what is wrong, as shown
        QString detail;    // why, where known (the broker's or the store's reason)
        bool acknowledged = false;
        bool active() const { return !cleared.isValid(); }
    };

    explicit AlertList(QObject* parent = nullptr);

    // Takes the engine's unit and terminal alerts from now on.
    void follow(ServerEngine& engine);

    // Oldest first.
    const QList<Alert>& alerts() const { return m_alerts; }
    std::optional<Alert> alert(quint64 id) const;
    int unacknowledgedCount() const;
    // Whether an alert of this terminal (any source naming it) waits for its acknowledgement or
    // is still active.
    bool concernsTerminal(const QString& terminal) const;
    // What marks the terminal in the engine's slot: its units whose line is not open, then its
    // unacknowledged alerts; empty for a free slot or a terminal in order.
    QStringList slotFaults(const ServerEngine& engine, int slot) const;

    // Becomes active (again) with this state; news unless it was active with the same state.
    // A new detail alone is no news: it is kept.
    void raise(Source source, const QString& terminal, const QString& unit, const QString& state,
               const QString& detail = {});
    // The condition is gone: an acknowledged alert leaves the list, another stays as cleared.
    void clear(Source source, const QString& terminal, const QString& unit);
    // False for an unknown or already acknowledged alert. A cleared one leaves the list.
    bool acknowledge(quint64 id);
    // Every unacknowledged alert; how many.
    int acknowledgeAll();

    // The whole sentence a notification or a screen reader gives for the alert.
    static QString describe(const Alert& alert);
    // For tests: the clock the alerts are stamped by.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

public slots:
    // What the engine reports; Open clears, Unknown says nothing.
    void setUnitHealth(const QString& terminal, const QString& unit, UnitHealth health);
    void setTerminalLost(const QString& terminal, bool lost);
    void setBrokerLost(bool lost, const QString& reason);
    void setHistoryFailing(bool failing, const QString& reason);

signals:
    // An alert became active and unacknowledged: new, come again, or worse than before.
    void raised(const AlertList::Alert& alert);
    // The operator acknowledged it.
    void acknowledged(const AlertList::Alert& alert);
    // Anything in the list changed (also after raised and acknowledged).
    void changed();
    void unacknowledgedCountChanged(int count);

private:
    qsizetype indexOf(Source source, const QString& terminal, const QString& unit) const;
    void announceCount(int before);

    QList<Alert> m_alerts;
    quint64 m_lastId = 0;
    std::function<QDateTime()> m_clock;
};
