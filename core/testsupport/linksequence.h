#pragma once

class QTcpServer;
class QTcpSocket;
class ServerLink;

// Drives a link whose switch has just gone on through its sequence: ping, connect to server,
// announce. Returns the server's end of the connection once the 4-byte announcement waits
// there unread; nullptr when a step did not happen in time.
QTcpSocket* RunLinkToAnnouncement(ServerLink& link, QTcpServer& server);
// The first part of it, also for a link that tries again: ping and connect. The server's end
// once the link is connected, before the announcement; nullptr when a step did not happen in
// time.
QTcpSocket* RunLinkToConnection(ServerLink& link, QTcpServer& server);
