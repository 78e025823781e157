#pragma once

#include <QTcpServer>

// The listening socket Winsock_Svr 0: hands each connection request to its owner to accept
// on a slot socket of its choice, instead of queueing a socket of its own.
class ListenSocket : public QTcpServer
{
    Q_OBJECT
public:
    using QTcpServer::QTcpServer;

signals:
    void connectionRequest(qintptr requestId);

protected:
    void incomingConnection(qintptr socketDescriptor) override;
};
