#pragma once

#include "server/historyrecorder.h"
#include "server/historystore.h"

#include <QObject>
#include <memory>
#include <vector>

class ServerEngine;
struct ServerSettings;

// The server's history as a program runs it: the store of its settings and the recorder that
// feeds it from the engine. A store that cannot be opened warns and keeps trying; the server
// runs on either way.
class ServerHistory : public QObject
{
    Q_OBJECT
public:
    // Nothing, with the reason in *error, when the settings name a password file that cannot
    // be read.
    static std::unique_ptr<ServerHistory>
    fromSettings(ServerEngine& engine, const ServerSettings& settings, QString* error);
    static HistoryStore::Options optionsOf(const ServerSettings& settings);
    ServerHistory(ServerEngine& engine, HistoryLocation where, HistoryStore::Options options,
                  QObject* parent = nullptr);
    ~ServerHistory() override;

    // Opens the store and records the server's start.
    void start();
    // Records the stop and writes what waits.
    void stop();
    // Another store (location or password): opened first, and only when it opens are rows
    // written there; what waits for the old one is written to it, and commands still on their
    // way settle there before it closes. False with the cause in *error when it cannot be
    // opened: the running store stays. The days and the size bound apply either way.
    bool moveTo(const HistoryLocation& where, const HistoryStore::Options& options, QString* error);

    HistoryStore& store() { return *m_store; }
    HistoryRecorder& recorder() { return m_recorder; }

private:
    void release(HistorySink* sink);

    std::unique_ptr<HistoryStore> m_store;
    std::vector<std::unique_ptr<HistoryStore>> m_retired; // waiting for outcomes of its commands
    HistoryRecorder m_recorder;
    bool m_stopped = false;
};
