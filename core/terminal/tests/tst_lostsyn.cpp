#include "fakepinger.h"
#include "fakeserialport.h"
#include "fakeserialportfactory.h"
#include "namespacepair.h"
#include "terminal/serialportmanager.h"
#include "terminal/serverlink.h"

#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QTest>
#include <unistd.h>

namespace {
constexpr int ANNOUNCE_BYTES = 4;
constexpr int ANNOUNCE_LIMIT = 12000; // milliseconds from switching on; the server waits 10 s
const QByteArray ANNOUNCEMENT = QByteArray::fromHex("FA010101");

QString NftTool()
{
    const QString found = QStandardPaths::findExecutable(QStringLiteral("nft"));
    return found.isEmpty()
               ? QStandardPaths::findExecutable(
                     QStringLiteral("nft"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")})
               : found;
}
} // namespace

// The terminal's link to a server whose first SYNs are lost: the connection comes up on a
// retransmission, and the announcement follows as soon as it is up.
class tst_LostSyn : public QObject
{
    Q_OBJECT
private slots:
    void announcesOnceTheConnectionIsUp_data();
    void announcesOnceTheConnectionIsUp();
};

void tst_LostSyn::announcesOnceTheConnectionIsUp_data()
{
    // An nftables condition on numgen over the SYNs to the server's port: the ones dropped.
    QTest::addColumn<QString>("dropped");
    QTest::newRow("every 2nd SYN, the first included") << QStringLiteral("mod 2 == 0");
    QTest::newRow("two of every three SYNs") << QStringLiteral("mod 3 < 2");
}

void tst_LostSyn::announcesOnceTheConnectionIsUp()
{
    QFETCH(QString, dropped);
    if (geteuid() != 0)
        QSKIP("needs root: creates network namespaces with ip netns add");
    if (NamespacePair::ipTool().isEmpty() || NftTool().isEmpty())
        QSKIP("needs the ip tool (iproute2) and nft (nftables)");
    NamespacePair namespaces(QStringLiteral("syn"));
    const QString failure = namespaces.create();
    if (!failure.isEmpty())
        QSKIP(qPrintable(QStringLiteral("network namespaces not allowed here: ") + failure));

    QTcpServer server;
    QVERIFY(namespaces.enterA());
    QVERIFY(server.listen(NamespacePair::sideA()));
    QTemporaryFile rules;
    QVERIFY(rules.open());
    rules.write(
        QStringLiteral("table inet quillon_syn {\n"
                       "  chain in {\n"
                       "    type filter hook input priority 0; policy accept;\n"
                       "    tcp dport %1 tcp flags & (syn | ack) == syn numgen inc %2 drop\n"
                       "  }\n"
                       "}\n")
            .arg(server.serverPort())
            .arg(dropped)
            .toLatin1());
    rules.flush();
    QVERIFY2(namespaces.runInA(NftTool(), {QStringLiteral("-f"), rules.fileName()}),
             "nft refused the rule");

    // The terminal's socket is made in side B when the link connects.
    QVERIFY(namespaces.enterB());
    FakeSerialPortFactory ports;
    FakePinger pinger;
    pinger.setDefaultAnswer(true);
    SerialPortManager rows;
    rows.createPorts(ports);
    rows.setPortText(0, QStringLiteral("1"));
    rows.Chk_Com_Sel_Click(0, true);
    ServerLink link(rows, pinger);
    link.setServerAddress(NamespacePair::sideA().toString());
    link.setServerPort(QString::number(server.serverPort()));
    QElapsedTimer clock;
    qint64 connectStep = -1;
    connect(&link, &ServerLink::changed, this, [&] {
        if (connectStep < 0 && link.step() == ServerLink::STEP_CONNECT)
            connectStep = clock.elapsed();
    });
    clock.start();
    link.Cmd_NIC_Connect_Click();

    QTcpSocket* peer = nullptr;
    const bool announced = QTest::qWaitFor(
        [&] {
            if (!peer && server.hasPendingConnections())
                peer = server.nextPendingConnection();
            return peer && peer->bytesAvailable() >= ANNOUNCE_BYTES;
        },
        ANNOUNCE_LIMIT);
    const qint64 at = clock.elapsed();
    QVERIFY(namespaces.leave());
    qInfo("connect step at %lld ms, announcement at %lld ms", connectStep, at);
    QVERIFY2(announced, "no announcement within the server's wait");
    QCOMPARE(peer->read(ANNOUNCE_BYTES), ANNOUNCEMENT);
    // Never sooner than the step after the connect step, as on a connection that is up at once.
    QVERIFY(connectStep >= 0);
    QVERIFY2(at - connectStep >= ServerLink::NET_CONNECT_INTERVAL - 50,
             qPrintable(QString::number(at - connectStep)));
    QVERIFY(rows.Tmr_Com_Round().isActive());
    link.Cmd_NIC_Connect_Click();
}

QTEST_GUILESS_MAIN(tst_LostSyn)
#include "tst_lostsyn.moc"
