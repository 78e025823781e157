#pragma once

#include "exitstatus.h"
#include "server/serverengine.h"
#include "server/serversettings.h"

#include <QObject>
#include <QStringList>
#include <memory>

class MqttHub;
class ServerHistory;

// The server without a display: listens at once on the configured port, runs the MQTT hub when
// a broker is set, and closes everything on stop().
class HeadlessServer : public QObject
{
    Q_OBJECT
public:
    static constexpr int EXIT_NORMAL = ExitStatus::NORMAL;
    static constexpr int EXIT_FAILED = ExitStatus::TRANSIENT; // the port cannot be opened
    static constexpr int EXIT_CONFIG = ExitStatus::CONFIG;    // a file or a value is unusable

    explicit HeadlessServer(ServerSettings settings, QObject* parent = nullptr);
    ~HeadlessServer() override;

    // EXIT_NORMAL when listening, else the exit code with its reason on standard error.
    int start();
    // SIGHUP with the configuration read again: TLS for new handshakes, the hub anew when its
    // settings changed, the listener on a changed port, the history in a changed store with
    // its days and size bound; connected terminals stay. When a part cannot be had nothing
    // changes, and a warning says why; a history store that cannot be opened keeps the
    // running one.
    void reload(const ServerSettings& next);
    // Hub offline, sockets closed; then finished() is emitted.
    void stop(int signalNumber = 0);

    ServerEngine& engine() { return m_engine; }
    MqttHub* hub() { return m_hub.get(); }
    ServerHistory* history() { return m_history.get(); }

signals:
    void finished();

private:
    // What the hub was made from, its password included: a change makes a new hub.
    static QStringList hubKey(const ServerSettings& settings);
    // The history of next: another store, other days or bound; true when anything changed.
    bool reloadHistory(const HistoryLocation& where, const ServerSettings& next,
                       ServerSettings* applied);

    ServerSettings m_settings;
    QStringList m_hubKey;
    ServerEngine m_engine;
    std::unique_ptr<MqttHub> m_hub;
    std::unique_ptr<ServerHistory> m_history;
};
