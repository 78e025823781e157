#include "server/mosquittoclient.h"

#include "logcategories.h"
#include "server/servertexts.h"

#include <QElapsedTimer>
#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <mosquitto.h>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <utility>

namespace {
// Debian's directory of the system's certificate authorities (ca-certificates).
constexpr const char* SYSTEM_CA_DIR = "/etc/ssl/certs";

void InitialiseLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] {
        mosquitto_lib_init();
        // A TLS write to a broker that has gone raises SIGPIPE; the error code says enough.
        ::signal(SIGPIPE, SIG_IGN);
    });
}

void WatchForDeadBroker(int fd)
{
    const int on = 1;
    const int idle = MosquittoClient::PROBE_IDLE_S;
    const int interval = MosquittoClient::PROBE_INTERVAL_S;
    const int count = MosquittoClient::PROBE_COUNT;
    const int timeout = MosquittoClient::DEAD_BROKER_MS;
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
    ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &timeout, sizeof timeout);
}

QString ErrorText(int rc)
{
    return QString::fromLocal8Bit(mosquitto_strerror(rc));
}
} // namespace

MosquittoClient::MosquittoClient(Options options, QObject* parent)
    : BrokerClient(parent), m_options(std::move(options))
{
    InitialiseLibrary();
    m_misc.setInterval(MISC_INTERVAL_MS);
    connect(&m_misc, &QTimer::timeout, this, &MosquittoClient::misc);
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &MosquittoClient::tryConnect);
}

MosquittoClient::~MosquittoClient()
{
    stop();
    if (m_mosq)
        mosquitto_destroy(m_mosq);
}

QString MosquittoClient::brokerName() const
{
    return QStringLiteral("%1://%2:%3")
        .arg(m_options.tls ? QStringLiteral("mqtts") : QStringLiteral("mqtt"), m_options.host)
        .arg(m_options.port);
}

