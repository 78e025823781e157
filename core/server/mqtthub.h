#pragma once

#include "linkprotocol.h"
#include "server/brokerclient.h"
#include "server/connectiontable.h"
#include "server/deliverytracker.h"
#include "server/isotimestamp.h"
#include "unithealth.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <array>
#include <memory>

class ServerEngine;
struct ServerSettings;

// The server's MQTT face: retained state of every terminal and unit, commands per unit, per
// terminal and for the whole site sent the way a press is, each outcome published when known,
// and Home Assistant discovery of one siren per unit. Topics are documented in README.
class MqttHub : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        QString prefix;          // e.g. "quillon/site1"
        QString site;            // for names and unique ids
        QString discoveryPrefix; // e.g. "homeassistant"; empty: no discovery
        // Commands the broker kept while the hub was away longer than this are refused.
        int maxCommandAgeMs = 10000;
        // The broker session's client id: an instance of it on the broker is this hub's own
        // earlier run, never another server.
        QString clientId{};
    };

    // The server's availability topic, also the broker client's last will.
    static QString statusTopic(const QString& prefix) { return prefix + QStringLiteral("/status"); }

    // The hub the settings ask for, on libmosquitto; nullptr without a broker, or with the
    // reason in *error when the password file cannot be read.
    static std::unique_ptr<MqttHub> fromSettings(ServerEngine& engine,
                                                 const ServerSettings& settings, QString* error);
    // The broker client the settings ask for, not yet started; nullptr without a broker, or
    // with the reason in *error. An empty clientId makes a passing, clean session.
    static std::unique_ptr<BrokerClient>
    clientFromSettings(const ServerSettings& settings, const QString& clientId, QString* error);
    // Which server's hub runs under the prefix (retained JSON with its instance id); apart
    // from the status, whose plain online/offline Home Assistant reads.
    static QString instanceTopic(const QString& prefix)
    {
        return prefix + QStringLiteral("/instance");
    }
    // The topic on which the hub takes forget requests.
    static QString forgetTopic(const QString& prefix) { return prefix + QStringLiteral("/forget"); }

    MqttHub(ServerEngine& engine, std::unique_ptr<BrokerClient> broker, Options options,
            QObject* parent = nullptr);
    ~MqttHub() override;

    void start();
    // Publishes the server and its terminals offline, then leaves the broker.
    void stop();

    BrokerClient& broker() { return *m_broker; }
    // This run's id, in the retained instance topic.
    QString instance() const { return m_instance; }
    // Another server's hub holds the prefix: this one stopped without publishing anything.
    bool refused() const { return m_refused; }
    // The name of the terminal in slot in topics; empty when the slot never held one.
    QString terminalName(int slot) const;
    // Drops a terminal that is not connected: its entities and retained topics are removed
    // and the hub keeps no record of it. False for a live terminal or a name it never saw.
    bool forget(const QString& name);

