#include "terminal/ipping.h"

#include "logcategories.h"
#include "terminal/terminaltexts.h"

#include <QDeadlineTimer>
#include <QSet>
#include <QtEndian>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace IP_Ping {
namespace {

constexpr quint8 ICMP_ECHO_REPLY = 0;
constexpr quint8 ICMP_ECHO_REQUEST = 8;
constexpr int ICMP_HEADER_SIZE = 8;    // bytes: type, code, checksum, identifier, sequence
constexpr int MAX_IP_HEADER_SIZE = 60; // bytes, with every option
constexpr int IP_HEADER_WORD = 4;      // bytes per unit of the header length field

// An open ICMP socket, closed when it goes out of scope.
class EchoSocket
{
public:
    EchoSocket()
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (m_fd >= 0) {
            m_channel = Channel::Datagram;
            return;
        }
        // Saved before the second socket call can overwrite errno.
        m_datagramError = errno;
        m_fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (m_fd >= 0)
            m_channel = Channel::Raw;
        else
            m_rawError = errno;
    }
    ~EchoSocket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same descriptor twice.
    EchoSocket(const EchoSocket&) = delete;
    EchoSocket& operator=(const EchoSocket&) = delete;

    int fd() const { return m_fd; }
    Channel channel() const { return m_channel; }
    int datagramError() const { return m_datagramError; }
    int rawError() const { return m_rawError; }

private:
    int m_fd = -1;
    Channel m_channel = Channel::None;
    int m_datagramError = 0; // errno of the refused datagram socket
    int m_rawError = 0;      // errno of the refused raw socket
};

// "Permission denied (EACCES)"
QString ErrorText(int error)
{
    const char* name = error == EACCES ? "EACCES" : error == EPERM ? "EPERM" : nullptr;
    const QString text = QString::fromLocal8Bit(std::strerror(error));
    return name ? TerminalTexts::SystemErrorDetail(text, QLatin1String(name))
                : TerminalTexts::SystemErrorNumberDetail(text, error);
}

bool IsRights(int error)
{
    return error == EACCES || error == EPERM;
}

quint16 InternetChecksum(const QByteArray& bytes)
{
    // Adds the bytes as big-endian 16-bit words and returns the complement: 08 00 00 00 00 01 00
    // 01 sums to 0x0802 and gives 0xF7FD.
    quint32 sum = 0;
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    qsizetype i = 0;
    for (; i + 1 < bytes.size(); i += 2)
        sum += quint32(data[i]) << 8 | data[i + 1];
    // An odd last byte counts as the high half of a word padded with zero: 0x41 adds 0x4100.
    if (i < bytes.size())
        sum += quint32(data[i]) << 8;
    // Folding can carry again, hence the loop: 0x1FFFF becomes 0x10000, then 1.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return quint16(~sum);
}

// Strict dotted quad: four decimal numbers of 0 to 255, nothing else.
bool ParseAddress(const QString& address, in_addr* out)
{
    const QByteArray text = address.toLatin1();
    return address.size() == text.size() && ::inet_pton(AF_INET, text.constData(), out) == 1;
}

QByteArray EchoRequest(quint16 identifier, quint16 sequence, const QByteArray& data)
{
    QByteArray packet(ICMP_HEADER_SIZE, '\0');
    packet[0] = char(ICMP_ECHO_REQUEST);
    qToBigEndian(identifier, packet.data() + 4);
    qToBigEndian(sequence, packet.data() + 6);
    packet += data;
    // The checksum goes in last, since it covers header and data with its own field still zero.
    qToBigEndian(InternetChecksum(packet), packet.data() + 2);
    return packet;
}

