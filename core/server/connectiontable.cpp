#include "server/connectiontable.h"

#include "hexcodec.h"
#include "leadingnumber.h"
#include "linkprotocol.h"
#include "linktlstexts.h"
#include "logcategories.h"
#include "regionaldatetime.h"
#include "server/servertexts.h"
#include "socketoptions.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSslCipher>
#include <QSslSocket>
#include <QTimer>

namespace {
constexpr int MAX_PORT = 65535;
constexpr char TLS_HANDSHAKE_RECORD = 0x16;  // the first byte of a ClientHello
constexpr qint64 DEVICE_CHUNK_BYTES = 16384; // what QIODevice reads ahead at most
} // namespace

ConnectionTable::ConnectionTable(QObject* parent) : QObject(parent), m_listener(this)
{
    m_listener.setObjectName(QStringLiteral("Winsock_Svr_0"));
    connect(&m_listener, &ListenSocket::connectionRequest, this,
            &ConnectionTable::Winsock_Svr_ConnectionRequest);
    m_clock.start();
    m_graceOver = new QTimer(this);
    m_graceOver->setSingleShot(true);
    connect(m_graceOver, &QTimer::timeout, this, &ConnectionTable::TakeWaiting);
}

ConnectionTable::~ConnectionTable()
{
    closeAll();
}

void ConnectionTable::createSlotSockets()
{
    for (int i = 1; i <= Svr_Num; ++i) {
        if (m_sockets[size_t(i)])
            continue;
        m_sockets[size_t(i)] = makeSlotSocket(i);
        auto* timer = new QTimer(this);
        timer->setSingleShot(true);
        timer->setInterval(m_announceTimeoutMs);
        connect(timer, &QTimer::timeout, this, [this, i] { announcementMissing(i); });
        m_announceTimers[size_t(i)] = timer;
    }
}

QSslSocket* ConnectionTable::makeSlotSocket(int i)
{
    auto* socket = new QSslSocket(this);
    socket->setObjectName(QStringLiteral("Winsock_Svr_%1").arg(i));
    connect(socket, &QSslSocket::readyRead, this, [this, i] { Winsock_Svr_DataArrival(i); });
    connect(socket, &QSslSocket::disconnected, this, [this, i] { Winsock_Svr_Close(i); });
    connect(socket, &QSslSocket::errorOccurred, this, [this, i] { Winsock_Svr_Error(i); });
    connect(socket, &QSslSocket::encrypted, this, [this, i] { encrypted(i); });
    connect(socket, &QSslSocket::sslErrors, this,
            [this, i](const QList<QSslError>& errors) { sslErrors(i, errors); });
    return socket;
}

void ConnectionTable::setTls(LinkTls tls, bool tlsOnly)
{
    m_tls = std::move(tls);
    m_tlsOnly = tlsOnly;
    if (m_tls.isUsable())
        qCInfo(lcServerLink).noquote() << LinkTlsTexts::ListenerCertificateDetail(
            LinkTls::certificateName(m_tls.localCertificate()), m_tlsOnly);
}

void ConnectionTable::setAnnounceTimeout(int milliseconds)
{
    m_announceTimeoutMs = milliseconds;
    for (QTimer* timer : m_announceTimers)
        if (timer)
            timer->setInterval(milliseconds);
}

std::optional<quint16> ConnectionTable::PortFromText(const QString& text)
{
    static const QRegularExpression wholeNumber(QStringLiteral("^\\s*[0-9]+\\s*$"));
    if (!wholeNumber.match(text).hasMatch())
        return std::nullopt;
    const double port = LeadingWholeNumber(text);
    if (port > MAX_PORT)
        return std::nullopt;
    return quint16(port);
}

bool ConnectionTable::Listen(quint16 port)
{
    if (m_listener.listen(QHostAddress::AnyIPv4, port))
        return true;
    qCWarning(lcServerLink).noquote()
        << ServerTexts::CannotListenDetail(port, m_listener.errorString());
    m_listener.close();
    return false;
}

bool ConnectionTable::Relisten(quint16 port)
{
    const quint16 old = m_listener.serverPort();
    m_listener.close();
    if (Listen(port))
        return true;
    m_listener.listen(QHostAddress::AnyIPv4, old);
    return false;
}

void ConnectionTable::closeAll()
{
    m_listener.close();
    m_graceOver->stop();
    m_takeLater.cancel();
    for (const qintptr waiting : std::exchange(m_waiting, {}))
        Refuse(waiting);
    for (int i = 1; i <= Svr_Num; ++i) {
        if (m_connection[size_t(i)] != 0)
            qCInfo(lcServerLink).noquote() << ServerTexts::ConnectionClosedDetail(
                i, m_connection[size_t(i)], m_remoteAddress[size_t(i)], m_remotePort[size_t(i)]);
        CloseQuietly(m_sockets[size_t(i)]);
        const quint64 ended = m_connection[size_t(i)];
        m_connection[size_t(i)] = 0;
        if (m_announceTimers[size_t(i)])
            m_announceTimers[size_t(i)]->stop();
        if (ended != 0)
            emit connectionEnded(i, ended);
    }
}