private:
    // A unit's retained topics that a command or a health change may publish again unchanged.
    enum class RetainedLevel
    {
        Health,
        Availability,
        State,
        Last,
    };
    static constexpr int RETAINED_LEVELS = 4;
    // What the broker has been told of the terminal a slot holds or held last: its name in
    // topics, where it was, when it came and went, and how many units have topics. Its units,
    // their health and what became of its commands are the engine's and the tracker's.
    struct Terminal
    {
        quint64 connection = 0; // 0: gone
        int slot = 0;
        QString name;
        QString address;
        quint16 port = 0;
        int units = 0; // the count last published
        std::array<QString, ALARM_UNIT_COUNT> unitNames{};
        QDateTime connected;
        QDateTime disconnected;
        // The last command's final outcome per unit once the connection is gone, which the
        // tracker has forgotten: published again after the broker's return.
        std::array<QByteArray, ALARM_UNIT_COUNT> lastOutcome;
        QByteArray nameJson; // the name as a JSON string, for every command's payload
        // What this session of the broker was last given of each unit's retained topics: the
        // same payload again is not sent. Emptied when a session begins.
        mutable std::array<std::array<QByteArray, RETAINED_LEVELS>, ALARM_UNIT_COUNT> published{};
        // The newest command's time of sending per unit, as its payloads give it.
        struct SentText
        {
            quint64 command = 0;
            QByteArray text;
        };
        mutable std::array<SentText, ALARM_UNIT_COUNT> sentText{};
    };

    // What arrived while the hub looked for another server under its prefix; kept: the broker
    // kept it while the hub was away.
    struct Held
    {
        QString topic;
        QByteArray payload;
        bool retained = false;
        bool kept = false;
    };

    void brokerConnected();
    void subscribed(const QString& filter);
    // The broker has told what it keeps of the prefix's instance and status: publish, or
    // refuse when another server's hub is online there.
    void checkInstance();
    void messageReceived(const QString& topic, const QByteArray& payload, bool retained);
    void dispatch(const QString& topic, const QByteArray& payload, bool retained, bool kept);
    // The terminal's name is settled: its topics and entities from now on.
    void terminalIdentified(int slot, quint64 connection);
    // Removes units first to last of the terminal from the broker: the empty retained config
    // Home Assistant takes as removal, and empty retained state, health, availability and last.
    void removeUnits(const Terminal& terminal, int first, int last);
    void forgetCommand(const QString& topic, const QByteArray& payload, bool retained, bool kept);
    // A command kept across an absence longer than the maximum age: refused, true then.
    bool stale(const QString& topic, const QByteArray& payload, bool kept);
    QString discoveryTopic(const Terminal& terminal, int unit) const;
    void connectionEnded(int slot, quint64 connection);
    void healthChanged(int slot, int unit);
    void commandSent(int slot, quint64 connection, int unit);
    // The one place outcomes come from: the tracker settles each command once.
    void settle(const DeliveryTracker::Record& record);

    void command(const QString& topic, const QByteArray& payload, bool retained, bool kept);
    void refuse(const QString& topic, const QByteArray& payload, const QString& key,
                const QString& detail);
    int slotOfName(const QString& name) const;
    void staleState(const QString& name, const QByteArray& payload);

    QString terminalTopic(const Terminal& terminal) const;
    QString unitTopic(const Terminal& terminal, int unit) const;
    QString uniqueId(const Terminal& terminal, int unit) const;
    UnitHealth health(const Terminal& terminal, int unit) const;
    bool unitAvailable(const Terminal& terminal, int unit, bool online) const;
    QByteArray commandJson(const Terminal& terminal, const DeliveryTracker::Record& record) const;
    // Publishes a unit's retained level unless the session has that payload already.
    void publishRetained(const Terminal& terminal, int unit, RetainedLevel level,
                         const QString& topic, const QByteArray& payload, int qos);
    // online false: as the broker is to keep it once the server is gone.
    void publishTerminal(const Terminal& terminal, bool online);
    void publishUnit(const Terminal& terminal, int unit, bool online);
    void publishDiscovery(const Terminal& terminal, int unit);
    void publish(const QString& topic, const QByteArray& payload, bool retain);
    // An outcome, a unit's last command or its confirmed state: at QoS 1.
    void publishOutcome(const QString& topic, const QByteArray& payload, bool retain);
    // A session whose prefix is known to be this hub's: what is published reaches the broker.
    bool publishing() const;

    ServerEngine& m_engine;
    std::unique_ptr<BrokerClient> m_broker;
    Options m_options;
    std::array<Terminal, ConnectionTable::Svr_Num + 1> m_terminals{};
    // Terminals by name and the units they have on the broker, live or not, from this run or
    // from the states the broker kept.
    QHash<QString, int> m_known;
    bool m_running = false;
    QString m_instance;
    // From a session's start until the broker has told what it keeps of the prefix.
    bool m_checking = false;
    bool m_refused = false;
    QByteArray m_keptInstance;
    QByteArray m_keptStatus;
    QList<Held> m_held;
    mutable IsoTimestamp m_timestamps;
};
