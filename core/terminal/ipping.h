#pragma once

#include <QString>

// IP_Ping: one ICMP echo to the server's host before every connection attempt.
namespace IP_Ping {

constexpr int PING_TIMEOUT = 500; // milliseconds to wait for the echo reply

// Which kind of ICMP socket this process can open, in the order PingHost tries them.
enum class Channel
{
    None,     // neither: every ping is false
    Datagram, // SOCK_DGRAM/IPPROTO_ICMP, allowed where net.ipv4.ping_group_range covers us
    Raw,      // SOCK_RAW, needs root or CAP_NET_RAW
};

// True only when an echo reply from the address came back within PING_TIMEOUT.
// address: dotted-quad text; payload: the request's data, the text's bytes.
// Blocks the calling thread for up to PING_TIMEOUT.
bool PingHost(const QString& address, const QString& payload);

// Logs, once for each pair of errno values, that neither ICMP socket could be opened and why,
// with the hint for lack of rights (EACCES, EPERM). True when it logged.
bool NoteSocketsRefused(int datagramError, int rawError);

// The socket kind PingHost would use now (opens and closes a socket to find out).
Channel AvailableChannel();

} // namespace IP_Ping
