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
#include <QMultiMap>
#include <QRegularExpression>
#include <QSslCipher>
#include <QSslSocket>
#include <QTimer>
#include <algorithm>

namespace {
constexpr int MAX_PORT = 65535;
constexpr char TLS_HANDSHAKE_RECORD = 0x16;  // the first byte of a ClientHello
constexpr qint64 DEVICE_CHUNK_BYTES = 16384; // what QIODevice reads ahead at most
} // namespace

struct ConnectionTable::Pending
{
    QSslSocket* socket = nullptr;
    QString address;
    quint16 port = 0;
    qint64 acceptedAt = 0; // on m_clock, milliseconds
    QDateTime acceptedTime;
    Security security = Security::Undecided;
    QString cause; // of a refused certificate, for the error that follows
};

ConnectionTable::ConnectionTable(QObject* parent) : QObject(parent), m_listener(this)
{
    m_listener.setObjectName(QStringLiteral("Winsock_Svr_0"));
    connect(&m_listener, &ListenSocket::connectionRequest, this,
            &ConnectionTable::Winsock_Svr_ConnectionRequest);
    m_clock.start();
    m_deadline = new QTimer(this);
    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this, &ConnectionTable::pendingDeadline);
}

ConnectionTable::~ConnectionTable()
{
    // Descriptors in m_waiting belong to no socket object yet, so they have to be closed
    // explicitly; the slot sockets are children of the table.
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
        auto* names = new QTimer(this);
        names->setSingleShot(true);
        names->setInterval(m_namesWaitMs);
        connect(names, &QTimer::timeout, this, [this, i] { identify(i, std::nullopt); });
        m_namesTimers[size_t(i)] = names;
    }
}

QSslSocket* ConnectionTable::makeSlotSocket(int i)
{
    auto* socket = new QSslSocket(this);
    attach(socket, i);
    return socket;
}

void ConnectionTable::attach(QSslSocket* socket, int i)
{
    socket->setObjectName(QStringLiteral("Winsock_Svr_%1").arg(i));
    connect(socket, &QSslSocket::readyRead, this, [this, i] { Winsock_Svr_DataArrival(i); });
    connect(socket, &QSslSocket::disconnected, this, [this, i] { Winsock_Svr_Close(i); });
    connect(socket, &QSslSocket::errorOccurred, this, [this, i] { Winsock_Svr_Error(i); });
    connect(socket, &QSslSocket::encrypted, this, [this, i] { encrypted(i); });
    connect(socket, &QSslSocket::sslErrors, this,
            [this, i](const QList<QSslError>& errors) { sslErrors(i, errors); });
}

void ConnectionTable::setTls(LinkTls tls, bool tlsOnly)
{
    m_tls = std::move(tls);
    m_tlsOnly = tlsOnly;
    if (m_tls.isUsable())
        qCInfo(lcServerLink).noquote() << LinkTlsTexts::ListenerCertificateDetail(
            LinkTls::certificateName(m_tls.localCertificate()), m_tlsOnly);
    m_tls.warnAtStart(lcServerLink);
}

void ConnectionTable::setAnnounceTimeout(int milliseconds)
{
    m_announceTimeoutMs = milliseconds;
    // Element 0 has no timer, nor has any slot before createSlotSockets(); slots made later take
    // the member's value. A running timer starts its wait afresh.
    for (QTimer* timer : m_announceTimers)
        if (timer)
            timer->setInterval(milliseconds);
}

void ConnectionTable::setNamesWait(int milliseconds)
{
    m_namesWaitMs = milliseconds;
    for (QTimer* timer : m_namesTimers)
        if (timer)
            timer->setInterval(milliseconds);
}

void ConnectionTable::setStormTimes(int deadline, int quiet, int summaryWindow)
{
    m_deadlineMs = deadline;
    m_quietMs = quiet;
    m_storm.setWindow(summaryWindow);
}

bool ConnectionTable::isCalm() const
{
    return !m_sinceTrouble.isValid() || m_sinceTrouble.elapsed() >= m_quietMs;
}

