/*
 * Steps a server link by calling its timer handler directly and waits on the sockets between
 * steps. The returned socket is a child of the server and goes with it.
 */
#include "linksequence.h"

#include "linkconstants.h"
#include "terminal/serverlink.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace {
constexpr int CONNECT_WAIT = 5000; // milliseconds for each step
} // namespace

QTcpSocket* RunLinkToConnection(ServerLink& link, QTcpServer& server)
{
    link.Tmr_Net_Connect_Timer();
    link.Tmr_Net_Connect_Timer();
    if (!server.waitForNewConnection(CONNECT_WAIT))
        return nullptr;
    QTcpSocket* peer = server.nextPendingConnection();
    // The server can accept before the link's own socket reports the connection, so its side is
    // awaited too; qWaitFor() keeps events running meanwhile.
    if (!QTest::qWaitFor(
            [&link] { return link.Winsock_Svr().state() == QAbstractSocket::ConnectedState; },
            CONNECT_WAIT))
        return nullptr;
    return peer;
}

QTcpSocket* RunLinkToAnnouncement(ServerLink& link, QTcpServer& server)
{
    QTcpSocket* peer = RunLinkToConnection(link, server);
    if (!peer)
        return nullptr;
    link.Tmr_Net_Connect_Timer();
    if (!QTest::qWaitFor([peer] { return peer->bytesAvailable() >= LinkFrame::ANNOUNCE_BYTES; },
                         CONNECT_WAIT))
        return nullptr;
    return peer;
}
