#include "namespacepair.h"
#include "linktls.h"
#include "socketoptions.h"
#include "testcertificates.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSslServer>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr int CONNECT_TIMEOUT = 5000; // milliseconds
// Both ways of noticing a dead peer take about 25 seconds with the options checked below, which
// leaves some 5 seconds to spare.
constexpr int DROP_LIMIT = 30000;     // milliseconds from a peer's silence to the error
constexpr int DROP_MARGIN = 5000;     // milliseconds of scheduling slack on a loaded machine
const QByteArray COMMAND = QByteArray::fromHex("FA01020110001A000101CE18");

int IntOption(qintptr fd, int level, int name)
{
    int value = -1;
    socklen_t size = sizeof value;
    if (::getsockopt(int(fd), level, name, &value, &size) != 0)
        return -1;
    return value;
}

} // namespace

class tst_SocketOptions : public QObject
{
    Q_OBJECT
private slots:
    void linkSocketGetsOptions_data();
    void linkSocketGetsOptions();
    void deadPeerIsDropped_data();
    void deadPeerIsDropped();
};

void tst_SocketOptions::linkSocketGetsOptions_data()
{
    QTest::addColumn<bool>("accepted");
    QTest::newRow("connected socket (terminal)") << false;
    QTest::newRow("accepted socket (server slot)") << true;
}

void tst_SocketOptions::linkSocketGetsOptions()
{
    QFETCH(bool, accepted);
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    QVERIFY(client.waitForConnected(CONNECT_TIMEOUT));
    QVERIFY(server.waitForNewConnection(CONNECT_TIMEOUT));
    QTcpSocket* peer = server.nextPendingConnection();
    QVERIFY(peer);
    QTcpSocket* socket = accepted ? peer : &client;

    ConfigureLinkSocket(socket);
    const qintptr fd = socket->socketDescriptor();
    QCOMPARE(IntOption(fd, IPPROTO_TCP, TCP_NODELAY), 1);
    QCOMPARE(IntOption(fd, SOL_SOCKET, SO_KEEPALIVE), 1);
    QCOMPARE(IntOption(fd, IPPROTO_TCP, TCP_KEEPIDLE), 10);
    QCOMPARE(IntOption(fd, IPPROTO_TCP, TCP_KEEPINTVL), 5);
    QCOMPARE(IntOption(fd, IPPROTO_TCP, TCP_KEEPCNT), 3);
    QCOMPARE(IntOption(fd, IPPROTO_TCP, TCP_USER_TIMEOUT), 25000);
}

// A server slot that sent a command and a terminal waiting in silence, both towards a peer that
// stopped answering: each reports an error within the limit.
void tst_SocketOptions::deadPeerIsDropped_data()
{
    QTest::addColumn<bool>("tls"); // both ends verify each other's certificate of a site CA
    QTest::newRow("plain") << false;
    QTest::newRow("TLS") << true;
}

