/*
 * Prepares link sockets and ends them: low delay and keepalive are switched on through Qt, the
 * timings set with setsockopt() on the raw descriptor.
 */
#include "socketoptions.h"

#include <QAbstractSocket>
#include <QSignalBlocker>
#include <QVariant>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

void ConfigureLinkSocket(QAbstractSocket* socket)
{
    if (!socket)
        return;
    socket->setSocketOption(QAbstractSocket::LowDelayOption, QVariant(1));
    socket->setSocketOption(QAbstractSocket::KeepAliveOption, QVariant(1));
    const qintptr fd = socket->socketDescriptor();
    if (fd < 0)
        return;
    const int idle = KEEPALIVE_IDLE, interval = KEEPALIVE_INTERVAL, probes = KEEPALIVE_PROBES;
    ::setsockopt(int(fd), IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(int(fd), IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(int(fd), IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
    // (10 + 5 * 3) * 1000 = 25000 ms; the option takes an unsigned int.
    const unsigned int userTimeout = USER_TIMEOUT_MS;
    ::setsockopt(int(fd), IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeout, sizeof userTimeout);
}

void CloseQuietly(QAbstractSocket* socket)
{
    if (!socket)
        return;
    const QSignalBlocker blocker(socket);
    // abort() discards what is still buffered, so the system is offered it first; what it does not
    // take is lost.
    socket->flush();
    // abort() ends at once; close() could leave a closing state that reports later.
    socket->abort();
}