void ConnectionTable::noteTrouble()
{
    m_sinceTrouble.start();
}

std::optional<quint16> ConnectionTable::PortFromText(const QString& text)
{
    // Digits with optional blanks around them and nothing else: "80a", "-1" and an empty text name
    // no port.
    static const QRegularExpression wholeNumber(QStringLiteral("^\\s*[0-9]+\\s*$"));
    if (!wholeNumber.match(text).hasMatch())
        return std::nullopt;
    // The range is tested before the cast, because converting a double beyond quint16's range is
    // undefined: "65535" passes, "65536" gives nothing.
    const double port = LeadingWholeNumber(text);
    if (port > MAX_PORT)
        return std::nullopt;
    return quint16(port);
}

bool ConnectionTable::listen(quint16 port)
{
    if (m_listener.listen(QHostAddress::AnyIPv4, port))
        return true;
    qCWarning(lcServerLink).noquote()
        << ServerTexts::CannotListenDetail(port, m_listener.errorString());
    m_listener.close();
    return false;
}

bool ConnectionTable::relisten(quint16 port)
{
    const quint16 old = m_listener.serverPort();
    m_listener.close();
    if (listen(port))
        return true;
    m_listener.listen(QHostAddress::AnyIPv4, old);
    return false;
}

void ConnectionTable::closeAll()
{
    m_listener.close();
    closePending();
    for (int i = 1; i <= Svr_Num; ++i) {
        if (m_connection[size_t(i)] != 0)
            qCInfo(lcServerLink).noquote() << ServerTexts::ConnectionClosedDetail(
                i, m_connection[size_t(i)], m_remoteAddress[size_t(i)], m_remotePort[size_t(i)]);
        CloseQuietly(m_sockets[size_t(i)]);
        const quint64 ended = m_connection[size_t(i)];
        m_connection[size_t(i)] = 0;
        if (m_announceTimers[size_t(i)])
            m_announceTimers[size_t(i)]->stop();
        if (m_namesTimers[size_t(i)])
            m_namesTimers[size_t(i)]->stop();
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
    // m_security keeps its last value after a slot is freed, so it means something only together
    // with a nonzero connection number.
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

bool ConnectionTable::isIdentified(int index) const
{
    return validSlot(index) && m_connection[size_t(index)] != 0 &&
           m_identity[size_t(index)].settled;
}

QString ConnectionTable::terminalName(int index) const
{
    return validSlot(index) && m_identity[size_t(index)].settled ? m_identity[size_t(index)].name
                                                                 : QString();
}

bool ConnectionTable::isNamed(int index) const
{
    return isIdentified(index) && m_identity[size_t(index)].named;
}

QString ConnectionTable::unitName(int index, int unit) const
{
    if (!isIdentified(index) || unit < LinkFrame::LOWEST_UNIT || unit > ALARM_UNIT_COUNT)
        return QString();
    return m_identity[size_t(index)].units[size_t(unit - 1)];
}

int ConnectionTable::slotNamed(const QString& name, int except) const
{
    for (int i = 1; i <= Svr_Num; ++i)
        if (i != except && isIdentified(i) && m_identity[size_t(i)].name == name)
            return i;
    return 0;
}

QString ConnectionTable::Rcv_Str(int index) const
{
    // Index 0 is allowed here but stays empty, as only slots receive. The text outlives its
    // connection until the slot's next piece arrives.
    return index >= 0 && index <= Svr_Num ? m_rcvStr[size_t(index)] : QString();
}

void ConnectionTable::Winsock_Svr_ConnectionRequest(qintptr requestId)
{
    // No storm: a free slot is taken at once, with its row, as a terminal has always had it.
    const int slot = freeSlot();
    if (slot != 0 && m_pending.empty() && isCalm()) {
        accept(requestId, slot);
        return;
    }
    // Every slot holds a terminal that proved itself, and none would give way even to a verified
    // one: closed at once, so that a terminal retries instead of waiting on a dead connection.
    if (slot == 0 && slotToGiveWay(m_tls.isUsable()) == 0) {
        QTcpSocket refused;
        if (refused.setSocketDescriptor(requestId)) {
            m_storm.note(refused.peerAddress().toString(), ServerTexts::SLOTS_TRUSTED_DETAIL);
            refused.abort();
        }
        return;
    }
    addPending(requestId);
}

int ConnectionTable::freeSlot() const
{
    for (int i = 1; i <= Svr_Num; ++i) {
        const QSslSocket* socket = m_sockets[size_t(i)];
        if (socket && m_connection[size_t(i)] == 0 &&
            socket->state() == QAbstractSocket::UnconnectedState)
            return i;
    }
    return 0;
}

void ConnectionTable::accept(qintptr requestId, int slot)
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
    m_identity[size_t(slot)] = Identity{};
    m_trusted[size_t(slot)] = false;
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
        else if (kind == LinkFrame::KIND_NAMES)
            namesReceived(index, frame);
        else
            Parse_Announce_Str(index, PMakeBinToStr(frame));
    }
    if (m_connection[size_t(index)] != 0 && socket->bytesAvailable() > 0)
        queueRead(index);
}

