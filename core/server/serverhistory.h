#pragma once

#include "server/historyrecorder.h"
#include "server/historystore.h"

#include <QObject>
#include <memory>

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
    FromSettings(ServerEngine& engine, const ServerSettings& settings, QString* error);
    ServerHistory(ServerEngine& engine, HistoryLocation where, HistoryStore::Options options,
                  QObject* parent = nullptr);
    ~ServerHistory() override;

    // Opens the store and records the server's start.
    void start();
    // Records the stop and writes what waits.
    void stop();

    HistoryStore& store() { return m_store; }
    HistoryRecorder& recorder() { return m_recorder; }

private:
    HistoryStore m_store;
    HistoryRecorder m_recorder;
    bool m_stopped = false;
};
