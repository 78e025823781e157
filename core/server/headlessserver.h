#pragma once

#include "server/serverengine.h"
#include "server/serversettings.h"

#include <QObject>
#include <memory>

class MqttHub;
class ServerHistory;

// The server without a display: listens at once on the configured port, runs the MQTT hub when
// a broker is set, and closes everything on stop().
class HeadlessServer : public QObject
{
    Q_OBJECT
public:
    static constexpr int EXIT_NORMAL = 0;
    static constexpr int EXIT_FAILED = 1; // the port cannot be opened, a file cannot be read

    explicit HeadlessServer(ServerSettings settings, QObject* parent = nullptr);
    ~HeadlessServer() override;

    // EXIT_NORMAL when listening, else the exit code with its reason on standard error.
    int start();
    // Hub offline, sockets closed; then finished() is emitted.
    void stop(int signalNumber = 0);

    ServerEngine& engine() { return m_engine; }
    MqttHub* hub() { return m_hub.get(); }
    ServerHistory* history() { return m_history.get(); }

signals:
    void finished();

private:
    ServerSettings m_settings;
    ServerEngine m_engine;
    std::unique_ptr<MqttHub> m_hub;
    std::unique_ptr<ServerHistory> m_history;
};
