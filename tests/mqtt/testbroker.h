#pragma once

#include "childprocess.h"

#include <QString>
#include <QTemporaryDir>

// A mosquitto broker of the test's own on a free loopback port, with its own configuration,
// optionally TLS with certificates made by openssl and a password file; ended by its PID.
class TestBroker
{
public:
    static constexpr int READY_WAIT = 10000; // milliseconds for the broker to listen

    struct Options
    {
        bool tls = false;
        QString user; // non-empty: anonymous clients are refused
        QString password;
        bool requireCertificate = false; // tls: clients must show a certificate of caFile()
    };

    // False with the reason in *error.
    bool start(const Options& options, QString* error);
    // Starts again on the same port after stop().
    bool restart(QString* error);
    // SIGKILL: the broker is gone without a goodbye.
    void kill();

    quint16 port() const { return m_port; }
    QString url() const;
    QString caFile() const { return m_dir.filePath(QStringLiteral("ca.crt")); }
    // A client certificate signed by caFile() and its key (made with tls).
    QString clientCertFile() const { return m_dir.filePath(QStringLiteral("client.crt")); }
    QString clientKeyFile() const { return m_dir.filePath(QStringLiteral("client.key")); }
    QString directory() const { return m_dir.path(); }
    // mosquitto_pub / mosquitto_sub arguments that reach this broker.
    QStringList clientArguments() const;
    QString output() { return m_process.output(); }

private:
    bool makeCertificates(QString* error);
    bool launch(QString* error);

    Options m_options;
    QTemporaryDir m_dir;
    ChildProcess m_process;
    quint16 m_port = 0;
};

// mosquitto_sub on every topic, its lines "retain topic payload" kept for the test to look in.
class TestSubscriber
{
public:
    struct Message
    {
        bool retained = false;
        QString topic;
        QByteArray payload;
    };

    bool start(const TestBroker& broker, const QString& filter, QString* error);
    void stop() { m_process.stop(); }
    // Publishes a probe of its own and waits for it to come back: what the broker took before
    // the probe has reached this subscriber by then. False when it never came.
    bool sync(const TestBroker& broker);
    // Every message so far, in order of arrival.
    QList<Message> messages();
    // Waits up to timeout ms for a message on topic (after those already taken) whose payload
    // passes accept; the message is taken, so the next call looks further on.
    std::optional<Message> waitFor(const QString& topic, int timeout,
                                   const std::function<bool(const QByteArray&)>& accept = {});
    // The last payload seen on topic, empty when none.
    QByteArray last(const QString& topic);
    // Messages on topic not yet seen by waitFor, taken now.
    QList<Message> take(const QString& topic);

private:
    ChildProcess m_process;
    QHash<QString, int> m_taken; // per topic, messages already taken
    int m_probes = 0;
};

// One mosquitto_pub run; false when it fails.
bool Publish(const TestBroker& broker, const QString& topic, const QByteArray& payload,
             bool retain = false);