void ConnectionTable::queueRead(int index)
{
    // Each slot has its own queued call: requests made while one waits merge into it, and a busy
    // slot does not hold up another's. The call knows only the slot number, so if it outlives its
    // connection it reads for the next one.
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
        noteTrouble();
        // A handshake that failed before any certificate check (none presented, no common
        // protocol, garbage) says why only here, and not as an invalid certificate.
        const QString cause = m_sockets[size_t(index)]->errorString();
        qCWarning(lcServerLink).noquote()
            << LinkTlsTexts::HandshakeFailedDetail(index, m_remoteAddress[size_t(index)], cause);
        if (!m_causeShown[size_t(index)])
            emit logLine(
                LinkTlsTexts::HandshakeFailedLine(m_remoteAddress[size_t(index)].trimmed(), cause));
    }
    freeSlot(index);
}

void ConnectionTable::Parse_Announce_Str(int index, const QString& frame)
{
    if (!validSlot(index) || !IsAnnounceStr(frame))
        return;
    m_announceTimers[size_t(index)]->stop();
    const bool first = !m_announced[size_t(index)];
    m_announced[size_t(index)] = true;
    if (m_security[size_t(index)] == Security::Plain)
        trusted(index);
    emit logLine(ReceivedCountLine(frame));
    emit alarmCountAnnounced(index, AnnouncedCount(frame));
    // The names follow the announcement a second later, or never from an older terminal.
    if (first && !m_identity[size_t(index)].settled)
        m_namesTimers[size_t(index)]->start();
}

void ConnectionTable::namesReceived(int index, const QByteArray& frame)
{
    const quint64 connection = m_connection[size_t(index)];
    const std::optional<NameFrame::Names> names = NameFrame::Parse(frame);
    QString why;
    if (!names)
        why = ServerTexts::NAMES_NOT_UNDERSTOOD;
    else if (!m_announced[size_t(index)])
        why = ServerTexts::NAMES_BEFORE_ANNOUNCEMENT;
    else if (m_identity[size_t(index)].settled)
        why = ServerTexts::NAMES_TOO_LATE;
    if (!why.isEmpty()) {
        qCWarning(lcServerLink).noquote()
            << ServerTexts::NamesIgnoredDetail(index, connection, why);
        return;
    }
    identify(index, names);
}