QTcpSocket* ConnectionTable::Winsock_Svr(int index) const
{
    return validSlot(index) ? m_sockets[size_t(index)] : nullptr;
}

quint64 ConnectionTable::connectionId(int index) const
{
    return validSlot(index) ? m_connection[size_t(index)] : 0;
}

QString ConnectionTable::remoteAddress(int index) const
{
    return validSlot(index) ? m_remoteAddress[size_t(index)] : QString();
}

quint16 ConnectionTable::remotePort(int index) const
{
    return validSlot(index) ? m_remotePort[size_t(index)] : 0;
}

bool ConnectionTable::isEncrypted(int index) const
{
    return validSlot(index) && m_connection[size_t(index)] != 0 &&
           m_security[size_t(index)] == Security::Encrypted;
}

bool ConnectionTable::isPlain(int index) const
{
    return validSlot(index) && m_connection[size_t(index)] != 0 &&
           m_security[size_t(index)] == Security::Plain;
}

QString ConnectionTable::certificateName(int index) const
{
    return isEncrypted(index) ? m_certificateName[size_t(index)] : QString();
}

QString ConnectionTable::Rcv_Str(int index) const
{
    return index >= 0 && index <= Svr_Num ? m_rcvStr[size_t(index)] : QString();
}

void ConnectionTable::Winsock_Svr_ConnectionRequest(qintptr requestId)
{
    if (m_waiting.size() >= WAITING_MAX) {
        Refuse(requestId);
        return;
    }
    m_waiting.append(requestId);
    TakeWaiting();
}

void ConnectionTable::Refuse(qintptr requestId)
{
    // The kernel has accepted it already: close it, so the terminal sees it and retries.
    QTcpSocket refused;
    if (refused.setSocketDescriptor(requestId)) {
        // Without the peer's port: a storm of refusals is one line and a count.
        qCInfo(lcServerLink).noquote()
            << ServerTexts::SlotRefusedDetail() << refused.peerAddress().toString();
        refused.abort();
    }
}

int ConnectionTable::OldestUnannounced() const
{
    int oldest = 0;
    for (int i = 1; i <= Svr_Num; ++i) {
        if (m_connection[size_t(i)] == 0 || m_announced[size_t(i)])
            continue;
        if (oldest == 0 || m_connection[size_t(i)] < m_connection[size_t(oldest)])
            oldest = i;
    }
    return oldest;
}

void ConnectionTable::TakeWaiting()
{
    m_graceOver->stop();
    while (!m_waiting.isEmpty()) {
        int slot = 0;
        for (int i = 1; i <= Svr_Num && slot == 0; ++i) {
            const QSslSocket* socket = m_sockets[size_t(i)];
            if (socket && m_connection[size_t(i)] == 0 &&
                socket->state() == QAbstractSocket::UnconnectedState)
                slot = i;
        }
        if (slot == 0) {
            const int oldest = OldestUnannounced();
            if (oldest == 0) {
                // Every slot holds a terminal that announced: newcomers are turned away.
                for (const qintptr waiting : std::exchange(m_waiting, {}))
                    Refuse(waiting);
                break;
            }
            const qint64 left =
                m_acceptedAt[size_t(oldest)] + ANNOUNCE_GRACE_MS - m_clock.elapsed();
            if (left > 0) {
                m_graceOver->start(int(left));
                break;
            }
            qCInfo(lcServerLink).noquote() << ServerTexts::MadeRoomDetail(
                oldest, m_connection[size_t(oldest)], m_remoteAddress[size_t(oldest)],
                m_remotePort[size_t(oldest)]);
            freeSlot(oldest);
            slot = oldest;
        }
        Accept(m_waiting.takeFirst(), slot);
    }
    // While some wait, the rest stay in the kernel's queue behind them.
    if (m_waiting.isEmpty())
        m_listener.resumeAccepting();
    else
        m_listener.pauseAccepting();
}

