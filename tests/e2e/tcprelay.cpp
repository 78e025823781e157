#include "tcprelay.h"

namespace {
const QString RECORD_LINE = QStringLiteral("connection %1%2: terminal->server [%3] "
                                           "server->terminal [%4]\n");
const QString CLOSED_MARK = QStringLiteral(" (closed)");
} // namespace

TcpRelay::TcpRelay(QObject* parent) : QObject(parent)
{
    connect(&m_listener, &QTcpServer::newConnection, this, &TcpRelay::listenerNewConnection);
}

// abort() can emit disconnected at once, which would call closeBoth in the middle of the
// destruction. Both sockets are therefore cut off from this object before either is aborted.
TcpRelay::~TcpRelay()
{
    m_listener.close();
    for (const auto& connection : m_connections) {
        if (connection->server)
            connection->server->disconnect(this);
        if (connection->terminal)
            connection->terminal->disconnect(this);
        if (connection->server)
            connection->server->abort();
        if (connection->terminal)
            connection->terminal->abort();
    }
}

bool TcpRelay::listen(quint16 serverPort)
{
    m_serverPort = serverPort;
    return m_listener.listen(QHostAddress::LocalHost, 0);
}

void TcpRelay::cut()
{
    m_listenPort = m_listener.serverPort();
    m_listener.close();
    for (const auto& connection : m_connections)
        closeBoth(connection.get());
}

bool TcpRelay::resume()
{
    return m_listener.listen(QHostAddress::LocalHost, m_listenPort);
}

QString TcpRelay::record() const
{
    QString text;
    for (size_t i = 0; i < m_connections.size(); ++i) {
        const Connection& c = *m_connections[i];
        // A first connection that has carried only an announcement reads: connection 0:
        // terminal->server [FA 01 01 02] server->terminal [].
        text += RECORD_LINE.arg(i)
                    .arg(c.closed ? CLOSED_MARK : QString())
                    .arg(QString::fromLatin1(c.toServer.toHex(' ').toUpper()),
                         QString::fromLatin1(c.toTerminal.toHex(' ').toUpper()));
    }
    return text;
}

void TcpRelay::listenerNewConnection()
{
    while (QTcpSocket* terminal = m_listener.nextPendingConnection()) {
        auto owned = std::make_unique<Connection>();
        Connection* connection = owned.get();
        connection->terminal = terminal;
        connection->server = std::make_unique<QTcpSocket>();
        QTcpSocket* server = connection->server.get();
        m_connections.push_back(std::move(owned));

        connect(terminal, &QTcpSocket::readyRead, this, [connection] {
            const QByteArray bytes = connection->terminal->readAll();
            connection->toServer += bytes;
            if (connection->serverReached)
                connection->server->write(bytes);
            else
                connection->pending += bytes;
        });
        connect(server, &QTcpSocket::connected, this, [connection] {
            connection->serverReached = true;
            connection->server->write(connection->pending);
            connection->pending.clear();
        });
        connect(server, &QTcpSocket::readyRead, this, [connection] {
            const QByteArray bytes = connection->server->readAll();
            connection->toTerminal += bytes;
            if (connection->terminal)
                connection->terminal->write(bytes);
        });
        connect(terminal, &QTcpSocket::disconnected, this,
                [this, connection] { closeBoth(connection); });
        connect(terminal, &QTcpSocket::errorOccurred, this,
                [this, connection] { closeBoth(connection); });
        connect(server, &QTcpSocket::disconnected, this,
                [this, connection] { closeBoth(connection); });
        connect(server, &QTcpSocket::errorOccurred, this,
                [this, connection] { closeBoth(connection); });
        server->connectToHost(QHostAddress::LocalHost, m_serverPort);
    }
}

void TcpRelay::closeBoth(Connection* connection)
{
    // One break can raise both errorOccurred and disconnected, and from either socket; the first
    // call does the work.
    if (connection->closed)
        return;
    connection->closed = true;
    // Deliver what is on its way before the close, as the kernel would.
    if (connection->terminal) {
        connection->terminal->disconnect(this);
        connection->terminal->disconnectFromHost();
    }
    connection->server->disconnect(this);
    connection->server->disconnectFromHost();
}