void ConnectionTable::identify(int index, const std::optional<NameFrame::Names>& names)
{
    const quint64 connection = m_connection[size_t(index)];
    Identity& identity = m_identity[size_t(index)];
    if (!validSlot(index) || connection == 0 || identity.settled)
        return;
    m_namesTimers[size_t(index)]->stop();
    const QString address = m_remoteAddress[size_t(index)].trimmed();
    const QString sent = names ? names->terminal : QString();
    QString source;
    if (m_security[size_t(index)] == Security::Encrypted) {
        // Under TLS the certificate says who the terminal is: no terminal poses as another.
        const QSslCertificate peer = m_sockets[size_t(index)]->peerCertificate();
        const QStringList common = peer.subjectInfo(QSslCertificate::CommonName);
        // A multi-map gives the names of one kind newest first: the certificate's first is last.
        const QStringList dns = peer.subjectAlternativeNames().values(QSsl::DnsEntry);
        const bool vouched = !sent.isEmpty() && ((!common.isEmpty() && common.first() == sent) ||
                                                 (!dns.isEmpty() && dns.last() == sent));
        identity.named = true;
        if (vouched || sent.isEmpty()) {
            identity.name = vouched ? sent : m_certificateName[size_t(index)];
            if (names)
                identity.units = names->units;
        } else {
            identity.name = m_certificateName[size_t(index)];
            qCWarning(lcServerLink).noquote()
                << ServerTexts::NameRefusedDetail(index, connection, sent, identity.name);
            emit logLine(ServerTexts::NameRefusedLine(address, sent, identity.name));
        }
        source = ServerTexts::NAME_FROM_CERTIFICATE;
    } else if (!sent.isEmpty()) {
        identity.named = true;
        identity.name = sent;
        identity.units = names->units;
        source = ServerTexts::NAME_FROM_FRAME;
    } else {
        identity.name = address;
        if (names)
            identity.units = names->units;
        source = ServerTexts::NAME_FROM_ADDRESS;
    }
    // A name in use by another live connection is never taken over.
    if (const int other = slotNamed(identity.name, index)) {
        const QString wanted = identity.name;
        if (identity.named) {
            int tail = 2;
            while (slotNamed(wanted + QLatin1Char(NAME_TAKEN_MARK) + QString::number(tail), index))
                ++tail;
            identity.name = wanted + QLatin1Char(NAME_TAKEN_MARK) + QString::number(tail);
            qCWarning(lcServerLink).noquote()
                << ServerTexts::NameTakenDetail(index, wanted, other, identity.name);
            emit logLine(ServerTexts::NameTakenLine(wanted, identity.name));
        } else {
            // Two terminals behind one address, as before: told apart by their slots.
            identity.name = wanted + QStringLiteral("_%1").arg(index);
            qCInfo(lcServerLink).noquote()
                << ServerTexts::NameTakenDetail(index, wanted, other, identity.name);
        }
    }
    identity.settled = true;
    const int unitsNamed = int(std::count_if(identity.units.begin(), identity.units.end(),
                                             [](const QString& unit) { return !unit.isEmpty(); }));
    qCInfo(lcServerLink).noquote()
        << ServerTexts::TerminalNamedDetail(index, connection, identity.name, source, unitsNamed);
    emit terminalIdentified(index, connection);
}

void ConnectionTable::announcementMissing(int index)
{
    if (!validSlot(index) || m_connection[size_t(index)] == 0)
        return;
    qCInfo(lcServerLink).noquote()
        << ServerTexts::AnnouncementMissingDetail(index, m_announceTimeoutMs);
    freeSlot(index);
}

// Settles m_security from a single byte. On a refusal it stays Undecided, which tells the caller
// to stop.
void ConnectionTable::sniff(int index)
{
    QSslSocket* socket = m_sockets[size_t(index)];
    const QString address = m_remoteAddress[size_t(index)];
    // Peeked, not read: the ClientHello stays for the handshake.
    const QByteArray first = socket->peek(1);
    if (first.isEmpty())
        return;
    // 0x16 leads to TLS; a frame that starts with FA shows a plain connection.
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
    // Set before the handshake starts, so that an error raised during it is reported as a failed
    // handshake and arriving bytes are left unread.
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
    secured(index);
}

