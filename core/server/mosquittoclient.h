#pragma once

#include "server/brokerclient.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QTimer>
#include <memory>

class QSocketNotifier;
struct mosquitto;
struct mosquitto_message;

// BrokerClient on libmosquitto, driven from Qt's event loop through the library's socket:
// notifiers call its read and write steps, a timer its keep-alive, and a lost session is
// retried after a growing pause.
class MosquittoClient : public BrokerClient
{
    Q_OBJECT
public:
    // A broker that went silent is noticed within DEAD_BROKER_MS: TCP probes an idle session
    // each second and gives up after three, and data unacknowledged that long ends it too; the
    // MQTT keep-alive (its shortest) covers a broker whose host answers but whose server hangs.
    static constexpr int KEEPALIVE_S = 5;
    static constexpr int PROBE_IDLE_S = 1;
    static constexpr int PROBE_INTERVAL_S = 1;
    static constexpr int PROBE_COUNT = 3;
    static constexpr int DEAD_BROKER_MS = (PROBE_IDLE_S + PROBE_INTERVAL_S * PROBE_COUNT) * 1000;
    static constexpr int MISC_INTERVAL_MS = 1000;
    static constexpr int FIRST_RETRY_MS = 1000;
    // The pause grows to this and stays: a broker that is back is reached within it.
    static constexpr int LAST_RETRY_MS = 2000;
    static constexpr int STOP_FLUSH_MS = 1000; // what stop() waits at most for the last bytes
    static constexpr int STOP_QUIET_MS = 50;   // of nothing more from the broker before leaving

    struct Options
    {
        QString host;
        quint16 port = 1883;
        bool tls = false;
        QString caFile;   // empty: the system's certificate authorities
        QString certFile; // the client's own certificate and key: both or neither
        QString keyFile;
        QString user;
        QString password;
        QString clientId;  // stable: the broker keeps the session and its commands by it
        QString willTopic; // empty: no last will
        QByteArray willPayload;
    };

    explicit MosquittoClient(Options options, QObject* parent = nullptr);
    ~MosquittoClient() override;

    void start() override;
    void stop() override;
    bool isConnected() const override { return m_connected; }
    void publish(const QString& topic, const QByteArray& payload, bool retain,
                 int qos = 0) override;
    void subscribe(const QString& filter) override;
    void holdPublications() override;
    void sendHeldPublications() override;
    QString brokerName() const override;
    bool deliversKept() const override { return m_deliveringKept; }
    qint64 keptFor() const override { return m_keptFor; }

    // For tests: the first pause before a retry.
    void setFirstRetry(int milliseconds) { m_firstRetry = milliseconds; }

private:
    static void onConnect(mosquitto* m, void* self, int rc, int flags);
    static void onSubscribe(mosquitto* m, void* self, int mid, int count, const int* qos);
    static void onPublish(mosquitto* m, void* self, int mid);
    static void onDisconnect(mosquitto* m, void* self, int rc);
    static void onMessage(mosquitto* m, void* self, const mosquitto_message* message);
    static void onLog(mosquitto* m, void* self, int level, const char* text);
    // Why an attempt or a session failed, in the words an operator acts on.
    QString cause(int rc) const;
    // While connecting: the socket's own error (refused, unreachable), kept before the library
    // closes the socket.
    void noteSocketError();

    bool configure();
    void tryConnect();
    void watchSocket();
    void dropSocket();
    // After every step of the library: a closed socket means the session is over.
    void afterStep(int rc, const QString& step);
    void sessionLost(const QString& reason);
    void scheduleRetry();
    void readReady();
    void writeReady();
    void misc();
    void updateWriteWatch();
    // Writes held back in the socket (TCP_CORK) until released: several messages, one segment.
    void holdWrites();
    void releaseWrites();

    Options m_options;
    mosquitto* m_mosq = nullptr;
    int m_fd = -1;
    QSocketNotifier* m_read = nullptr;
    QSocketNotifier* m_write = nullptr;
    QTimer m_misc;
    QTimer m_retry;
    bool m_holding = false;
    int m_held = 0;         // holdPublications() not yet ended
    bool m_reading = false; // in the library's read step: its write step follows at once
    int m_queuedInRead = 0; // what the read step's callbacks published
    int m_firstRetry = FIRST_RETRY_MS;
    int m_nextRetry = FIRST_RETRY_MS;
    bool m_running = false;
    bool m_connected = false;
    // QoS 1 messages the broker has not acknowledged yet.
    QSet<int> m_unacknowledged;
    QString m_lastFailure;  // logged once until it changes
    QString m_refusal;      // the broker's answer to a refused connection
    int m_socketError = 0;  // errno of the attempt's socket
    QString m_libraryError; // the library's last error line of this attempt (TLS)
    bool m_deliveringKept = false;
    qint64 m_keptFor = -1;
    QHash<int, QString> m_subscribing; // filters by message id until acknowledged
    QElapsedTimer m_lostAt;            // since the last session ended; invalid before the first
};
