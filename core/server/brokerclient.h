#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// The seam to an MQTT broker: one session that keeps itself connected, publishes, subscribes
// and hands over what arrives. All on the event thread that made it.
class BrokerClient : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Connects, and reconnects by itself whenever the session is lost, until stop().
    virtual void start() = 0;
    // Sends what is queued, leaves the broker cleanly and stays away.
    virtual void stop() = 0;
    virtual bool isConnected() const = 0;
    // Nothing is queued while the session is down: the caller republishes on connected().
    // qos 1: the broker acknowledges it, for what must not be lost on the way (outcomes).
    virtual void publish(const QString& topic, const QByteArray& payload, bool retain,
                         int qos = 0) = 0;
    virtual void subscribe(const QString& filter) = 0;
    // What is published between the two goes to the broker in one piece where it fits (a
    // command's outcome with its last command): fewer packets, one acknowledgement round.
    // Nested pairs end with the outermost.
    virtual void holdPublications() {}
    virtual void sendHeldPublications() {}
    // Where the broker is, for log lines.
    virtual QString brokerName() const = 0;
    // A session that resumed: what arrives now the broker kept for the hub while it was away,
    // until the hub's first subscription is acknowledged. Kept messages carry no time of their
    // own (MQTT 3.1.1); keptFor() is how long the hub was away in milliseconds, -1 when not
    // known (the session is older than this process).
    virtual bool deliversKept() const { return false; }
    virtual qint64 keptFor() const { return -1; }

signals:
    // A session began: subscriptions and retained state are to be sent again.
    void connected();
    // A session was lost, or could not be made: the reason, for an alert. Told again with
    // every failed retry.
    void disconnected(const QString& reason);
    // retained: kept by the broker from before this session, not sent just now.
    void messageReceived(const QString& topic, const QByteArray& payload, bool retained);
    // The broker acknowledged the subscription to filter: what it kept for filters subscribed
    // before it has been delivered by now (the broker answers them in order).
    void subscribed(const QString& filter);
};