void ConnectionTable::secured(int index)
{
    QSslSocket* socket = m_sockets[size_t(index)];
    const QString name = LinkTls::certificateName(socket->peerCertificate());
    m_security[size_t(index)] = Security::Encrypted;
    m_certificateName[size_t(index)] = name;
    qCInfo(lcServerLink).noquote() << LinkTlsTexts::TerminalSessionDetail(
        index, socket->sessionProtocol() == QSsl::TlsV1_3, socket->sessionCipher().name(), name,
        socket->peerCertificate().issuerInfo(QSslCertificate::CommonName).join(QLatin1Char(',')));
    emit logLine(LinkTlsTexts::TerminalSecuredLine(m_remoteAddress[size_t(index)].trimmed(), name));
    emit slotSecured(index, name);
    trusted(index);
    // Bytes that came with the end of the handshake raise no event of their own.
    if (socket->bytesAvailable() > 0)
        queueRead(index);
}

void ConnectionTable::trusted(int index)
{
    if (std::exchange(m_trusted[size_t(index)], true))
        return;
    emit slotTrusted(index);
}

void ConnectionTable::sslErrors(int index, const QList<QSslError>& errors)
{
    if (!validSlot(index) || m_connection[size_t(index)] == 0)
        return;
    const QString cause = LinkTls::describe(errors);
    // Nothing is ignored: the handshake fails and the slot is freed by the error that follows.
    qCWarning(lcServerLink).noquote()
        << LinkTlsTexts::CertificateRefusedDetail(index, m_remoteAddress[size_t(index)], cause);
    m_causeShown[size_t(index)] = true;
    noteTrouble();
    const bool noCertificate =
        std::any_of(errors.cbegin(), errors.cend(), [](const QSslError& error) {
            return error.error() == QSslError::NoPeerCertificate;
        });
    const QString address = m_remoteAddress[size_t(index)].trimmed();
    emit logLine(noCertificate ? LinkTlsTexts::NoCertificateLine(address)
                               : LinkTlsTexts::TerminalRefusedLine(address, cause));
}

void ConnectionTable::refuse(int index, const QString& paneLine, const QString& detail)
{
    qCWarning(lcServerLink).noquote() << LinkTlsTexts::RefusedDetail(
        index, m_remoteAddress[size_t(index)], m_remotePort[size_t(index)], detail);
    emit logLine(paneLine);
    noteTrouble();
    freeSlot(index);
}

bool ConnectionTable::validSlot(int index) const
{
    // Also false for a slot whose socket has not been made, so after this test the pointer may be
    // used.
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
    m_namesTimers[size_t(index)]->stop();
    emit logLine(ServerTexts::TerminalClosedLine(m_remoteAddress[size_t(index)].trimmed()));
    emit slotFreed(index);
    CloseQuietly(m_sockets[size_t(index)]);
    emit connectionEnded(index, ended);
}

void ConnectionTable::addPending(qintptr requestId)
{
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(requestId)) {
        delete socket;
        QTcpSocket leftover;
        if (leftover.setSocketDescriptor(requestId, QAbstractSocket::UnconnectedState))
            leftover.abort();
        return;
    }
    ConfigureLinkSocket(socket);
    socket->setReadBufferSize(LinkFrame::READ_BUFFER_BYTES - DEVICE_CHUNK_BYTES);
    auto pending = std::make_unique<Pending>();
    Pending* p = pending.get();
    p->socket = socket;
    p->address = socket->peerAddress().toString();
    p->port = socket->peerPort();
    p->acceptedAt = m_clock.elapsed();
    p->acceptedTime = QDateTime::currentDateTime();
    // The oldest gives way: of the newcomer's own address first, so that strangers from one
    // address never push out a terminal from another.
    const auto fromAddress =
        std::count_if(m_pending.cbegin(), m_pending.cend(),
                      [p](const auto& other) { return other->address == p->address; });
    if (fromAddress >= PENDING_PER_ADDRESS)
        dropPending(oldestPending(p->address), ServerTexts::PENDING_ADDRESS_FULL_DETAIL);
    else if (m_pending.size() >= size_t(PENDING_MAX))
        dropPending(oldestPending(), ServerTexts::PENDING_FULL_DETAIL);
    connect(socket, &QSslSocket::readyRead, this, [this, p] { pendingData(p); });
    connect(socket, &QSslSocket::encrypted, this, [this, p] { pendingEncrypted(p); });
    connect(socket, &QSslSocket::sslErrors, this,
            [p](const QList<QSslError>& errors) { p->cause = LinkTls::describe(errors); });
    connect(socket, &QSslSocket::errorOccurred, this, [this, p] { pendingError(p); });
    connect(socket, &QSslSocket::disconnected, this,
            [this, p] { dropPending(p, ServerTexts::PENDING_CLOSED_DETAIL); });
    m_pending.push_back(std::move(pending));
    if (!m_deadline->isActive())
        m_deadline->start(m_deadlineMs);
}