void ConnectionTable::Accept(qintptr requestId, int slot)
{
    QSslSocket* socket = m_sockets[size_t(slot)];
    CloseQuietly(socket);
    // A socket that spoke TLS before starts the next connection as a new one.
    if (socket->mode() != QSslSocket::UnencryptedMode) {
        socket->deleteLater();
        socket = makeSlotSocket(slot);
        m_sockets[size_t(slot)] = socket;
    }
    if (!socket->setSocketDescriptor(requestId)) {
        QTcpSocket leftover;
        if (leftover.setSocketDescriptor(requestId, QAbstractSocket::UnconnectedState))
            leftover.abort();
        return;
    }
    ConfigureLinkSocket(socket);
    // The TLS-capable socket reads ahead up to one device chunk above its plain socket's buffer.
    socket->setReadBufferSize(LinkFrame::READ_BUFFER_BYTES - DEVICE_CHUNK_BYTES);
    m_framers[size_t(slot)].reset();
    m_security[size_t(slot)] = Security::Undecided;
    m_certificateName[size_t(slot)].clear();
    m_causeShown[size_t(slot)] = false;
    // Covers the handshake too: a peer that opens TLS and stalls is closed like a silent one.
    m_announceTimers[size_t(slot)]->start();
    m_announced[size_t(slot)] = false;
    m_acceptedAt[size_t(slot)] = m_clock.elapsed();
    m_connection[size_t(slot)] = ++m_lastConnection;
    const QString address = socket->peerAddress().toString();
    m_remoteAddress[size_t(slot)] = address;
    m_remotePort[size_t(slot)] = socket->peerPort();
    qCInfo(lcServerLink).noquote() << ServerTexts::ConnectionOpenedDetail(
        slot, m_connection[size_t(slot)], address, socket->peerPort());
    emit slotAccepted(slot, RegionalDateTime(QDateTime::currentDateTime()), address,
                      QString::number(socket->peerPort()));
    emit logLine(ServerTexts::TerminalRequestLine(address.trimmed()));
    // What a terminal sent while it waited for the slot is read now.
    if (socket->bytesAvailable() > 0)
        queueRead(slot);
}

void ConnectionTable::Winsock_Svr_DataArrival(int index)
{
    if (!validSlot(index))
        return;
    QSslSocket* socket = m_sockets[size_t(index)];
    if (m_connection[size_t(index)] == 0 || socket->bytesAvailable() <= 0)
        return;
    if (m_security[size_t(index)] == Security::Undecided) {
        sniff(index);
        if (m_security[size_t(index)] != Security::Plain)
            return;
    }
    if (m_security[size_t(index)] == Security::Handshake)
        return;
    // A bounded piece per event: a flood neither starves the other events nor fills memory.
    const QByteArray piece = socket->read(LinkFrame::READ_CHUNK_BYTES);
    m_rcvStr[size_t(index)] = PMakeBinToStr(piece);
    // Frames gather per connection: an announcement or a report counts however TCP cut it.
    const QList<QByteArray> frames = m_framers[size_t(index)].feed(piece);
    for (const QByteArray& frame : frames) {
        const quint64 connection = m_connection[size_t(index)];
        if (connection == 0)
            return;
        const quint8 kind = quint8(frame[2]);
        if (kind == LinkFrame::KIND_DELIVERY || kind == LinkFrame::KIND_SEQUENCED_DELIVERY)
            emit deliveryFrameReceived(index, connection, frame);
        else if (kind == LinkFrame::KIND_HEALTH)
            emit healthFrameReceived(index, connection, frame);
        else
            Parse_Announce_Str(index, PMakeBinToStr(frame));
    }
    if (m_connection[size_t(index)] != 0 && socket->bytesAvailable() > 0)
        queueRead(index);
}

void ConnectionTable::queueRead(int index)
{
    m_readLater[size_t(index)].queue(this, [this, index] { Winsock_Svr_DataArrival(index); });
}

void ConnectionTable::Winsock_Svr_Close(int index)
{
    freeSlot(index);
}

void ConnectionTable::Winsock_Svr_Error(int index)
{
    if (validSlot(index) && m_connection[size_t(index)] != 0 &&
        m_security[size_t(index)] == Security::Handshake) {
        // A handshake that failed before any certificate check (none presented, no common
        // protocol, garbage) says why only here.
        const QString cause = m_sockets[size_t(index)]->errorString();
        qCWarning(lcServerLink).noquote()
            << LinkTlsTexts::HandshakeFailedDetail(index, m_remoteAddress[size_t(index)]) << cause;
        if (!m_causeShown[size_t(index)])
            emit logLine(
                LinkTlsTexts::TerminalRefusedLine(m_remoteAddress[size_t(index)].trimmed(), cause));
    }
    freeSlot(index);
}

void ConnectionTable::Parse_Announce_Str(int index, const QString& frame)
{
    if (!validSlot(index) || !IsAnnounceStr(frame))
        return;
    m_announceTimers[size_t(index)]->stop();
    m_announced[size_t(index)] = true;
    emit logLine(ReceivedCountLine(frame));
    emit alarmCountAnnounced(index, AnnouncedCount(frame));
}

