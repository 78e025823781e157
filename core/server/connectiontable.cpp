#include "connectiontable.h"

#include "hexcodec.h"
#include "leadingnumber.h"
#include "linkprotocol.h"
#include "logcategories.h"
#include "regionaldatetime.h"
#include "servertexts.h"
#include "socketoptions.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>

namespace {
constexpr int MAX_PORT = 65535;
} // namespace

ConnectionTable::ConnectionTable(QObject* parent) : QObject(parent), m_listener(this)
{
    m_listener.setObjectName(QStringLiteral("Winsock_Svr_0"));
    connect(&m_listener, &ListenSocket::connectionRequest, this,
            &ConnectionTable::Winsock_Svr_ConnectionRequest);
}

ConnectionTable::~ConnectionTable()
{
    CloseAll();
}

void ConnectionTable::CreateSlotSockets()
{
    for (int i = 1; i <= Svr_Num; ++i) {
        if (m_sockets[size_t(i)])
            continue;
        auto* socket = new QTcpSocket(this);
        socket->setObjectName(QStringLiteral("Winsock_Svr_%1").arg(i));
        connect(socket, &QTcpSocket::readyRead, this, [this, i] { Winsock_Svr_DataArrival(i); });
        connect(socket, &QTcpSocket::disconnected, this, [this, i] { Winsock_Svr_Close(i); });
        connect(socket, &QTcpSocket::errorOccurred, this, [this, i] { Winsock_Svr_Error(i); });
        m_sockets[size_t(i)] = socket;
        auto* timer = new QTimer(this);
        timer->setSingleShot(true);
        timer->setInterval(m_announceTimeoutMs);
        connect(timer, &QTimer::timeout, this, [this, i] { AnnouncementMissing(i); });
        m_announceTimers[size_t(i)] = timer;
    }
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
    qCWarning(lcServerLink).noquote() << QStringLiteral("cannot listen on TCP port %1: %2")
                                             .arg(port)
                                             .arg(m_listener.errorString());
    m_listener.close();
    return false;
}

void ConnectionTable::CloseAll()
{
    m_listener.close();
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

QString ConnectionTable::Rcv_Str(int index) const
{
    return index >= 0 && index <= Svr_Num ? m_rcvStr[size_t(index)] : QString();
}

void ConnectionTable::Winsock_Svr_ConnectionRequest(qintptr requestId)
{
    int slot = 0;
    for (int i = 1; i <= Svr_Num && slot == 0; ++i) {
        const QTcpSocket* socket = m_sockets[size_t(i)];
        if (socket && socket->state() == QAbstractSocket::UnconnectedState)
            slot = i;
    }
    if (slot == 0) {
        // The kernel has accepted it already: close it, so the terminal sees it and retries.
        QTcpSocket refused;
        if (refused.setSocketDescriptor(requestId)) {
            qCInfo(lcServerLink).noquote()
                << ServerTexts::SlotRefusedDetail() << refused.peerAddress().toString()
                << refused.peerPort();
            refused.abort();
        }
        return;
    }
    QTcpSocket* socket = m_sockets[size_t(slot)];
    CloseQuietly(socket);
    if (!socket->setSocketDescriptor(requestId)) {
        QTcpSocket leftover;
        if (leftover.setSocketDescriptor(requestId, QAbstractSocket::UnconnectedState))
            leftover.abort();
        return;
    }
    ConfigureLinkSocket(socket);
    socket->setReadBufferSize(READ_BUFFER_BYTES);
    m_framers[size_t(slot)].reset();
    m_announceTimers[size_t(slot)]->start();
    m_connection[size_t(slot)] = ++m_lastConnection;
    const QString address = socket->peerAddress().toString();
    m_remoteAddress[size_t(slot)] = address;
    m_remotePort[size_t(slot)] = socket->peerPort();
    qCInfo(lcServerLink).noquote() << ServerTexts::ConnectionOpenedDetail(
        slot, m_connection[size_t(slot)], address, socket->peerPort());
    emit slotAccepted(slot, RegionalDateTime(QDateTime::currentDateTime()), address,
                      QString::number(socket->peerPort()));
    emit logLine(ServerTexts::TerminalRequestLine(address.trimmed()));
}

void ConnectionTable::Winsock_Svr_DataArrival(int index)
{
    if (!validSlot(index))
        return;
    QTcpSocket* socket = m_sockets[size_t(index)];
    if (m_connection[size_t(index)] == 0 || socket->bytesAvailable() <= 0)
        return;
    // A bounded piece per event: a flood neither starves the other events nor fills memory.
    const QByteArray piece = socket->read(READ_CHUNK_BYTES);
    m_rcvStr[size_t(index)] = PMakeBinToStr(piece);
    // Frames gather per connection: an announcement or a report counts however TCP cut it.
    const QList<QByteArray> frames = m_framers[size_t(index)].feed(piece);
    for (const QByteArray& frame : frames) {
        const quint64 connection = m_connection[size_t(index)];
        if (connection == 0)
            return;
        if (quint8(frame[2]) == SlotFramer::KIND_DELIVERY)
            emit deliveryFrameReceived(index, connection, frame);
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
    FreeSlot(index);
}

void ConnectionTable::Winsock_Svr_Error(int index)
{
    FreeSlot(index);
}

void ConnectionTable::Parse_Announce_Str(int index, const QString& frame)
{
    if (!validSlot(index) || !IsAnnounceStr(frame))
        return;
    m_announceTimers[size_t(index)]->stop();
    emit logLine(ReceivedCountLine(frame));
    emit alarmCountAnnounced(index, AnnouncedCount(frame));
}

void ConnectionTable::AnnouncementMissing(int index)
{
    if (!validSlot(index) || m_connection[size_t(index)] == 0)
        return;
    qCInfo(lcServerLink).noquote()
        << ServerTexts::AnnouncementMissingDetail(index, m_announceTimeoutMs);
    FreeSlot(index);
}

bool ConnectionTable::validSlot(int index) const
{
    return index >= 1 && index <= Svr_Num && m_sockets[size_t(index)];
}

void ConnectionTable::FreeSlot(int index)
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
}