bool MosquittoClient::configure()
{
    const QByteArray id = m_options.clientId.toUtf8();
    // A lasting session: commands published while the hub is briefly away wait at the broker
    // (QoS 1 subscriptions), and the hub judges them by the length of its absence.
    const bool clean = id.isEmpty();
    m_mosq = mosquitto_new(clean ? nullptr : id.constData(), clean, this);
    if (!m_mosq) {
        qCWarning(lcServerMqtt).noquote() << ServerTexts::MQTT_NO_CLIENT_DETAIL;
        return false;
    }
    mosquitto_int_option(m_mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    // Small packets both ways (a command, its acknowledgement): Nagle would hold them back.
    mosquitto_int_option(m_mosq, MOSQ_OPT_TCP_NODELAY, 1);
    // QoS 1 messages go out at once, in order with the others: held back behind 20 in flight
    // they would wait for acknowledgements that stop() never reads, and an outcome would be
    // lost behind the offline state that follows it.
    mosquitto_max_inflight_messages_set(m_mosq, 0);
    mosquitto_connect_with_flags_callback_set(m_mosq, &MosquittoClient::onConnect);
    mosquitto_subscribe_callback_set(m_mosq, &MosquittoClient::onSubscribe);
    mosquitto_publish_callback_set(m_mosq, &MosquittoClient::onPublish);
    mosquitto_disconnect_callback_set(m_mosq, &MosquittoClient::onDisconnect);
    mosquitto_message_callback_set(m_mosq, &MosquittoClient::onMessage);
    mosquitto_log_callback_set(m_mosq, &MosquittoClient::onLog);
    int rc = MOSQ_ERR_SUCCESS;
    if (!m_options.user.isEmpty())
        rc = mosquitto_username_pw_set(
            m_mosq, m_options.user.toUtf8().constData(),
            m_options.password.isEmpty() ? nullptr : m_options.password.toUtf8().constData());
    if (rc == MOSQ_ERR_SUCCESS && !m_options.willTopic.isEmpty())
        rc = mosquitto_will_set(m_mosq, m_options.willTopic.toUtf8().constData(),
                                int(m_options.willPayload.size()),
                                m_options.willPayload.constData(), 1, true);
    if (rc == MOSQ_ERR_SUCCESS && m_options.tls) {
        const QByteArray ca = m_options.caFile.toLocal8Bit();
        const QByteArray cert = m_options.certFile.toLocal8Bit();
        const QByteArray key = m_options.keyFile.toLocal8Bit();
        if (ca.isEmpty())
            rc = mosquitto_int_option(m_mosq, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        // Always a CA file or directory: without one the library takes the TLS context it made
        // for the first attempt as a context of the caller's and refuses every retry ("Invalid
        // function arguments provided"). Without a CA file of our own that is the system's
        // directory, the same CAs as above.
        if (rc == MOSQ_ERR_SUCCESS)
            rc = mosquitto_tls_set(m_mosq, ca.isEmpty() ? nullptr : ca.constData(),
                                   ca.isEmpty() ? SYSTEM_CA_DIR : nullptr,
                                   cert.isEmpty() ? nullptr : cert.constData(),
                                   key.isEmpty() ? nullptr : key.constData(), nullptr);
    }
    if (rc != MOSQ_ERR_SUCCESS) {
        qCWarning(lcServerMqtt).noquote()
            << ServerTexts::MqttSettingsRefusedDetail(brokerName(), ErrorText(rc));
        return false;
    }
    return true;
}

void MosquittoClient::start()
{
    if (m_running)
        return;
    if (!m_mosq && !configure())
        return;
    m_running = true;
    m_nextRetry = m_firstRetry;
    tryConnect();
}

void MosquittoClient::tryConnect()
{
    if (!m_running)
        return;
    m_socketError = 0;
    m_libraryError.clear();
    // The name is looked up here: give the broker by address where a lookup may hang.
    const int rc = mosquitto_connect_async(m_mosq, m_options.host.toUtf8().constData(),
                                           m_options.port, KEEPALIVE_S);
    if (rc != MOSQ_ERR_SUCCESS || mosquitto_socket(m_mosq) < 0) {
        if (rc == MOSQ_ERR_ERRNO)
            m_socketError = errno;
        sessionLost(cause(rc));
        return;
    }
    watchSocket();
}

void MosquittoClient::watchSocket()
{
    dropSocket();
    m_fd = mosquitto_socket(m_mosq);
    WatchForDeadBroker(m_fd);
    m_read = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_read, &QSocketNotifier::activated, this, &MosquittoClient::readReady);
    m_write = new QSocketNotifier(m_fd, QSocketNotifier::Write, this);
    connect(m_write, &QSocketNotifier::activated, this, &MosquittoClient::writeReady);
    updateWriteWatch();
    m_misc.start();
}

void MosquittoClient::dropSocket()
{
    releaseWrites();
    m_misc.stop();
    // The library closes the socket itself: the notifiers must not watch it any longer.
    for (QSocketNotifier* notifier : {m_read, m_write}) {
        if (notifier) {
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
    }
    m_read = m_write = nullptr;
    m_fd = -1;
}

void MosquittoClient::noteSocketError()
{
    if (m_connected || m_fd < 0)
        return;
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error != 0)
        m_socketError = error;
}

QString MosquittoClient::cause(int rc) const
{
    using namespace ServerTexts;
    if (!m_refusal.isEmpty())
        return m_refusal; // the broker's own word: not authorised, bad user or password
    switch (m_socketError) {
    case 0:
        break;
    case ECONNREFUSED:
        return MqttRefusedCause(QString::fromLocal8Bit(strerror(m_socketError)));
    case EHOSTUNREACH:
    case ENETUNREACH:
    case ETIMEDOUT:
    case EHOSTDOWN:
        return MqttUnreachableCause(QString::fromLocal8Bit(strerror(m_socketError)));
    default:
        return QString::fromLocal8Bit(strerror(m_socketError));
    }
    if (!m_libraryError.isEmpty()) {
        // OpenSSL's words, as the library logged them.
        if (m_libraryError.contains(QLatin1String("certificate verify failed")))
            return MqttUntrustedCause(m_libraryError);
        if (m_libraryError.contains(QLatin1String("hostname mismatch"), Qt::CaseInsensitive) ||
            m_libraryError.contains(QLatin1String("does not match"), Qt::CaseInsensitive))
            return MqttNameMismatchCause(m_options.host, m_libraryError);
        return m_libraryError;
    }
    return rc == MOSQ_ERR_ERRNO ? QString::fromLocal8Bit(strerror(errno)) : ErrorText(rc);
}

void MosquittoClient::readReady()
{
    noteSocketError();
    m_reading = true;
    m_queuedInRead = 0;
    const int rc = mosquitto_loop_read(m_mosq, 1);
    m_reading = false;
    // What the message callbacks published (a command's waiting state, a refusal) is only queued
    // by the library: it goes out now, not one more turn later on the write notifier; in one
    // segment when it is more than one message.
    if (rc == MOSQ_ERR_SUCCESS && m_connected && mosquitto_socket(m_mosq) == m_fd &&
        mosquitto_want_write(m_mosq)) {
        const bool batch = m_queuedInRead > 1 && !m_holding;
        if (batch)
            holdWrites();
        const int written = mosquitto_loop_write(m_mosq, 1);
        if (batch)
            releaseWrites();
        afterStep(written, ServerTexts::MQTT_STEP_WRITE);
        return;
    }
    afterStep(rc, ServerTexts::MQTT_STEP_READ);
}

void MosquittoClient::writeReady()
{
    noteSocketError();
    afterStep(mosquitto_loop_write(m_mosq, 1), ServerTexts::MQTT_STEP_WRITE);
}

void MosquittoClient::misc()
{
    noteSocketError();
    if (!m_connected && m_fd >= 0 && mosquitto_socket(m_mosq) == m_fd) {
        // A TLS attempt whose TCP connect failed waits in the library for its keep-alive: end
        // it now, so that the next attempt comes after the retry pause, not seconds later.
        pollfd fd{m_fd, POLLIN | POLLOUT, 0};
        if (::poll(&fd, 1, 0) > 0 && (fd.revents & (POLLERR | POLLHUP))) {
            if (m_socketError == 0)
                m_socketError = ECONNREFUSED;
            mosquitto_disconnect(m_mosq);
            sessionLost(ServerTexts::MqttStepFailedDetail(ServerTexts::MQTT_STEP_CONNECT,
                                                          cause(MOSQ_ERR_CONN_LOST)));
            return;
        }
    }
    afterStep(mosquitto_loop_misc(m_mosq), ServerTexts::MQTT_STEP_KEEP_ALIVE);
}

void MosquittoClient::afterStep(int rc, const QString& step)
{
    if (m_fd < 0)
        return;
    if (mosquitto_socket(m_mosq) != m_fd || (rc != MOSQ_ERR_SUCCESS && rc != MOSQ_ERR_NO_CONN)) {
        const QString reason = cause(rc);
        m_refusal.clear();
        // A socket the library has not closed yet is closed here, before the retry.
        if (mosquitto_socket(m_mosq) >= 0)
            mosquitto_disconnect(m_mosq);
        sessionLost(ServerTexts::MqttStepFailedDetail(step, reason));
        return;
    }
    updateWriteWatch();
}

void MosquittoClient::updateWriteWatch()
{
    if (m_write)
        // While connecting the CONNECT packet (or the TLS handshake) waits to be written, so
        // this also covers the end of the TCP connect; a writable socket with nothing to send
        // must not wake the loop.
        m_write->setEnabled(mosquitto_want_write(m_mosq));
}

void MosquittoClient::sessionLost(const QString& reason)
{
    dropSocket();
    const bool was = m_connected;
    m_connected = false;
    m_deliveringKept = false;
    m_subscribing.clear();
    if (was) {
        m_lostAt.start();
        qCWarning(lcServerMqtt).noquote() << ServerTexts::MqttLostDetail(brokerName(), reason);
    } else if (reason != m_lastFailure) {
        qCWarning(lcServerMqtt).noquote()
            << ServerTexts::MqttCannotConnectDetail(brokerName(), reason);
    }
    m_lastFailure = reason;
    emit disconnected(reason);
    scheduleRetry();
}

void MosquittoClient::scheduleRetry()
{
    if (!m_running)
        return;
    m_retry.start(m_nextRetry);
    m_nextRetry = qMin(m_nextRetry * 2, LAST_RETRY_MS);
}

void MosquittoClient::stop()
{
    if (!m_running)
        return;
    m_running = false;
    m_retry.stop();
    releaseWrites();
    if (m_connected && m_fd >= 0) {
        // The last bytes (outcomes, an offline state, the DISCONNECT) go out before the process
        // ends: what is queued first, as a disconnecting session sends only what is on its way.
        QElapsedTimer waited;
        waited.start();
        const auto flush = [this, &waited] {
            while (mosquitto_socket(m_mosq) >= 0 && waited.elapsed() < STOP_FLUSH_MS &&
                   mosquitto_want_write(m_mosq)) {
                pollfd fd{mosquitto_socket(m_mosq), POLLOUT, 0};
                ::poll(&fd, 1, int(STOP_FLUSH_MS - waited.elapsed()));
                if (mosquitto_loop_write(m_mosq, 1) != MOSQ_ERR_SUCCESS)
                    return;
            }
        };
        flush();
        // The broker's acknowledgements of QoS 1 messages are read before the socket closes: a
        // close with unread bytes resets the connection, and the broker would lose what it had
        // not yet read of the last messages.
        // Only until the last of them is in: commands the broker keeps sending must not hold
        // the stop for all of STOP_FLUSH_MS.
        while (!m_unacknowledged.isEmpty()) {
            const qint64 left = STOP_FLUSH_MS - waited.elapsed();
            pollfd fd{mosquitto_socket(m_mosq), POLLIN, 0};
            if (fd.fd < 0 || left <= 0 ||
                ::poll(&fd, 1, int(qMin<qint64>(left, STOP_QUIET_MS))) <= 0)
                break;
            if (mosquitto_loop_read(m_mosq, 1) != MOSQ_ERR_SUCCESS)
                break;
        }
        mosquitto_disconnect(m_mosq);
        flush();
    }
    dropSocket();
    m_connected = false;
}

void MosquittoClient::publish(const QString& topic, const QByteArray& payload, bool retain, int qos)
{
    // Mostly QoS 0: everything retained is published again on reconnect. Outcomes go at QoS 1,
    // acknowledged by the broker, so that one the broker did not take is sent again.
    if (!m_connected)
        return;
    if (m_reading)
        ++m_queuedInRead;
    int id = 0;
    const int rc = mosquitto_publish(m_mosq, &id, topic.toUtf8().constData(), int(payload.size()),
                                     payload.constData(), qos, retain);
    if (rc == MOSQ_ERR_SUCCESS && qos > 0)
        m_unacknowledged.insert(id);
    if (rc != MOSQ_ERR_SUCCESS)
        qCWarning(lcServerMqtt).noquote()
            << ServerTexts::MqttPublishFailedDetail(topic, ErrorText(rc));
    if (!m_reading)
        updateWriteWatch();
}

void MosquittoClient::holdWrites()
{
    if (m_holding || m_fd < 0)
        return;
    const int on = 1;
    if (::setsockopt(m_fd, IPPROTO_TCP, TCP_CORK, &on, sizeof on) != 0)
        return;
    m_holding = true;
}

void MosquittoClient::releaseWrites()
{
    if (!std::exchange(m_holding, false))
        return;
    const int off = 0;
    if (m_fd >= 0)
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_CORK, &off, sizeof off);
}