void tst_SocketOptions::deadPeerIsDropped()
{
    QFETCH(bool, tls);
    if (geteuid() != 0)
        QSKIP("needs root: creates network namespaces with ip netns add");
    if (NamespacePair::ipTool().isEmpty())
        QSKIP("needs the ip tool (iproute2) to create network namespaces");
    NamespacePair namespaces(QStringLiteral("tst"));
    const QString failure = namespaces.create();
    if (!failure.isEmpty())
        QSKIP(qPrintable(QStringLiteral("network namespaces not allowed here: ") + failure));

    // With TLS the same sockets, the handshake done before the line is tested.
    TestCertificates certs;
    // Base class pointers let the plain and the TLS run share the code below. The casts to
    // QSslSocket further down are valid only while tls is true.
    std::unique_ptr<QTcpServer> serverA, listenerB;
    std::unique_ptr<QTcpSocket> terminalBOwner, terminalAOwner;
    LinkTls tlsA, tlsB, tlsTerminal;
    if (tls) {
        const QString site = QStringLiteral("site");
        // The server certificates name the IP address of their side, because the terminals connect
        // by address and compare it with the certificate. Nobody connects to a terminal, so its
        // certificate carries no address.
        QVERIFY2(certs.makeAuthority(site, QStringLiteral("Site CA")) &&
                     certs.issue(site, QStringLiteral("a"), QStringLiteral("a"),
                                 QStringLiteral("IP:") + NamespacePair::sideA().toString()) &&
                     certs.issue(site, QStringLiteral("b"), QStringLiteral("b"),
                                 QStringLiteral("IP:") + NamespacePair::sideB().toString()) &&
                     certs.issue(site, QStringLiteral("t"), QStringLiteral("terminal")),
                 qPrintable(certs.error()));
        const auto load = [&](const QString& name) {
            return LinkTls::fromFiles(
                {certs.cert(name), certs.key(name), certs.cert(site), QString()});
        };
        tlsA = load(QStringLiteral("a"));
        tlsB = load(QStringLiteral("b"));
        tlsTerminal = load(QStringLiteral("t"));
        QVERIFY(tlsA.isUsable() && tlsB.isUsable() && tlsTerminal.isUsable());
        auto a = std::make_unique<QSslServer>();
        a->setSslConfiguration(tlsA.configuration());
        auto b = std::make_unique<QSslServer>();
        b->setSslConfiguration(tlsB.configuration());
        serverA = std::move(a);
        listenerB = std::move(b);
        auto ta = std::make_unique<QSslSocket>();
        auto tb = std::make_unique<QSslSocket>();
        tlsTerminal.apply(*ta);
        tlsTerminal.apply(*tb);
        terminalAOwner = std::move(ta);
        terminalBOwner = std::move(tb);
    } else {
        serverA = std::make_unique<QTcpServer>();
        listenerB = std::make_unique<QTcpServer>();
        terminalAOwner = std::make_unique<QTcpSocket>();
        terminalBOwner = std::make_unique<QTcpSocket>();
    }
    QTcpSocket& terminalA = *terminalAOwner;
    QTcpSocket& terminalB = *terminalBOwner;
    // The encrypted call takes the host as text, which also becomes the peer name to verify. Both
    // calls only start connecting; the waiting comes later.
    const auto connectTo = [tls](QTcpSocket& socket, const QHostAddress& host, quint16 port) {
        if (tls)
            static_cast<QSslSocket&>(socket).connectToHostEncrypted(host.toString(), port);
        else
            socket.connectToHost(host, port);
    };
    // A socket stays in the network namespace its thread was in when the socket was created. So
    // each listen or connect follows directly on entering its side, and leave() may come before
    // the connections are complete.
    QVERIFY(namespaces.enterA());
    QVERIFY(serverA->listen(NamespacePair::sideA()));
    QVERIFY(namespaces.enterB());
    QVERIFY(listenerB->listen(NamespacePair::sideB()));
    // Terminal B connects to the server on side A, terminal A to the one on side B. That puts an
    // accepted socket and a connecting one on side A, both facing side B.
    connectTo(terminalB, NamespacePair::sideA(), serverA->serverPort());
    QVERIFY(namespaces.enterA());
    connectTo(terminalA, NamespacePair::sideB(), listenerB->serverPort());
    QVERIFY(namespaces.leave());

    QVERIFY(terminalB.waitForConnected(CONNECT_TIMEOUT));
    QVERIFY(terminalA.waitForConnected(CONNECT_TIMEOUT));
    // A TLS server offers a connection once its handshake is done.
    QTRY_VERIFY_WITH_TIMEOUT(serverA->hasPendingConnections(), DROP_LIMIT);
    QTRY_VERIFY_WITH_TIMEOUT(listenerB->hasPendingConnections(), DROP_LIMIT);
    // An accepted socket is a child of its server, so the servers have to outlive slotA and
    // serverB.
    QTcpSocket* slotA = serverA->nextPendingConnection();
    QTcpSocket* serverB = listenerB->nextPendingConnection();
    QVERIFY(slotA && serverB);
    if (tls) {
        // waitForConnected() only tells that TCP is up, so the end of the handshake is awaited
        // separately.
        QTRY_VERIFY_WITH_TIMEOUT(static_cast<QSslSocket&>(terminalA).isEncrypted() &&
                                     static_cast<QSslSocket&>(terminalB).isEncrypted(),
                                 DROP_LIMIT);
        QVERIFY(static_cast<QSslSocket*>(slotA)->isEncrypted());
    }
    // Only the ends on side A get the options, since they are the ones that must notice the
    // silence.
    ConfigureLinkSocket(slotA);
    ConfigureLinkSocket(&terminalA);
    // The line works before the peer falls silent.
    slotA->write(COMMAND);
    QTRY_COMPARE_WITH_TIMEOUT(terminalB.bytesAvailable(), qint64(COMMAND.size()), CONNECT_TIMEOUT);
    QCOMPARE(terminalB.readAll(), COMMAND);
    // The spies start after the exchange above and before the silence, so they miss no error that
    // the silence causes.
    QSignalSpy slotError(slotA, &QAbstractSocket::errorOccurred);
    QSignalSpy terminalError(&terminalA, &QAbstractSocket::errorOccurred);
    QVERIFY(slotError.isValid() && terminalError.isValid());

    QVERIFY(namespaces.silenceB());
    QElapsedTimer silence;
    silence.start();
    // This leaves unacknowledged data on slotA, so its user timeout has to act, while terminalA
    // sends nothing and depends on keepalive probes. flush() hands the bytes to the kernel at once
    // instead of waiting for the event loop.
    slotA->write(COMMAND);
    slotA->flush();

    // -1 stands for not dropped yet. The result of the wait is ignored because these two times
    // decide, after both have been printed.
    qint64 slotDropped = -1, terminalDropped = -1;
    (void)QTest::qWaitFor(
        [&] {
            // The condition is polled while events are processed, and only the first poll that
            // sees an error stores its time. A later poll does not overwrite it.
            if (slotDropped < 0 && !slotError.isEmpty())
                slotDropped = silence.elapsed();
            if (terminalDropped < 0 && !terminalError.isEmpty())
                terminalDropped = silence.elapsed();
            return slotDropped >= 0 && terminalDropped >= 0;
        },
        DROP_LIMIT + DROP_MARGIN);
    qInfo("dropped after: data in flight %lld ms, idle %lld ms (-1: not within %d ms)", slotDropped,
          terminalDropped, DROP_LIMIT + DROP_MARGIN);
    QVERIFY2(slotDropped >= 0, "a peer silent with data in flight was not dropped");
    QVERIFY2(terminalDropped >= 0, "a silent peer of an idle connection was not dropped");
    // An error alone is not enough: both sockets must also have ended up closed.
    QCOMPARE(slotA->state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(terminalA.state(), QAbstractSocket::UnconnectedState);
}

QTEST_GUILESS_MAIN(tst_SocketOptions)
#include "tst_socketoptions.moc"
