#pragma once

#include "linkprotocol.h"
#include "server/brokerclient.h"
#include "server/connectiontable.h"
#include "server/deliverytracker.h"
#include "unithealth.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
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
    };

    // The server's availability topic, also the broker client's last will.
    static QString StatusTopic(const QString& prefix) { return prefix + QStringLiteral("/status"); }

    // The hub the settings ask for, on libmosquitto; nullptr without a broker, or with the
    // reason in *error when the password file cannot be read.
    static std::unique_ptr<MqttHub> FromSettings(ServerEngine& engine,
                                                 const ServerSettings& settings, QString* error);

    MqttHub(ServerEngine& engine, std::unique_ptr<BrokerClient> broker, Options options,
            QObject* parent = nullptr);
    ~MqttHub() override;

    void start();
    // Publishes the server and its terminals offline, then leaves the broker.
    void stop();

    BrokerClient& broker() { return *m_broker; }
    // The name of the terminal in slot in topics; empty when the slot never held one.
    QString terminalName(int slot) const;

public slots:
    // What a terminal reported of a unit's serial line; the unit's availability follows it.
    void setUnitHealth(int slot, int unit, UnitHealth health);

private:
    struct Unit
    {
        UnitHealth health = UnitHealth::Unknown;
        QByteArray state;        // "ON" / "OFF" once an answer confirmed it
        QByteArray last;         // JSON of the last command
        quint64 lastCommand = 0; // the tracker's identity of the last command sent to it
    };
    struct Terminal
    {
        quint64 connection = 0; // 0: offline
        int slot = 0;
        QString name;
        QString address;
        quint16 port = 0;
        int units = 0;
        QDateTime connected;
        QDateTime disconnected;
        std::array<Unit, ALARM_UNIT_COUNT> unit{};
    };
    struct Pending
    {
        int slot = 0;
        int unit = 0;
        int button = 0;
        QString origin;
        QDateTime sent;
        quint64 connection = 0;
    };

    void brokerConnected();
    void messageReceived(const QString& topic, const QByteArray& payload, bool retained);
    void slotAccepted(int slot);
    void countAnnounced(int slot, const QString& count);
    void connectionEnded(int slot, quint64 connection);
    void commandSent(int slot, quint64 connection, int unit, int button, const QString& origin,
                     quint64 command);
    // The one place outcomes come from: the tracker settles each command once, by its identity.
    void settle(quint64 command, DeliveryTracker::State state);

    void command(const QString& topic, const QByteArray& payload, bool retained);
    void refuse(const QString& topic, const QByteArray& payload, const QString& key,
                const QString& detail);
    bool sendTo(int slot, int unit, int button, const QString& topic);
    int slotOfName(const QString& name) const;
    void staleState(const QString& name, const QByteArray& payload);

    QString terminalTopic(const Terminal& terminal) const;
    QString unitTopic(const Terminal& terminal, int unit) const;
    QString uniqueId(const Terminal& terminal, int unit) const;
    bool unitAvailable(const Terminal& terminal, int unit) const;
    void publishTerminal(const Terminal& terminal);
    void publishUnit(const Terminal& terminal, int unit);
    void publishDiscovery(const Terminal& terminal, int unit);
    void publish(const QString& topic, const QByteArray& payload, bool retain);

    ServerEngine& m_engine;
    std::unique_ptr<BrokerClient> m_broker;
    Options m_options;
    std::array<Terminal, ConnectionTable::Svr_Num + 1> m_terminals{};
    QHash<quint64, Pending> m_pending; // by the tracker's command identity
    bool m_running = false;
};