void MosquittoClient::holdPublications()
{
    if (m_held++ == 0 && m_connected && !m_reading)
        holdWrites();
}

void MosquittoClient::sendHeldPublications()
{
    if (m_held > 0 && --m_held == 0 && !m_reading)
        releaseWrites();
}

void MosquittoClient::subscribe(const QString& filter)
{
    if (!m_connected)
        return;
    int mid = 0;
    const int rc = mosquitto_subscribe(m_mosq, &mid, filter.toUtf8().constData(), 1);
    if (rc == MOSQ_ERR_SUCCESS)
        m_subscribing.insert(mid, filter);
    else
        qCWarning(lcServerMqtt).noquote()
            << ServerTexts::MqttSubscribeFailedDetail(filter, ErrorText(rc));
    updateWriteWatch();
}

void MosquittoClient::onConnect(mosquitto* /*m*/, void* self, int rc, int flags)
{
    auto* client = static_cast<MosquittoClient*>(self);
    if (rc != 0) {
        // The broker closes the connection after its refusal: the retry follows, naming it.
        client->m_refusal = QString::fromLocal8Bit(mosquitto_connack_string(rc));
        return;
    }
    client->m_connected = true;
    // Session present: the broker now hands over what it kept, before the first subscription's
    // acknowledgement.
    constexpr int SESSION_PRESENT = 0x01;
    client->m_deliveringKept = (flags & SESSION_PRESENT) != 0;
    client->m_keptFor = client->m_lostAt.isValid() ? client->m_lostAt.elapsed() : -1;
    client->m_nextRetry = client->m_firstRetry;
    client->m_lastFailure.clear();
    qCInfo(lcServerMqtt).noquote() << ServerTexts::MqttConnectedDetail(client->brokerName());
    emit client->connected();
}

