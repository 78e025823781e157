#include "fakebrokerclient.h"

#include <QHash>
#include <algorithm>
#include <utility>

void FakeBrokerClient::publish(const QString& topic, const QByteArray& payload, bool retain,
                               int qos)
{
    if (m_connected)
        m_published.append(Message{topic, payload, retain, qos});
}

void FakeBrokerClient::subscribe(const QString& filter)
{
    if (!m_connected)
        return;
    if (!m_subscriptions.contains(filter))
        m_subscriptions << filter;
    if (m_hold)
        m_unacknowledged << filter;
    else
        emit subscribed(filter);
}

void FakeBrokerClient::acknowledge()
{
    const QStringList filters = std::exchange(m_unacknowledged, {});
    for (const QString& filter : filters)
        if (m_connected)
            emit subscribed(filter);
}

void FakeBrokerClient::connectSession()
{
    m_connected = true;
    m_subscriptions.clear();
    m_unacknowledged.clear();
    emit connected();
}

bool FakeBrokerClient::deliver(const QString& topic, const QByteArray& payload, bool retained)
{
    if (!m_connected)
        return false;
    const bool subscribed =
        std::any_of(m_subscriptions.cbegin(), m_subscriptions.cend(),
                    [&](const QString& filter) { return matches(filter, topic); });
    if (!subscribed)
        return false;
    emit messageReceived(topic, payload, retained);
    return true;
}

QList<QByteArray> FakeBrokerClient::payloads(const QString& topic) const
{
    QList<QByteArray> found;
    for (const Message& message : m_published)
        if (message.topic == topic)
            found << message.payload;
    return found;
}

QByteArray FakeBrokerClient::last(const QString& topic) const
{
    const QList<QByteArray> found = payloads(topic);
    return found.isEmpty() ? QByteArray() : found.last();
}

QList<FakeBrokerClient::Message> FakeBrokerClient::retained() const
{
    QList<Message> kept;
    QHash<QString, qsizetype> at;
    for (const Message& message : m_published) {
        if (!message.retain)
            continue;
        if (const auto found = at.constFind(message.topic); found != at.constEnd()) {
            kept[*found] = message;
        } else {
            at.insert(message.topic, kept.size());
            kept << message;
        }
    }
    return kept;
}

bool FakeBrokerClient::matches(const QString& filter, const QString& topic)
{
    const QStringList want = filter.split(QLatin1Char('/'));
    const QStringList have = topic.split(QLatin1Char('/'));
    for (qsizetype i = 0; i < want.size(); ++i) {
        if (want[i] == QLatin1String("#"))
            return true;
        if (i >= have.size())
            return false;
        if (want[i] != QLatin1String("+") && want[i] != have[i])
            return false;
    }
    return want.size() == have.size();
}
