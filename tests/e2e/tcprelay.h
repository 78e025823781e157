#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>
#include <vector>

// A loopback relay between the terminal and the server that records both directions of every
// connection; a close or failure on one side closes the other, as a direct link would.
class TcpRelay : public QObject
{
    Q_OBJECT
public:
    // One terminal connection through the relay.
    struct Connection
    {
        QPointer<QTcpSocket> terminal;
        std::unique_ptr<QTcpSocket> server;
        QByteArray toServer;   // everything the terminal sent
        QByteArray toTerminal; // everything the server sent
        QByteArray pending;    // terminal bytes waiting for the server side to connect
        bool serverReached = false;
        bool closed = false;
    };

    explicit TcpRelay(QObject* parent = nullptr);
    ~TcpRelay() override;

    // Listens on 127.0.0.1 at a port of the system's choice and relays to 127.0.0.1:serverPort.
    bool listen(quint16 serverPort);
    quint16 port() const { return m_listener.serverPort(); }

    int connectionCount() const { return int(m_connections.size()); }
    const Connection& connection(int index) const { return *m_connections.at(size_t(index)); }
    // Every direction of every connection as hex, for failure messages.
    QString record() const;
    // An outage: every connection closed, and none taken until resume() listens again on the
    // same port.
    void cut();
    bool resume();

private:
    void listenerNewConnection();
    void closeBoth(Connection* connection);

    QTcpServer m_listener;
    quint16 m_serverPort = 0;
    quint16 m_listenPort = 0; // kept over a cut
    std::vector<std::unique_ptr<Connection>> m_connections;
};