void ConnectionTable::announcementMissing(int index)
{
    if (!validSlot(index) || m_connection[size_t(index)] == 0)
        return;
    qCInfo(lcServerLink).noquote()
        << ServerTexts::AnnouncementMissingDetail(index, m_announceTimeoutMs);
    freeSlot(index);
}

void ConnectionTable::sniff(int index)
{
    QSslSocket* socket = m_sockets[size_t(index)];
    const QString address = m_remoteAddress[size_t(index)];
    // Peeked, not read: the ClientHello stays for the handshake.
    const QByteArray first = socket->peek(1);
    if (first.isEmpty())
        return;
    if (first.at(0) != TLS_HANDSHAKE_RECORD) {
        if (m_tlsOnly) {
            refuse(index, LinkTlsTexts::PlainRefusedLine(address),
                   LinkTlsTexts::PLAIN_REFUSED_DETAIL);
            return;
        }
        m_security[size_t(index)] = Security::Plain;
        return;
    }
    if (!m_tls.isUsable()) {
        refuse(index, LinkTlsTexts::TlsUnconfiguredLine(address),
               LinkTlsTexts::TLS_UNCONFIGURED_DETAIL);
        return;
    }
    m_security[size_t(index)] = Security::Handshake;
    m_tls.apply(*socket);
    socket->startServerEncryption();
}

void ConnectionTable::encrypted(int index)
{
    if (!validSlot(index) || m_connection[size_t(index)] == 0)
        return;
    QSslSocket* socket = m_sockets[size_t(index)];
    const QString cause = m_tls.refusal(*socket);
    if (!cause.isEmpty()) {
        refuse(index, LinkTlsTexts::TerminalRefusedLine(m_remoteAddress[size_t(index)], cause),
               cause);
        return;
    }
    const QString name = LinkTls::certificateName(socket->peerCertificate());
    m_security[size_t(index)] = Security::Encrypted;
    m_certificateName[size_t(index)] = name;
    qCInfo(lcServerLink).noquote() << LinkTlsTexts::TerminalSessionDetail(
        index, socket->sessionProtocol() == QSsl::TlsV1_3, socket->sessionCipher().name(), name,
        socket->peerCertificate().issuerInfo(QSslCertificate::CommonName).join(QLatin1Char(',')));
    emit logLine(LinkTlsTexts::TerminalSecuredLine(m_remoteAddress[size_t(index)].trimmed(), name));
    emit slotSecured(index, name);
    // Bytes that came with the end of the handshake raise no event of their own.
    if (socket->bytesAvailable() > 0)
        queueRead(index);
}

void ConnectionTable::sslErrors(int index, const QList<QSslError>& errors)
{
    if (!validSlot(index) || m_connection[size_t(index)] == 0)
        return;
    const QString cause = LinkTls::describe(errors);
    // Nothing is ignored: the handshake fails and the slot is freed by the error that follows.
    qCWarning(lcServerLink).noquote()
        << LinkTlsTexts::CertificateRefusedDetail(index, m_remoteAddress[size_t(index)]) << cause;
    m_causeShown[size_t(index)] = true;
    emit logLine(
        LinkTlsTexts::TerminalRefusedLine(m_remoteAddress[size_t(index)].trimmed(), cause));
}

void ConnectionTable::refuse(int index, const QString& paneLine, const QString& detail)
{
    qCWarning(lcServerLink).noquote() << LinkTlsTexts::RefusedDetail(
        index, m_remoteAddress[size_t(index)], m_remotePort[size_t(index)], detail);
    emit logLine(paneLine);
    freeSlot(index);
}

bool ConnectionTable::validSlot(int index) const
{
    return index >= 1 && index <= Svr_Num && m_sockets[size_t(index)];
}

void ConnectionTable::freeSlot(int index)
{
    if (!validSlot(index) || m_connection[size_t(index)] == 0)
        return;
    qCInfo(lcServerLink).noquote() << ServerTexts::ConnectionClosedDetail(
        index, m_connection[size_t(index)], m_remoteAddress[size_t(index)],
        m_remotePort[size_t(index)]);
    const quint64 ended = m_connection[size_t(index)];
    m_connection[size_t(index)] = 0;
    m_announceTimers[size_t(index)]->stop();
    emit logLine(ServerTexts::TerminalClosedLine(m_remoteAddress[size_t(index)].trimmed()));
    emit slotFreed(index);
    CloseQuietly(m_sockets[size_t(index)]);
    emit connectionEnded(index, ended);
    if (!m_waiting.isEmpty())
        m_takeLater.queue(this, [this] { TakeWaiting(); });
}
