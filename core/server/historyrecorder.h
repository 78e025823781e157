#pragma once

#include "server/deliverytracker.h"
#include "unithealth.h"

#include <QHash>
#include <QObject>
#include <QString>

class HistorySink;
class ServerEngine;

// Turns what the server engine reports into history rows: each command as it is sent and
// completed by its outcome, terminals coming and going, unit health, alerts, the server's own
// start and stop. Only queues rows; the sink writes them later.
class HistoryRecorder : public QObject
{
    Q_OBJECT
public:
    HistoryRecorder(ServerEngine& engine, HistorySink& sink, QObject* parent = nullptr);

    void serverStarted();
    void serverStopped();
    void serverReloaded();
    // Rows go to sink from now on; commands still on their way settle where they were added.
    void setSink(HistorySink& sink);
    // A command added to sink still waits for its outcome.
    bool waitsFor(const HistorySink* sink) const;

    // The name rows give the terminal in a slot and one of its units.
    QString terminalName(int slot) const;
    QString unitName(int slot, int unit) const;
    // The login name of the operator at the window.
    static QString operatorName();
    // What a row says of where a command came from; origin as the engine gives it.
    QString originText(const QString& origin) const;
    // The outcome code and detail of a command's final state.
    static QString outcomeOf(DeliveryTracker::State state);

signals:
    // The last command waiting in a sink other than the current one settled there.
    void sinkReleased(HistorySink* sink);

private:
    struct Sent
    {
        QString key;
        int slot = 0;
        HistorySink* sink = nullptr;
    };
    void onCommandSent(int slot, quint64 connection, int unit, int mode, const QString& origin,
                       quint64 command);
    void onCommandSettled(const DeliveryTracker::Record& record);
    void addEvent(const QString& kind, int slot, int unit, const QString& text);
    void addServerEvent(const QString& kind);

    ServerEngine& m_engine;
    HistorySink* m_sink;
    QString m_operator;
    QHash<quint64, Sent> m_sent; // engine command -> its row, until it settles
};