ConnectionTable::Pending* ConnectionTable::oldestPending(const QString& address) const
{
    for (const auto& pending : m_pending)
        if (address.isEmpty() || pending->address == address)
            return pending.get();
    return nullptr;
}

void ConnectionTable::pendingData(Pending* p)
{
    QSslSocket* socket = p->socket;
    if (p->security == Security::Undecided) {
        const QByteArray first = socket->peek(1);
        if (first.isEmpty())
            return;
        if (first.at(0) == TLS_HANDSHAKE_RECORD) {
            if (!m_tls.isUsable()) {
                dropPending(p, LinkTlsTexts::TLS_UNCONFIGURED_DETAIL);
                return;
            }
            p->security = Security::Handshake;
            m_tls.apply(*socket);
            socket->startServerEncryption();
            return;
        }
        if (m_tlsOnly) {
            dropPending(p, LinkTlsTexts::PLAIN_REFUSED_DETAIL);
            return;
        }
        p->security = Security::Plain;
    }
    if (p->security != Security::Plain)
        return;
    // Peeked, not read: the slot's own reading takes the announcement and what follows it.
    const QByteArray seen = socket->peek(PENDING_PLAIN_BYTES);
    SlotFramer framer;
    for (const QByteArray& frame : framer.feed(seen)) {
        if (IsAnnounceStr(PMakeBinToStr(frame))) {
            promote(p);
            return;
        }
    }
    if (seen.size() >= PENDING_PLAIN_BYTES)
        dropPending(p, ServerTexts::NoAnnouncementDetail(PENDING_PLAIN_BYTES));
}

void ConnectionTable::pendingEncrypted(Pending* p)
{
    const QString cause = m_tls.refusal(*p->socket);
    if (!cause.isEmpty()) {
        dropPending(p, cause);
        return;
    }
    p->security = Security::Encrypted;
    promote(p);
}

void ConnectionTable::pendingError(Pending* p)
{
    if (p->socket->error() == QAbstractSocket::RemoteHostClosedError) {
        dropPending(p, ServerTexts::PENDING_CLOSED_DETAIL);
        return;
    }
    dropPending(p, p->cause.isEmpty() ? p->socket->errorString() : p->cause);
}

void ConnectionTable::dropPending(Pending* p, const QString& cause)
{
    const auto it = std::find_if(m_pending.begin(), m_pending.end(),
                                 [p](const auto& pending) { return pending.get() == p; });
    if (it == m_pending.end())
        return;
    m_storm.note(p->address, cause);
    noteTrouble();
    QSslSocket* socket = p->socket;
    disconnect(socket, nullptr, this, nullptr);
    CloseQuietly(socket);
    socket->deleteLater();
    m_pending.erase(it);
    if (m_pending.empty())
        m_deadline->stop();
}

void ConnectionTable::pendingDeadline()
{
    const qint64 now = m_clock.elapsed();
    while (!m_pending.empty() && m_pending.front()->acceptedAt + m_deadlineMs <= now)
        dropPending(m_pending.front().get(), ServerTexts::PendingDeadlineDetail(m_deadlineMs));
    if (!m_pending.empty())
        m_deadline->start(int(m_pending.front()->acceptedAt + m_deadlineMs - now));
}

