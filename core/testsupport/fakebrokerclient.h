#pragma once

#include "server/brokerclient.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// A broker client without a broker: it keeps what is published and subscribed, and a test
// connects it, drops it and hands it messages as a broker would.
class FakeBrokerClient : public BrokerClient
{
    Q_OBJECT
public:
    struct Message
    {
        QString topic;
        QByteArray payload;
        bool retain = false;
        int qos = 0;
    };

    using BrokerClient::BrokerClient;

    void start() override { m_started = true; }
    void stop() override
    {
        m_started = false;
        m_connected = false;
    }
    bool isConnected() const override { return m_connected; }
    // Kept only while connected: the seam queues nothing while the session is down.
    void publish(const QString& topic, const QByteArray& payload, bool retain,
                 int qos = 0) override;
    void subscribe(const QString& filter) override;
    QString brokerName() const override { return QStringLiteral("fake broker"); }
    bool deliversKept() const override { return m_keptFor != NOT_KEPT; }
    qint64 keptFor() const override { return m_keptFor; }
    // What deliver() hands over next comes from a resumed session after an absence of this
    // many milliseconds (-1: unknown); NOT_KEPT: it is new.
    static constexpr qint64 NOT_KEPT = -2;
    void setKept(qint64 milliseconds) { m_keptFor = milliseconds; }

    bool started() const { return m_started; }
    // A session begins: connected() is emitted.
    void connectSession();
    // The session is lost, as a broker that went away.
    void dropSession(const QString& reason = QStringLiteral("connection lost"))
    {
        m_connected = false;
        emit disconnected(reason);
    }
    // A message from the broker on a subscribed filter; false (and nothing delivered) when no
    // subscription matches it.
    bool deliver(const QString& topic, const QByteArray& payload, bool retained = false);

    const QList<Message>& published() const { return m_published; }
    // The payloads published on topic, oldest first.
    QList<QByteArray> payloads(const QString& topic) const;
    // The latest payload on topic; empty when none.
    QByteArray last(const QString& topic) const;
    // What a broker would keep: the latest retained payload of each topic.
    QList<Message> retained() const;
    void clearPublished() { m_published.clear(); }
    QStringList subscriptions() const { return m_subscriptions; }

    // MQTT topic filter matching with '+' and '#'.
    static bool matches(const QString& filter, const QString& topic);

private:
    bool m_started = false;
    bool m_connected = false;
    QList<Message> m_published;
    QStringList m_subscriptions;
    qint64 m_keptFor = NOT_KEPT;
};