// Whether one received datagram is the reply to our request.
bool IsOurReply(const QByteArray& received, Channel channel, quint16 identifier, quint16 sequence)
{
    qsizetype at = 0;
    if (channel == Channel::Raw) {
        if (received.isEmpty())
            return false;
        // The low four bits count 4-byte words: a first byte of 0x45 gives 5 * 4, so the ICMP
        // header starts at byte 20.
        at = (quint8(received[0]) & 0x0F) * IP_HEADER_WORD;
    }
    if (received.size() < at + ICMP_HEADER_SIZE)
        return false;
    const char* icmp = received.constData() + at;
    // A raw socket also sees every other ICMP message, our own request on loopback included.
    if (quint8(icmp[0]) != ICMP_ECHO_REPLY || icmp[1] != 0)
        return false;
    // A datagram socket gets only its own replies, with the identifier the kernel chose.
    if (channel == Channel::Raw && qFromBigEndian<quint16>(icmp + 4) != identifier)
        return false;
    // The sequence tells this reply from a late one to an earlier ping.
    return qFromBigEndian<quint16>(icmp + 6) == sequence;
}

} // namespace

bool PingHost(const QString& address, const QString& payload)
{
    in_addr target{};
    if (!ParseAddress(address, &target) || target.s_addr == INADDR_BROADCAST)
        return false;

    // Started before the socket is opened, so one time limit covers the whole call.
    const QDeadlineTimer deadline(PING_TIMEOUT);
    EchoSocket socket;
    if (socket.channel() == Channel::None) {
        NoteSocketsRefused(socket.datagramError(), socket.rawError());
        return false;
    }

    static quint16 nextSequence = 0;
    // Starts at 1 and wraps from 65535 to 0.
    const quint16 sequence = ++nextSequence;
    // Only the low 16 bits fit the field: process 70000 uses 4464.
    const quint16 identifier = quint16(::getpid());
    const QByteArray data = payload.toUtf8();
    const QByteArray request = EchoRequest(identifier, sequence, data);

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr = target;
    // With MSG_DONTWAIT a full send buffer fails the ping instead of blocking it.
    if (::sendto(socket.fd(), request.constData(), size_t(request.size()), MSG_DONTWAIT,
                 reinterpret_cast<const sockaddr*>(&to), sizeof to) != request.size())
        return false;

    // Room for the largest IP header and the echoed data: a 10-byte payload gives 60 + 8 + 10 = 78
    // bytes.
    QByteArray received(MAX_IP_HEADER_SIZE + ICMP_HEADER_SIZE + data.size(), '\0');
    for (;;) {
        // Taken anew on each pass, so unrelated packets cannot stretch the wait: after 200 ms of
        // them, poll gets at most 300.
        const qint64 remaining = deadline.remainingTime();
        if (remaining <= 0)
            return false;
        pollfd wait{socket.fd(), POLLIN, 0};
        const int ready = ::poll(&wait, 1, int(remaining));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        sockaddr_in from{};
        socklen_t fromSize = sizeof from;
        const ssize_t got = ::recvfrom(socket.fd(), received.data(), size_t(received.size()),
                                       MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromSize);
        if (got < 0) {
            // Nothing to read despite poll's answer, or an interrupting signal, is no failure; the
            // loop waits on.
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            return false;
        }
        if (from.sin_addr.s_addr != target.s_addr)
            continue;
        // Only the bytes just received are examined, as the buffer may still hold an earlier
        // packet's tail.
        if (IsOurReply(received.first(got), socket.channel(), identifier, sequence))
            return true;
    }
}

bool NoteSocketsRefused(int datagramError, int rawError)
{
    // Every ping fails the same way until the rights change: one line per cause, not per ping.
    static QSet<QPair<int, int>> noted;
    // The pair is ordered, so the same two errors with the sockets swapped count as a new cause.
    if (noted.contains({datagramError, rawError}))
        return false;
    noted.insert({datagramError, rawError});
    qCWarning(lcTerminalPing).noquote() << TerminalTexts::NoIcmpSocketDetail(
        ErrorText(datagramError), ErrorText(rawError),
        IsRights(datagramError) || IsRights(rawError), ::getgid());
    return true;
}

Channel AvailableChannel()
{
    // The temporary lives until the channel has been copied out, then closes its socket.
    return EchoSocket().channel();
}

} // namespace IP_Ping