void MosquittoClient::onSubscribe(mosquitto* /*m*/, void* self, int mid, int /*count*/,
                                  const int* /*qos*/)
{
    auto* client = static_cast<MosquittoClient*>(self);
    client->m_deliveringKept = false;
    const QString filter = client->m_subscribing.take(mid);
    if (!filter.isEmpty())
        emit client->subscribed(filter);
}

void MosquittoClient::onPublish(mosquitto* /*m*/, void* self, int mid)
{
    // A QoS 1 message once the broker acknowledged it, a QoS 0 one once written.
    static_cast<MosquittoClient*>(self)->m_unacknowledged.remove(mid);
}

void MosquittoClient::onDisconnect(mosquitto* /*m*/, void* /*self*/, int /*rc*/)
{
    // afterStep sees the closed socket and takes it from there.
}

void MosquittoClient::onLog(mosquitto* /*m*/, void* self, int level, const char* text)
{
    // The library says why a TLS handshake failed only here.
    if (level & (MOSQ_LOG_ERR | MOSQ_LOG_WARNING))
        static_cast<MosquittoClient*>(self)->m_libraryError = QString::fromLocal8Bit(text);
}

void MosquittoClient::onMessage(mosquitto* /*m*/, void* self, const mosquitto_message* message)
{
    auto* client = static_cast<MosquittoClient*>(self);
    // What stop() reads on its way out is no command any more.
    if (!client->m_running)
        return;
    const QString topic = QString::fromUtf8(message->topic);
    const QByteArray payload(static_cast<const char*>(message->payload), message->payloadlen);
    emit client->messageReceived(topic, payload, message->retain);
}