int ConnectionTable::slotToGiveWay(bool verifiedTls) const
{
    // Connection numbers grow: the lowest is the oldest.
    int oldest = 0;
    for (int i = 1; i <= Svr_Num; ++i) {
        if (m_connection[size_t(i)] == 0 || m_trusted[size_t(i)])
            continue;
        if (oldest == 0 || m_connection[size_t(i)] < m_connection[size_t(oldest)])
            oldest = i;
    }
    if (oldest != 0 || !verifiedTls)
        return oldest;
    // A plain peer cannot prove who it is: it never keeps a verified terminal out.
    for (int i = 1; i <= Svr_Num; ++i) {
        if (m_connection[size_t(i)] == 0 || m_security[size_t(i)] != Security::Plain)
            continue;
        if (oldest == 0 || m_connection[size_t(i)] < m_connection[size_t(oldest)])
            oldest = i;
    }
    return oldest;
}

void ConnectionTable::promote(Pending* p)
{
    const bool tls = p->security == Security::Encrypted;
    int slot = freeSlot();
    if (slot == 0) {
        slot = slotToGiveWay(tls);
        if (slot == 0) {
            dropPending(p, ServerTexts::SLOTS_TRUSTED_DETAIL);
            return;
        }
        const QString detail = m_trusted[size_t(slot)]
                                   ? ServerTexts::GaveWayDetail(slot, m_connection[size_t(slot)],
                                                                m_remoteAddress[size_t(slot)],
                                                                m_remotePort[size_t(slot)])
                                   : ServerTexts::MadeRoomDetail(slot, m_connection[size_t(slot)],
                                                                 m_remoteAddress[size_t(slot)],
                                                                 m_remotePort[size_t(slot)]);
        qCInfo(lcServerLink).noquote() << detail;
        noteTrouble();
        freeSlot(slot);
    }
    const auto it = std::find_if(m_pending.begin(), m_pending.end(),
                                 [p](const auto& pending) { return pending.get() == p; });
    if (it == m_pending.end())
        return;
    const std::unique_ptr<Pending> owned = std::move(*it);
    m_pending.erase(it);
    if (m_pending.empty())
        m_deadline->stop();

    QSslSocket* socket = owned->socket;
    disconnect(socket, nullptr, this, nullptr);
    QSslSocket* old = m_sockets[size_t(slot)];
    CloseQuietly(old);
    old->deleteLater();
    attach(socket, slot);
    m_sockets[size_t(slot)] = socket;
    m_framers[size_t(slot)].reset();
    m_security[size_t(slot)] = tls ? Security::Encrypted : Security::Plain;
    m_certificateName[size_t(slot)].clear();
    m_causeShown[size_t(slot)] = false;
    m_announceTimers[size_t(slot)]->start();
    m_announced[size_t(slot)] = false;
    m_trusted[size_t(slot)] = false;
    m_identity[size_t(slot)] = Identity{};
    m_connection[size_t(slot)] = ++m_lastConnection;
    m_remoteAddress[size_t(slot)] = owned->address;
    m_remotePort[size_t(slot)] = owned->port;
    qCInfo(lcServerLink).noquote() << ServerTexts::ConnectionOpenedDetail(
        slot, m_connection[size_t(slot)], owned->address, owned->port);
    // The row shows when the connection came, as it would have without the wait.
    emit slotAccepted(slot, RegionalDateTime(owned->acceptedTime), owned->address,
                      QString::number(owned->port));
    emit logLine(ServerTexts::TerminalRequestLine(owned->address.trimmed()));
    if (tls)
        secured(slot);
    else if (socket->bytesAvailable() > 0)
        queueRead(slot);
}

void ConnectionTable::closePending()
{
    m_deadline->stop();
    for (const auto& pending : std::exchange(m_pending, {})) {
        disconnect(pending->socket, nullptr, this, nullptr);
        CloseQuietly(pending->socket);
        pending->socket->deleteLater();
    }
}
