#pragma once

class QTcpServer;
class QTcpSocket;
class ServerLink;

// Drives a link whose switch has just gone on through its sequence: ping, connect to server,
// announce. Returns the server's end of the connection once the 4-byte announcement waits
// there unread; nullptr when a step did not happen in time.
QTcpSocket* RunLinkToAnnouncement(ServerLink& link, QTcpServer& server);
