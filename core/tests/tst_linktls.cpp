#include "fakepinger.h"
#include "fakeserialport.h"
#include "fakeserialportfactory.h"
#include "linkprotocol.h"
#include "logcapture.h"
#include "nameframe.h"
#include "scriptedmessageboxes.h"
#include "server/connectiontable.h"
#include "server/stormsummary.h"
#include "socketoptions.h"
#include "terminal/pubini.h"
#include "terminal/serialportmanager.h"
#include "terminal/serverlink.h"
#include "terminal/terminalconfig.h"
#include "testcertificates.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QSslCertificateExtension>
#include <QSslServer>
#include <QSslSocket>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {
const QString LOOPBACK = QStringLiteral("127.0.0.1");
// TLS handshakes under the address sanitizer on two busy cores take their time.
constexpr int LINK_WAIT = 60000;       // milliseconds
constexpr int LIST_OUT_OF_DATE = 2100; // milliseconds until a list due in a second is past
constexpr int STALL_TIMEOUT = 2000;    // milliseconds: the shortened announcement window
const QString SOUND1_FLASH = QStringLiteral("0110001A000101CE18");
const QByteArray ANSWER = QByteArray::fromHex("0110001A0001200E");
const QString RECONNECTING = QStringLiteral("◆正在重新联接对方IP【127.0.0.1】……");
const QString PAST_START = QStringLiteral("20200101000000Z");
const QString PAST_END = QStringLiteral("20200201000000Z");

int TcpOption(qintptr fd, int option)
{
    int value = -1;
    socklen_t size = sizeof value;
    if (::getsockopt(int(fd), IPPROTO_TCP, option, &value, &size) != 0)
        return -1;
    return value;
}

// The server's connection table and a terminal's link engine on fake ports, each with the TLS
// files a test row names, on loopback.
struct Site
{
    Site()
    {
        table.createSlotSockets();
        QObject::connect(&table, &ConnectionTable::logLine,
                         [this](const QString& line) { serverLines.append(line); });
        QObject::connect(&link, &ServerLink::logLine,
                         [this](const QString& line) { terminalLines.append(line); });
        rows.createPorts(ports);
        rows.setPortText(0, QStringLiteral("1"));
        rows.setRateText(0, QStringLiteral("9600"));
        rows.Chk_Com_Sel_Click(0, true);
        pinger.setDefaultAnswer(true);
    }
    ~Site()
    {
        link.closeSocket();
        table.closeAll();
    }
    bool listen() { return table.listen(0); }
    void pointTerminalAt(quint16 port)
    {
        link.setServerAddress(LOOPBACK);
        link.setServerPort(QString::number(port));
    }
    bool serverSaid(const QString& part) const { return anyContains(serverLines, part); }
    bool terminalSaid(const QString& part) const { return anyContains(terminalLines, part); }
    // The terminal's lines that hold part: each a step of its sequence.
    qsizetype terminalSaidTimes(const QString& part) const
    {
        return terminalLines.filter(part).size();
    }
    static bool anyContains(const QStringList& lines, const QString& part)
    {
        for (const QString& line : lines)
            if (line.contains(part))
                return true;
        return false;
    }

    // Declared first so that it is in place before the table and the link engine are built and
    // goes away after them.
    ScriptedMessageBoxes boxes;
    ConnectionTable table;
    FakeSerialPortFactory ports;
    FakePinger pinger;
    // Must stay above link, which is built from rows and pinger, and below ports, from which it
    // creates its port objects.
    SerialPortManager rows;
    ServerLink link{rows, pinger};
    QStringList serverLines;
    QStringList terminalLines;
};
} // namespace

class tst_LinkTls : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void linkAcceptsOrRefuses_data();
    void linkAcceptsOrRefuses();
    void stalledHandshakeIsClosedInTheWindow_data();
    void stalledHandshakeIsClosedInTheWindow();
    void relayOfAnotherAuthorityNeitherReadsNorInjects();
    void peerWithoutCertificateIsRefused();
    void unusableFilesNeverFallBackToPlain();
    void siteToolMakesALinkingSite();
    void certificateNamesTheTerminal_data();
    void certificateNamesTheTerminal();
    void securitySectionOfSaveIni_data();
    void securitySectionOfSaveIni();
    void terminalRefusesARevokedServer();
    void staleListIsWarnedOfOnBothEnds();
    void terminalGetsInDuringAStorm_data();
    void terminalGetsInDuringAStorm();

private:
    LinkTls serverTls(const QString& name, bool withCrl) const;
    LinkTls terminalTls(const QString& name, const QString& ca = QStringLiteral("site")) const;
    // Filled by initTestCase and only read by the tests afterwards, so the order of the tests does
    // not matter.
    TestCertificates m_certs;
};

void tst_LinkTls::initTestCase()
{
    QVERIFY(QSslSocket::supportsSsl());
    const QString ip = QStringLiteral("IP:127.0.0.1");
    TestCertificates& c = m_certs;
    QVERIFY2(c.makeAuthority(QStringLiteral("site"), QStringLiteral("Site CA")),
             qPrintable(c.error()));
    QVERIFY2(c.makeAuthority(QStringLiteral("rogue"), QStringLiteral("Rogue CA")),
             qPrintable(c.error()));
    QVERIFY2(c.issue(QStringLiteral("site"), QStringLiteral("server"),
                     QStringLiteral("quillon-server"), ip),
             qPrintable(c.error()));
    QVERIFY2(c.issue(QStringLiteral("site"), QStringLiteral("server-other-name"),
                     QStringLiteral("quillon-server"), QStringLiteral("IP:127.0.0.2")),
             qPrintable(c.error()));
    QVERIFY2(c.issue(QStringLiteral("site"), QStringLiteral("server-expired"),
                     QStringLiteral("quillon-server"), ip, PAST_START, PAST_END),
             qPrintable(c.error()));
    QVERIFY2(c.issue(QStringLiteral("rogue"), QStringLiteral("server-rogue"),
                     QStringLiteral("quillon-server"), ip),
             qPrintable(c.error()));
    QVERIFY2(
        c.issue(QStringLiteral("site"), QStringLiteral("terminal"), QStringLiteral("terminal-1")),
        qPrintable(c.error()));
    QVERIFY2(c.issue(QStringLiteral("site"), QStringLiteral("terminal-expired"),
                     QStringLiteral("terminal-2"), QString(), PAST_START, PAST_END),
             qPrintable(c.error()));
    QVERIFY2(c.issue(QStringLiteral("site"), QStringLiteral("terminal-revoked"),
                     QStringLiteral("terminal-3")),
             qPrintable(c.error()));
    QVERIFY2(c.issue(QStringLiteral("rogue"), QStringLiteral("terminal-rogue"),
                     QStringLiteral("terminal-1")),
             qPrintable(c.error()));
    QVERIFY2(c.issue(QStringLiteral("site"), QStringLiteral("terminal-dns"),
                     QStringLiteral("terminal-4"), QStringLiteral("DNS:east.site,DNS:west.site")),
             qPrintable(c.error()));
    QVERIFY2(c.selfSigned(QStringLiteral("stranger"), QStringLiteral("terminal-1")),
             qPrintable(c.error()));
    QVERIFY2(c.issue(QStringLiteral("site"), QStringLiteral("server-revoked"),
                     QStringLiteral("quillon-server"), ip),
             qPrintable(c.error()));
    QVERIFY2(c.revoke(QStringLiteral("site"), QStringLiteral("terminal-revoked")),
             qPrintable(c.error()));
    QVERIFY2(c.revoke(QStringLiteral("site"), QStringLiteral("server-revoked")),
             qPrintable(c.error()));
    QVERIFY2(c.writeRevocationList(QStringLiteral("site")), qPrintable(c.error()));
}

// An empty name gives a default LinkTls, which counts as no TLS requested. The trusted authority
// is the site's whatever certificate is named, so a server with a rogue certificate still loads
// and it is left to the terminal to refuse it.
LinkTls tst_LinkTls::serverTls(const QString& name, bool withCrl) const
{
    if (name.isEmpty())
        return {};
    LinkTls::Files files{m_certs.cert(name), m_certs.key(name),
                         m_certs.cert(QStringLiteral("site")),
                         withCrl ? m_certs.crl(QStringLiteral("site")) : QString()};
    return LinkTls::fromFiles(files);
}

// The second argument names the authority the terminal trusts. No revocation list is given on this
// side.
LinkTls tst_LinkTls::terminalTls(const QString& name, const QString& ca) const
{
    if (name.isEmpty())
        return {};
    // A stranger's own certificate stands for its authority too.
    LinkTls::Files files{m_certs.cert(name), m_certs.key(name), m_certs.cert(ca), QString()};
    return LinkTls::fromFiles(files);
}

void tst_LinkTls::linkAcceptsOrRefuses_data()
{
    QTest::addColumn<QString>("serverCert"); // empty: the server speaks plain only
    QTest::addColumn<bool>("tlsOnly");
    QTest::addColumn<bool>("withCrl");
    QTest::addColumn<QString>("terminalCert"); // empty: a plain terminal of today
    QTest::addColumn<bool>("forwards");
    QTest::addColumn<QString>("serverSays"); // a part of a server log line, or empty
    QTest::addColumn<QString>("terminalSays");

    const QString server = QStringLiteral("server");
    const QString terminal = QStringLiteral("terminal");
    QTest::newRow("TLS terminal, TLS-only server: forwards and confirms")
        << server << true << true << terminal << true
        << QStringLiteral("已通过TLS加密联接，证书【terminal-1】")
        << QStringLiteral("已通过TLS加密联接，证书【quillon-server】");
    QTest::newRow("plain terminal, plain-allowed server")
        << server << false << false << QString() << true << QString() << QString();
    QTest::newRow("plain terminal, server without TLS")
        << QString() << false << false << QString() << true << QString() << QString();
    QTest::newRow("plain terminal, TLS-only server: refused")
        << server << true << false << QString() << false
        << QStringLiteral("◆终端设备[127.0.0.1]未加密，已拒绝联接！") << QString();
    // The stranger trusts no site CA: it ends the handshake before showing its certificate.
    QTest::newRow("self-signed stranger: refused")
        << server << false << false << QStringLiteral("stranger") << false
        << QStringLiteral("◆终端设备[127.0.0.1]TLS握手失败，已拒绝联接：") << QString();
    QTest::newRow("terminal of another authority: refused")
        << server << true << false << QStringLiteral("terminal-rogue") << false
        << QStringLiteral("◆终端设备[127.0.0.1]证书无效，已拒绝联接：") << QString();
    QTest::newRow("expired terminal: refused")
        << server << true << false << QStringLiteral("terminal-expired") << false
        << QStringLiteral("expired") << QString();
    QTest::newRow("revoked terminal: refused")
        << server << true << true << QStringLiteral("terminal-revoked") << false
        << QStringLiteral("certificate \"terminal-3\" is revoked (serial ") << QString();
    QTest::newRow("server of another authority: refused by the terminal")
        << QStringLiteral("server-rogue") << true << false << terminal << false << QString()
        << QStringLiteral("◆服务器IP【127.0.0.1:%1】证书验证失败：");
    QTest::newRow("server certificate for another address: refused by the terminal")
        << QStringLiteral("server-other-name") << true << false << terminal << false << QString()
        << QStringLiteral("host name did not match");
    QTest::newRow("expired server certificate: refused by the terminal")
        << QStringLiteral("server-expired") << true << false << terminal << false << QString()
        << QStringLiteral("expired");
    QTest::newRow("TLS terminal, server without TLS: refused, never plain")
        << QString() << false << false << terminal << false
        << QStringLiteral("请求TLS加密，服务器未配置证书，已拒绝联接！") << QString();
}

void tst_LinkTls::linkAcceptsOrRefuses()
{
    QFETCH(QString, serverCert);
    QFETCH(bool, tlsOnly);
    QFETCH(bool, withCrl);
    QFETCH(QString, terminalCert);
    QFETCH(bool, forwards);
    QFETCH(QString, serverSays);
    QFETCH(QString, terminalSays);

    Site site;
    LinkTls server = serverTls(serverCert, withCrl);
    QVERIFY2(!server.isRequested() || server.isUsable(), qPrintable(server.error()));
    site.table.setTls(std::move(server), tlsOnly);
    LinkTls terminal = terminalTls(terminalCert, terminalCert == QStringLiteral("stranger")
                                                     ? terminalCert
                                                     : QStringLiteral("site"));
    QVERIFY2(!terminal.isRequested() || terminal.isUsable(), qPrintable(terminal.error()));
    site.link.setTls(std::move(terminal));
    QVERIFY(site.listen());
    site.pointTerminalAt(site.table.listeningPort());
    if (terminalSays.contains(QStringLiteral("%1")))
        terminalSays = terminalSays.arg(site.table.listeningPort());

    QSignalSpy announced(&site.table, &ConnectionTable::alarmCountAnnounced);
    QSignalSpy secured(&site.table, &ConnectionTable::slotSecured);
    QSignalSpy freed(&site.table, &ConnectionTable::slotFreed);
    QSignalSpy reports(&site.table, &ConnectionTable::deliveryFrameReceived);
    site.link.Cmd_NIC_Connect_Click();

    if (!forwards) {
        if (!serverSays.isEmpty())
            QTRY_VERIFY_WITH_TIMEOUT(site.serverSaid(serverSays), LINK_WAIT);
        if (!terminalSays.isEmpty())
            QTRY_VERIFY_WITH_TIMEOUT(site.terminalSaid(terminalSays), LINK_WAIT);
        // The slot is free again and the terminal starts over, as after a refused connection.
        QTRY_VERIFY_WITH_TIMEOUT(freed.count() >= 1, LINK_WAIT);
        QTRY_VERIFY_WITH_TIMEOUT(site.terminalSaid(RECONNECTING), LINK_WAIT);
        QCOMPARE(announced.count(), 0);
        QCOMPARE(secured.count(), 0);
        QCOMPARE(site.ports.port(0)->writes().size(), 0);
        return;
    }

    QTRY_COMPARE_WITH_TIMEOUT(announced.count(), 1, LINK_WAIT);
    const bool tls = !terminalCert.isEmpty();
    QCOMPARE(site.table.isEncrypted(1), tls);
    QCOMPARE(site.link.isEncrypted(), tls);
    QCOMPARE(site.table.isPlain(1), !tls);
    QCOMPARE(site.link.speaksPlain(), !tls);
    QCOMPARE(secured.count(), tls ? 1 : 0);
    if (tls) {
        QCOMPARE(site.table.certificateName(1), QStringLiteral("terminal-1"));
        QCOMPARE(site.link.serverCertificateName(), QStringLiteral("quillon-server"));
    }
    if (!serverSays.isEmpty())
        QVERIFY2(site.serverSaid(serverSays), qPrintable(site.serverLines.join(u'\n')));
    if (!terminalSays.isEmpty())
        QVERIFY2(site.terminalSaid(terminalSays), qPrintable(site.terminalLines.join(u'\n')));

    // The dead-peer limits hold on the TLS socket's descriptor on both ends.
    for (const qintptr fd : {site.table.Winsock_Svr(1)->socketDescriptor(),
                             site.link.Winsock_Svr().socketDescriptor()}) {
        QVERIFY(fd >= 0);
        QCOMPARE(TcpOption(fd, TCP_USER_TIMEOUT), USER_TIMEOUT_MS);
        QCOMPARE(TcpOption(fd, TCP_KEEPIDLE), KEEPALIVE_IDLE);
    }

    site.rows.Tmr_Com_Round_Timer(); // opens the unit's port
    QVERIFY(site.ports.port(0)->isOpen());
    // A command reaches the unit's port; the unit's answer comes back as a confirmed report.
    QVERIFY(SendFrame(site.table.Winsock_Svr(1), QStringLiteral("FA0101") + SOUND1_FLASH));
    QTRY_COMPARE_WITH_TIMEOUT(site.ports.port(0)->writes().size(), 1, LINK_WAIT);
    QCOMPARE(site.ports.port(0)->writes().at(0), QByteArray::fromHex(SOUND1_FLASH.toLatin1()));
    site.ports.port(0)->receive(ANSWER);
    QTRY_COMPARE_WITH_TIMEOUT(reports.count(), 1, LINK_WAIT);
    // The first command of the connection: its report carries number 0.
    QCOMPARE(reports.at(0).at(2).toByteArray(), QByteArray::fromHex("FA01050000FA01030100"));
}

void tst_LinkTls::stalledHandshakeIsClosedInTheWindow_data()
{
    QTest::addColumn<QByteArray>("opening"); // what the stranger sends before it stalls
    // Five bytes of record header promise 0x0200, that is 512 bytes, and only six follow. The
    // server has to wait for the other 506, and the bytes so far are valid TLS.
    QTest::newRow("half a ClientHello") << QByteArray::fromHex("1603010200010001fc0303");
    // Just the first byte of a handshake record, enough to tell TLS from a plain frame, which
    // begins with FA.
    QTest::newRow("record header only") << QByteArray::fromHex("16");
}

// The peer connects, sends an opening and goes silent. A handshake in progress must not hold a
// slot for longer than the time allowed for an announcement, so the same timeout has to end it.
void tst_LinkTls::stalledHandshakeIsClosedInTheWindow()
{
    QFETCH(QByteArray, opening);
    Site site;
    site.table.setTls(serverTls(QStringLiteral("server"), false), true);
    // Shortened so that the test need not sit through the normal window.
    site.table.setAnnounceTimeout(STALL_TIMEOUT);
    QVERIFY(site.listen());
    QSignalSpy freed(&site.table, &ConnectionTable::slotFreed);
    QTcpSocket stranger;
    stranger.connectToHost(QHostAddress::LocalHost, site.table.listeningPort());
    QVERIFY(stranger.waitForConnected(LINK_WAIT));
    stranger.write(opening);
    // Hands the bytes to the system now, so that the stall begins after them.
    QVERIFY(stranger.flush());
    // Shows that the stranger did get slot 1; ids count from 1 and 0 marks a free slot. Without
    // this step the later 0 could mean that it was never accepted.
    QTRY_COMPARE_WITH_TIMEOUT(site.table.connectionId(1), quint64(1), LINK_WAIT);
    // Closed by the announcement window, not before: nothing about the bytes refuses them.
    QTRY_COMPARE_WITH_TIMEOUT(stranger.state(), QAbstractSocket::UnconnectedState,
                              STALL_TIMEOUT + LINK_WAIT);
    // Exactly once: the timeout and the closing of the socket must not both release the slot.
    QCOMPARE(freed.count(), 1);
    QCOMPARE(site.table.connectionId(1), quint64(0));
    QVERIFY(!site.table.isEncrypted(1));
}

// Two separate legs are tried at once, terminal to relay and relay to server, and each genuine end
// has to break off its own.
void tst_LinkTls::relayOfAnotherAuthorityNeitherReadsNorInjects()
{
    // A rogue PC between them: it answers the terminal with a certificate of its own authority
    // for the server's address, and opens a TLS link of its own to the server to announce.
    Site site;
    site.table.setTls(serverTls(QStringLiteral("server"), false), true);
    site.link.setTls(terminalTls(QStringLiteral("terminal")));
    QVERIFY(site.listen());
    QSignalSpy announced(&site.table, &ConnectionTable::alarmCountAnnounced);

    // The certificate is made for the right address, so the terminal can object to nothing but its
    // issuer.
    const LinkTls rogue = LinkTls::fromFiles({m_certs.cert(QStringLiteral("server-rogue")),
                                              m_certs.key(QStringLiteral("server-rogue")),
                                              m_certs.cert(QStringLiteral("rogue")), QString()});
    QVERIFY2(rogue.isUsable(), qPrintable(rogue.error()));
    QSslConfiguration relayConfig = rogue.configuration();
    relayConfig.setPeerVerifyMode(QSslSocket::VerifyNone); // it takes any terminal
    QSslServer relay;
    relay.setSslConfiguration(relayConfig);
    QVERIFY(relay.listen(QHostAddress::LocalHost));
    // Counts the terminal's attempts, to prove at the end that it really met the relay and did not
    // fail earlier.
    int relayHandshakes = 0;
    connect(&relay, &QSslServer::startedEncryptionHandshake, this, [&] { ++relayHandshakes; });

    QSslSocket upstream;
    upstream.setSslConfiguration(relayConfig);
    const LinkTls rogueClient =
        LinkTls::fromFiles({m_certs.cert(QStringLiteral("terminal-rogue")),
                            m_certs.key(QStringLiteral("terminal-rogue")),
                            m_certs.cert(QStringLiteral("rogue")), QString()});
    // Checking is off on this side too, so the relay accepts the server and the refusal has to
    // come from the server.
    QSslConfiguration upstreamConfig = rogueClient.configuration();
    upstreamConfig.setPeerVerifyMode(QSslSocket::VerifyNone);
    upstream.setSslConfiguration(upstreamConfig);
    // In TLS 1.3 a client may finish its handshake before the server has judged the client
    // certificate, so this announcement can be sent although the link is refused. The server must
    // drop it unread.
    connect(&upstream, &QSslSocket::encrypted, this,
            [&] { upstream.write(QByteArray::fromHex("FA010103")); });
    upstream.connectToHostEncrypted(LOOPBACK, site.table.listeningPort());

    // The terminal is given the relay's port in place of the table's; the address stays the same,
    // as with a relay on the path.
    site.pointTerminalAt(relay.serverPort());
    site.link.Cmd_NIC_Connect_Click();
    const QString refusedByTerminal =
        QStringLiteral("◆服务器IP【127.0.0.1:%1】证书验证失败：").arg(relay.serverPort());
    QTRY_VERIFY_WITH_TIMEOUT(site.terminalSaid(refusedByTerminal), LINK_WAIT);
    QTRY_VERIFY_WITH_TIMEOUT(site.serverSaid(QStringLiteral("证书无效，已拒绝联接：")), LINK_WAIT);
    QTRY_COMPARE_WITH_TIMEOUT(upstream.state(), QAbstractSocket::UnconnectedState, LINK_WAIT);
    // At least one and not exactly one, since the terminal starts over after a refusal and may
    // knock again.
    QVERIFY(relayHandshakes >= 1);
    // The relay got no connection it could read, and the server took no announcement.
    QVERIFY(!relay.hasPendingConnections());
    QCOMPARE(announced.count(), 0);
    QCOMPARE(site.ports.port(0)->writes().size(), 0);
}

void tst_LinkTls::peerWithoutCertificateIsRefused()
{
    // TLS that trusts the server but shows no certificate of its own gets no slot.
    Site site;
    site.table.setTls(serverTls(QStringLiteral("server"), false), false);
    QVERIFY(site.listen());
    QSignalSpy announced(&site.table, &ConnectionTable::alarmCountAnnounced);
    QSignalSpy freed(&site.table, &ConnectionTable::slotFreed);
    QSslSocket anonymous;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    anonymous.setSslConfiguration(config);
    connect(&anonymous, &QSslSocket::encrypted, this,
            [&] { anonymous.write(QByteArray::fromHex("FA010103")); });
    anonymous.connectToHostEncrypted(LOOPBACK, site.table.listeningPort());
    // Its own cause: no certificate was there to be invalid.
    QTRY_VERIFY_WITH_TIMEOUT(
        site.serverSaid(QStringLiteral("◆终端设备[127.0.0.1]未出示证书，已拒绝联接！")), LINK_WAIT);
    QVERIFY(!site.serverSaid(QStringLiteral("证书无效")));
    QTRY_COMPARE_WITH_TIMEOUT(anonymous.state(), QAbstractSocket::UnconnectedState, LINK_WAIT);
    QCOMPARE(freed.count(), 1);
    QCOMPARE(announced.count(), 0);
    QVERIFY(!site.table.isEncrypted(1));
}

void tst_LinkTls::unusableFilesNeverFallBackToPlain()
{
    // A terminal whose key is missing stays off the link instead of speaking plain.
    Site site;
    QVERIFY(site.listen());
    LinkTls::Files files{m_certs.cert(QStringLiteral("terminal")),
                         m_certs.path(QStringLiteral("none.key")),
                         m_certs.cert(QStringLiteral("site")), QString()};
    LinkTls broken = LinkTls::fromFiles(files);
    QVERIFY(broken.isRequested());
    QVERIFY(!broken.isUsable());
    QVERIFY(broken.error().contains(QStringLiteral("none.key")));
    site.link.setTls(std::move(broken));
    site.pointTerminalAt(site.table.listeningPort());
    QSignalSpy accepted(&site.table, &ConnectionTable::slotAccepted);
    site.link.Cmd_NIC_Connect_Click();
    // Its next round's connect step refuses again: by then a connection of the first would
    // have been accepted.
    const QString unusable = QStringLiteral("◆TLS配置无效，不联接服务器：");
    QTRY_VERIFY_WITH_TIMEOUT(site.terminalSaidTimes(unusable) >= 2, LINK_WAIT);
    QCOMPARE(accepted.count(), 0);
    QCOMPARE(site.link.Winsock_Svr().state(), QAbstractSocket::UnconnectedState);

    // A revocation list the site CA did not sign makes the server's TLS unusable, too.
    LinkTls::Files serverFiles{
        m_certs.cert(QStringLiteral("server")), m_certs.key(QStringLiteral("server")),
        m_certs.cert(QStringLiteral("rogue")), m_certs.crl(QStringLiteral("site"))};
    const LinkTls wrongList = LinkTls::fromFiles(serverFiles);
    QVERIFY(!wrongList.isUsable());
    QVERIFY2(wrongList.error().contains(QStringLiteral("not signed by the site CA")),
             qPrintable(wrongList.error()));
}

void tst_LinkTls::siteToolMakesALinkingSite()
{
    // The README's commands, as a technician runs them, give a TLS-only site that links.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const auto tool = [&](const QStringList& arguments) {
        QProcess process;
        process.setWorkingDirectory(dir.path());
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(QUILLON_SITE_CERTS), arguments);
        const bool ok = process.waitForFinished(LINK_WAIT) &&
                        process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
        if (!ok)
            qInfo().noquote() << process.readAll();
        return ok;
    };
    QVERIFY(tool({QStringLiteral("ca")}));
    QVERIFY(!tool({QStringLiteral("ca")})); // never overwrites the site's key
    QVERIFY(tool({QStringLiteral("server"), LOOPBACK}));
    QVERIFY(tool({QStringLiteral("terminal"), QStringLiteral("pc-1")}));
    QVERIFY(!tool({QStringLiteral("terminal"), QStringLiteral("../x")}));
    const QString ca = dir.filePath(QStringLiteral("site-ca.crt"));
    QCOMPARE(QFileInfo(dir.filePath(QStringLiteral("pc-1.key"))).permissions() &
                 (QFileDevice::ReadGroup | QFileDevice::ReadOther),
             QFileDevice::Permissions());

    Site site;
    site.table.setTls(
        LinkTls::fromFiles({dir.filePath(QStringLiteral("server.crt")),
                            dir.filePath(QStringLiteral("server.key")), ca, QString()}),
        true);
    site.link.setTls(LinkTls::fromFiles({dir.filePath(QStringLiteral("pc-1.crt")),
                                         dir.filePath(QStringLiteral("pc-1.key")), ca, QString()}));
    QVERIFY(site.table.tls().isUsable());
    QVERIFY(site.link.tls().isUsable());
    QVERIFY(site.listen());
    site.pointTerminalAt(site.table.listeningPort());
    QSignalSpy announced(&site.table, &ConnectionTable::alarmCountAnnounced);
    site.link.Cmd_NIC_Connect_Click();
    QTRY_COMPARE_WITH_TIMEOUT(announced.count(), 1, LINK_WAIT);
    QCOMPARE(site.table.certificateName(1), QStringLiteral("pc-1"));
    QCOMPARE(site.link.serverCertificateName(), QStringLiteral("quillon-server"));

    // X.509 v3 with the usage of each end.
    const auto usage = [&](const QString& file) {
        const QList<QSslCertificate> certificate = QSslCertificate::fromPath(dir.filePath(file));
        QString found;
        for (const QSslCertificateExtension& extension : certificate.value(0).extensions())
            if (extension.name() == QStringLiteral("extendedKeyUsage"))
                found = extension.value().toStringList().join(QLatin1Char(','));
        return certificate.value(0).version() + QLatin1Char(' ') + found;
    };
    QCOMPARE(usage(QStringLiteral("pc-1.crt")), QStringLiteral("3 TLS Web Client Authentication"));
    QCOMPARE(usage(QStringLiteral("server.crt")),
             QStringLiteral("3 TLS Web Server Authentication"));

    // A terminal showing the server's certificate is refused for its usage.
    Site wrongUsage;
    wrongUsage.table.setTls(
        LinkTls::fromFiles({dir.filePath(QStringLiteral("server.crt")),
                            dir.filePath(QStringLiteral("server.key")), ca, QString()}),
        true);
    wrongUsage.link.setTls(
        LinkTls::fromFiles({dir.filePath(QStringLiteral("server.crt")),
                            dir.filePath(QStringLiteral("server.key")), ca, QString()}));
    QVERIFY(wrongUsage.listen());
    wrongUsage.pointTerminalAt(wrongUsage.table.listeningPort());
    QSignalSpy wrongAnnounced(&wrongUsage.table, &ConnectionTable::alarmCountAnnounced);
    wrongUsage.link.Cmd_NIC_Connect_Click();
    QTRY_VERIFY_WITH_TIMEOUT(wrongUsage.serverSaid(QStringLiteral("证书无效，已拒绝联接：")),
                             LINK_WAIT);
    QCOMPARE(wrongAnnounced.count(), 0);

    // Revoking is one command and the list another: the server that reads it refuses pc-1.
    QVERIFY(tool({QStringLiteral("revoke"), QStringLiteral("pc-1")}));
    QVERIFY(tool({QStringLiteral("crl")}));
    Site revoked;
    revoked.table.setTls(LinkTls::fromFiles({dir.filePath(QStringLiteral("server.crt")),
                                             dir.filePath(QStringLiteral("server.key")), ca,
                                             dir.filePath(QStringLiteral("site-ca.crl"))}),
                         true);
    QVERIFY2(revoked.table.tls().isUsable(), qPrintable(revoked.table.tls().error()));
    revoked.link.setTls(
        LinkTls::fromFiles({dir.filePath(QStringLiteral("pc-1.crt")),
                            dir.filePath(QStringLiteral("pc-1.key")), ca, QString()}));
    QVERIFY(revoked.listen());
    revoked.pointTerminalAt(revoked.table.listeningPort());
    QSignalSpy revokedAnnounced(&revoked.table, &ConnectionTable::alarmCountAnnounced);
    revoked.link.Cmd_NIC_Connect_Click();
    QTRY_VERIFY_WITH_TIMEOUT(
        revoked.serverSaid(QStringLiteral("certificate \"pc-1\" is revoked (serial ")), LINK_WAIT);
    QCOMPARE(revokedAnnounced.count(), 0);

    // Installed for their services: the key for its owner alone.
    const QString target = dir.filePath(QStringLiteral("installed"));
    QProcess install;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUILLON_TLS_DIR"), target);
    environment.insert(QStringLiteral("QUILLON_SERVER_USER"),
                       qEnvironmentVariable("USER", QStringLiteral("root")));
    install.setProcessEnvironment(environment);
    install.setWorkingDirectory(dir.path());
    install.start(QStringLiteral(QUILLON_SITE_CERTS),
                  {QStringLiteral("install"), QStringLiteral("server")});
    QVERIFY(install.waitForFinished(LINK_WAIT));
    QCOMPARE(install.exitCode(), 0);
    QCOMPARE(QFileInfo(target + QStringLiteral("/server.key")).permissions() &
                 (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                  QFileDevice::WriteOther),
             QFileDevice::Permissions());
    QVERIFY(QFileInfo::exists(target + QStringLiteral("/site-ca.crl")));
}

void tst_LinkTls::certificateNamesTheTerminal_data()
{
    QTest::addColumn<QString>("terminalCert");
    QTest::addColumn<QString>("sent"); // the terminal's own name in its names frame
    QTest::addColumn<QString>("name"); // what the server knows it by
    QTest::addColumn<QString>("unit1");
    QTest::addColumn<QString>("serverSays");
    QTest::newRow("its common name")
        << QStringLiteral("terminal") << QStringLiteral("terminal-1")
        << QStringLiteral("terminal-1") << QStringLiteral("东门") << QString();
    QTest::newRow("no name of its own: the certificate's")
        << QStringLiteral("terminal") << QString() << QStringLiteral("terminal-1")
        << QStringLiteral("东门") << QString();
    QTest::newRow("its first DNS name")
        << QStringLiteral("terminal-dns") << QStringLiteral("east.site")
        << QStringLiteral("east.site") << QStringLiteral("东门") << QString();
    // Nobody poses as another: the frame is refused whole, its unit names with it.
    QTest::newRow("another terminal's name")
        << QStringLiteral("terminal") << QStringLiteral("terminal-4")
        << QStringLiteral("terminal-1") << QString()
        << QStringLiteral("◆终端设备[127.0.0.1]自称【terminal-4】与证书【terminal-1】不符，已拒绝其"
                          "名称");
    QTest::newRow("a later DNS name is not the certificate's name")
        << QStringLiteral("terminal-dns") << QStringLiteral("west.site")
        << QStringLiteral("terminal-4") << QString()
        << QStringLiteral("◆终端设备[127.0.0.1]自称【west.site】与证书【terminal-4】不符，已拒绝其"
                          "名称");
}

void tst_LinkTls::certificateNamesTheTerminal()
{
    QFETCH(QString, terminalCert);
    QFETCH(QString, sent);
    QFETCH(QString, name);
    QFETCH(QString, unit1);
    QFETCH(QString, serverSays);
    Site site;
    site.table.setTls(serverTls(QStringLiteral("server"), false), true);
    site.link.setTls(terminalTls(terminalCert, QStringLiteral("site")));
    NameFrame::Names names;
    names.terminal = sent;
    names.units[0] = QStringLiteral("东门");
    site.link.setNames(names);
    QVERIFY(site.listen());
    site.pointTerminalAt(site.table.listeningPort());
    QSignalSpy identified(&site.table, &ConnectionTable::terminalIdentified);
    site.link.Cmd_NIC_Connect_Click();
    QTRY_COMPARE_WITH_TIMEOUT(identified.count(), 1, LINK_WAIT);
    QVERIFY(site.table.isEncrypted(1));
    QCOMPARE(site.table.terminalName(1), name);
    QVERIFY(site.table.isNamed(1));
    QCOMPARE(site.table.unitName(1, 1), unit1);
    if (!serverSays.isEmpty())
        QVERIFY2(site.serverLines.contains(serverSays), qPrintable(site.serverLines.join(u'\n')));
    else
        QVERIFY2(!site.serverSaid(QStringLiteral("自称")),
                 qPrintable(site.serverLines.join(u'\n')));
}

// Rows for what an operator may write in the section: nothing, relative paths with Chinese file
// names, odd case and blanks, an absolute path, and the same key under another section.
void tst_LinkTls::securitySectionOfSaveIni_data()
{
    QTest::addColumn<QString>("section");  // appended to the program's Save.ini, CR LF lines
    QTest::addColumn<QString>("certFile"); // expected, relative to the file's directory
    QTest::addColumn<QString>("caFile");

    QTest::newRow("no section: plain as before") << QString() << QString() << QString();
    QTest::newRow("relative paths")
        << QStringLiteral("[Security]\r\nCAFile=tls/site.crt\r\nCertFile=tls/终端.crt\r\n"
                          "KeyFile=tls/终端.key\r\n")
        << QStringLiteral("tls/终端.crt") << QStringLiteral("tls/site.crt");
    QTest::newRow("other case, blanks, absolute path")
        << QStringLiteral("[security]\r\n  cafile = /etc/quillon/site.crt \r\nCertFile=t.crt\r\n")
        << QStringLiteral("t.crt") << QStringLiteral("/etc/quillon/site.crt");
    QTest::newRow("keys of another section do not count")
        << QStringLiteral("[Other]\r\nCertFile=x.crt\r\n") << QString() << QString();
}

// Appends the row's section to a copy of the default settings file, reads it through
// TerminalConfig, then changes an unrelated setting and checks that the section came through
// unharmed.
void tst_LinkTls::securitySectionOfSaveIni()
{
    QFETCH(QString, section);
    QFETCH(QString, certFile);
    QFETCH(QString, caFile);
    ScriptedMessageBoxes boxes;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile original(QStringLiteral(QUILLON_DEFAULT_INI));
    QVERIFY(original.open(QIODevice::ReadOnly));
    QByteArray bytes = original.readAll();
    // The section is encoded as GBK before it is added; with UTF-8 bytes the Chinese file names
    // would come out garbled.
    QStringEncoder gbk("GBK");
    bytes += QByteArray(gbk(section));
    const QString path = dir.filePath(QStringLiteral("Save.ini"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();

    const Pub_Ini ini(dir.path());
    const TerminalConfig config = TerminalConfig::read(ini, path);
    // Gives the expected full path. A relative name is placed in the settings file's directory, so
    // t.crt in /tmp/x becomes /tmp/x/t.crt, and an absolute one is kept. An empty name has to stay
    // empty, as it would otherwise turn into the directory itself.
    const auto beside = [&](const QString& name) {
        return name.isEmpty() ? name : QDir::cleanPath(QDir(dir.path()).absoluteFilePath(name));
    };
    QCOMPARE(config.security.certFile, beside(certFile));
    QCOMPARE(config.security.caFile, beside(caFile));
    // Naming a certificate is enough to ask for TLS. The row with odd case has no key file and
    // still counts as requested, so it cannot end up plain.
    QCOMPARE(LinkTls::fromFiles(config.security).isRequested(), !certFile.isEmpty());
    // Reading the section, or finding none, must not bring up a message box.
    QCOMPARE(boxes.boxes().size(), 0);

    // A save of the operator's settings leaves the section, its bytes and line ends as they were.
    QVERIFY(ini.Ini_Write(path, QStringLiteral("System"), QStringLiteral("Server_IP"),
                          QStringLiteral("10.0.0.9")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    // Encoded afresh to compare bytes and not decoded text. For the row without a section this
    // holds trivially, and the count of line ends is the real check there.
    QVERIFY(saved.contains(QByteArray(QStringEncoder("GBK")(section))));
    // An equal count shows that the write replaced the line of the setting without adding or
    // dropping one, and that no line end became a bare LF.
    QCOMPARE(saved.count("\r\n"), bytes.count("\r\n"));
}

void tst_LinkTls::terminalRefusesARevokedServer()
{
    Site site;
    site.table.setTls(serverTls(QStringLiteral("server-revoked"), false), true);
    LinkTls terminal = LinkTls::fromFiles(
        {m_certs.cert(QStringLiteral("terminal")), m_certs.key(QStringLiteral("terminal")),
         m_certs.cert(QStringLiteral("site")), m_certs.crl(QStringLiteral("site"))});
    QVERIFY2(terminal.isUsable(), qPrintable(terminal.error()));
    site.link.setTls(std::move(terminal));
    QVERIFY(site.listen());
    site.pointTerminalAt(site.table.listeningPort());
    QSignalSpy announced(&site.table, &ConnectionTable::alarmCountAnnounced);
    site.link.Cmd_NIC_Connect_Click();
    const QString refused = QStringLiteral("◆服务器IP【127.0.0.1:%1】证书验证失败：certificate "
                                           "\"quillon-server\" is revoked (serial ")
                                .arg(site.table.listeningPort());
    QTRY_VERIFY_WITH_TIMEOUT(site.terminalSaid(refused), LINK_WAIT);
    QTRY_VERIFY_WITH_TIMEOUT(site.terminalSaid(RECONNECTING), LINK_WAIT);
    // It never announced to the revoked server, and tries again as after any refusal: refused
    // a second time, after the step an announcement would have taken.
    QTRY_VERIFY_WITH_TIMEOUT(site.terminalSaidTimes(refused) >= 2, LINK_WAIT);
    QCOMPARE(announced.count(), 0);
    QVERIFY(!site.link.isEncrypted() ||
            site.link.Winsock_Svr().state() != QAbstractSocket::ConnectedState);
}

void tst_LinkTls::staleListIsWarnedOfOnBothEnds()
{
    // A list whose next update is one second away, then past.
    const QString stale = m_certs.path(QStringLiteral("stale.crl"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("ca"), QStringLiteral("-config"),
                   m_certs.path(QStringLiteral("site.cnf")), QStringLiteral("-gencrl"),
                   QStringLiteral("-crlsec"), QStringLiteral("1"), QStringLiteral("-out"), stale});
    QVERIFY(openssl.waitForFinished(LINK_WAIT) && openssl.exitCode() == 0);
    // The list's next update passes: the clock itself, with no event to wait for.
    QTest::qWait(LIST_OUT_OF_DATE);
    const LinkTls::Files terminalFiles{m_certs.cert(QStringLiteral("terminal")),
                                       m_certs.key(QStringLiteral("terminal")),
                                       m_certs.cert(QStringLiteral("site")), stale};
    LinkTls fresh = serverTls(QStringLiteral("server"), true);
    QVERIFY(fresh.isUsable());
    QCOMPARE(fresh.staleListWarning(), QString());

    Site site;
    LogCapture serverLog("quillon.server.link");
    LogCapture terminalLog("quillon.terminal.link");
    LinkTls server = LinkTls::fromFiles({m_certs.cert(QStringLiteral("server")),
                                         m_certs.key(QStringLiteral("server")),
                                         m_certs.cert(QStringLiteral("site")), stale});
    QVERIFY2(server.isUsable(), qPrintable(server.error())); // still used, with a word
    site.table.setTls(std::move(server), true);
    site.link.setTls(LinkTls::fromFiles(terminalFiles));
    for (const QStringList& warnings : {serverLog.at(QtWarningMsg), terminalLog.at(QtWarningMsg)}) {
        const QStringList said = warnings.filter(
            QStringLiteral("the revocation list %1 was due to be replaced at ").arg(stale));
        QCOMPARE(said.size(), 1);
    }
}

namespace {
enum Attack
{
    STALLED,                // a few bytes of a handshake, then nothing
    RECONNECTING_STRANGERS, // silent, and back the moment they are closed
    HANDSHAKES,             // whole handshakes without a certificate from a process of their own
    PLAIN_INTRUDERS,        // plain peers that announce, and come back when closed
};

// The ClientHello a terminal of the site opens with, as bytes a stranger can send again.
QByteArray CapturedClientHello(const LinkTls& tls)
{
    QTcpServer catcher;
    if (!catcher.listen(QHostAddress::LocalHost))
        return {};
    QSslSocket client;
    tls.apply(client);
    client.connectToHostEncrypted(LOOPBACK, catcher.serverPort(), LOOPBACK);
    if (!catcher.waitForNewConnection(LINK_WAIT))
        return {};
    QTcpSocket* caught = catcher.nextPendingConnection();
    QByteArray hello;
    const bool whole = QTest::qWaitFor(
        [&] {
            hello += caught->readAll();
            return hello.size() >= 5 &&
                   hello.size() >= 5 + ((quint8(hello[3]) << 8) | quint8(hello[4]));
        },
        LINK_WAIT);
    client.abort();
    return whole ? hello : QByteArray();
}

// What a flood process said at its end: "started S completed C failed F abandoned A
// elapsed MS most-in-flight M".
struct FloodReport
{
    bool read = false;
    qint64 started = 0;
    qint64 completed = 0;
    qint64 failed = 0;
    qint64 abandoned = 0; // given up while the server was busy
    qint64 elapsed = 0;   // milliseconds
    qint64 mostInFlight = 0;
};

FloodReport EndFlood(QProcess& flood)
{
    FloodReport report;
    flood.closeWriteChannel(); // its end
    if (!flood.waitForFinished(LINK_WAIT) || flood.exitStatus() != QProcess::NormalExit ||
        flood.exitCode() != 0)
        return report;
    const QList<QByteArray> said = flood.readAllStandardOutput().simplified().split(' ');
    if (said.size() != 12 || said.at(0) != "started" || said.at(10) != "most-in-flight")
        return report;
    report.started = said.at(1).toLongLong();
    report.completed = said.at(3).toLongLong();
    report.failed = said.at(5).toLongLong();
    report.abandoned = said.at(7).toLongLong();
    report.elapsed = said.at(9).toLongLong();
    report.mostInFlight = said.at(11).toLongLong();
    report.read = true;
    return report;
}

qint64 ResidentKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}
} // namespace

void tst_LinkTls::terminalGetsInDuringAStorm_data()
{
    QTest::addColumn<int>("attack");
    QTest::addColumn<int>("strangers"); // for the flood: new handshakes a second
    QTest::addColumn<bool>("tlsOnly");
    QTest::newRow("500 stalled handshakes") << int(STALLED) << 500 << true;
    QTest::newRow("200 strangers reconnecting") << int(RECONNECTING_STRANGERS) << 200 << true;
    QTest::newRow("1000 handshakes a second") << int(HANDSHAKES) << 1000 << true;
    QTest::newRow("mixed mode, plain intruders announce") << int(PLAIN_INTRUDERS) << 20 << false;
}

void tst_LinkTls::terminalGetsInDuringAStorm()
{
    QFETCH(int, attack);
    QFETCH(int, strangers);
    QFETCH(bool, tlsOnly);
    constexpr int STORM_BEFORE_TERMINAL = 1500; // milliseconds of storm before it switches on
    constexpr int KEPT_UNDER_STORM = 2000;      // milliseconds the terminal must keep its slot
    // The flood's own bound, far beyond a run's storm even on two busy sanitizer cores.
    constexpr int FLOOD_MOST = 2 * LINK_WAIT; // milliseconds
    // A client's handshake costs about as much as the server's: two processes offer the rate
    // that one alone cannot.
    constexpr int FLOOD_PROCESSES = 2;
    constexpr int STRANGER_ADDRESSES = 4; // 127.0.0.2 to 127.0.0.5; the terminal is 127.0.0.1
    Site site;
    site.table.setTls(serverTls(QStringLiteral("server"), false), tlsOnly);
    LinkTls terminal = terminalTls(QStringLiteral("terminal"));
    const QByteArray hello = CapturedClientHello(terminal);
    QVERIFY(hello.size() > 100);
    site.link.setTls(std::move(terminal));
    QVERIFY(site.listen());
    const quint16 port = site.table.listeningPort();
    site.pointTerminalAt(port);
    const qint64 rssBefore = ResidentKilobytes();

    QSignalSpy summaries(&site.table.stormSummary(), &StormSummary::summarised);
    int requests = 0; // connections the server took from its listener
    connect(&site.table.listener(), &ListenSocket::connectionRequest, this, [&] { ++requests; });
    std::vector<std::unique_ptr<QTcpSocket>> attackers;
    int attempts = 0;
    bool storming = true;
    const auto open = [&](QTcpSocket* s, int k) {
        s->abort();
        s->bind(QHostAddress(QStringLiteral("127.0.0.%1").arg(2 + k % STRANGER_ADDRESSES)));
        s->connectToHost(LOOPBACK, port);
        ++attempts;
    };
    for (int k = 0; attack != HANDSHAKES && k < strangers; ++k) {
        attackers.push_back(std::make_unique<QTcpSocket>());
        QTcpSocket* s = attackers.back().get();
        connect(s, &QTcpSocket::connected, this, [&, s, k] {
            if (attack == STALLED)
                s->write(k % 2 ? hello : QByteArray::fromHex("160301"));
            else if (attack == PLAIN_INTRUDERS)
                s->write(QByteArray::fromHex("FA010101"));
        });
        if (attack == RECONNECTING_STRANGERS || attack == PLAIN_INTRUDERS)
            connect(s, &QTcpSocket::disconnected, this, [&, s, k] {
                QTimer::singleShot(0, s, [&, s, k] {
                    if (storming)
                        open(s, k);
                });
            });
        open(s, k);
    }
    // The flood runs in processes of its own: the server's event thread spends its time on the
    // strangers' handshakes alone, not on making them too.
    std::vector<std::unique_ptr<QProcess>> floods;
    for (int f = 0; attack == HANDSHAKES && f < FLOOD_PROCESSES; ++f) {
        floods.push_back(std::make_unique<QProcess>());
        QProcess& flood = *floods.back();
        flood.start(QStringLiteral(QUILLON_HANDSHAKE_FLOOD),
                    {QStringLiteral("--port"), QString::number(port), QStringLiteral("--rate"),
                     QString::number(strangers / FLOOD_PROCESSES), QStringLiteral("--duration"),
                     QString::number(FLOOD_MOST), QStringLiteral("--addresses"),
                     QString::number(STRANGER_ADDRESSES)});
        QVERIFY2(flood.waitForStarted(LINK_WAIT), qPrintable(flood.errorString()));
    }
    for (const auto& flood : floods) {
        QTRY_VERIFY_WITH_TIMEOUT(flood->canReadLine(), LINK_WAIT);
        QCOMPARE(flood->readLine(), QByteArray("flooding\n"));
    }
    int mostPending = 0;
    QTimer sample;
    connect(&sample, &QTimer::timeout, this,
            [&] { mostPending = qMax(mostPending, site.table.pendingCount()); });
    sample.start(20);
    QTest::qWait(STORM_BEFORE_TERMINAL);

    // The real terminal switches on: ping after 1 s, connect after 2 s, verified, its slot.
    QElapsedTimer clock;
    clock.start();
    qint64 connectingAt = -1;
    qint64 connectedAt = -1;
    // The link makes a socket of the kind it needs when it connects: watched, not wired.
    QTimer watch;
    watch.setTimerType(Qt::PreciseTimer);
    connect(&watch, &QTimer::timeout, this, [&] {
        const QAbstractSocket::SocketState state = site.link.Winsock_Svr().state();
        if (state == QAbstractSocket::ConnectingState && connectingAt < 0)
            connectingAt = clock.elapsed();
        if (state == QAbstractSocket::ConnectedState && connectedAt < 0)
            connectedAt = clock.elapsed();
    });
    watch.start(1);
    int slot = 0;
    connect(&site.table, &ConnectionTable::slotSecured, this, [&](int s, const QString& name) {
        if (name == QStringLiteral("terminal-1"))
            slot = s;
    });
    site.link.Cmd_NIC_Connect_Click();
    const bool in = QTest::qWaitFor([&] { return slot != 0; }, LINK_WAIT);
    const qint64 inAt = clock.elapsed();
    watch.stop();
    QVERIFY2(in, "the terminal was kept out");
    QVERIFY(connectedAt >= 0);
    const quint64 connection = site.table.connectionId(slot);
    QTRY_VERIFY_WITH_TIMEOUT(site.table.connectionId(slot) == connection &&
                                 site.serverSaid(QStringLiteral("→收到【FA010101】")),
                             LINK_WAIT);

    // Its commands get through while the storm goes on.
    site.rows.Tmr_Com_Round_Timer();
    QVERIFY(site.ports.port(0)->isOpen());
    QElapsedTimer command;
    command.start();
    QVERIFY(SendFrame(site.table.Winsock_Svr(slot), QStringLiteral("FA0101") + SOUND1_FLASH));
    QTRY_COMPARE_WITH_TIMEOUT(site.ports.port(0)->writes().size(), 1, LINK_WAIT);
    const qint64 commandMs = command.elapsed();

    // And it keeps its slot for another while of storm, which has no end to wait for.
    QTest::qWait(KEPT_UNDER_STORM);
    QCOMPARE(site.table.connectionId(slot), connection);
    const qint64 rssAfter = ResidentKilobytes();
    if (attack == HANDSHAKES) {
        FloodReport all;
        for (const auto& flood : floods) {
            const FloodReport one = EndFlood(*flood);
            QVERIFY2(one.read, flood->readAllStandardError().constData());
            all.started += one.started;
            all.completed += one.completed;
            all.failed += one.failed;
            all.abandoned += one.abandoned;
            all.elapsed = qMax(all.elapsed, one.elapsed);
            all.mostInFlight += one.mostInFlight;
        }
        attempts = int(all.started);
        const qint64 seconds = qMax(all.elapsed, qint64(1));
        qInfo("flood: %lld handshakes started in %lld ms by %d processes (%lld a second), "
              "%lld completed, %lld failed, %lld given up, at most %lld under way; the server "
              "took %d connections (%lld a second)",
              all.started, all.elapsed, FLOOD_PROCESSES, all.started * 1000 / seconds,
              all.completed, all.failed, all.abandoned, all.mostInFlight, requests,
              qint64(requests) * 1000 / seconds);
        // The strangers' handshakes were real work for the server all through the terminal's
        // way in, which the flood's own time bound did not cut short.
        QVERIFY(all.completed > 0);
        QVERIFY(all.elapsed < FLOOD_MOST);
    }
    qInfo("connecting %lld ms, connected %lld ms and verified in its slot %lld ms after switching "
          "on (the sequence connects after 2000 ms): slot %lld ms after its connection; command "
          "to the unit's port %lld ms; %d connection attempts by strangers; at most %d waiting; "
          "%lld kB resident before, %lld kB after; %lld storm summary lines",
          connectingAt, connectedAt, inAt, inAt - connectedAt, commandMs, attempts, mostPending,
          rssBefore, rssAfter, qint64(summaries.count()));
    storming = false;
    for (const auto& s : attackers) {
        disconnect(s.get(), nullptr, this, nullptr);
        s->abort();
    }

    // The slot within the handshake deadline of its connection (generous for two busy cores),
    // a bounded waiting set, and the storm told in a line rather than a line per stranger.
    QVERIFY2(inAt - connectedAt <= ConnectionTable::HANDSHAKE_DEADLINE_MS,
             qPrintable(QString::number(inAt - connectedAt)));
    QVERIFY(mostPending <= ConnectionTable::PENDING_MAX);
    QVERIFY(mostPending <= STRANGER_ADDRESSES * ConnectionTable::PENDING_PER_ADDRESS + 1);
    QVERIFY(summaries.count() <= 1);
    // No stranger got beyond the grid: the terminal is the one connection trusted in TLS-only.
    if (tlsOnly) {
        for (int i = 1; i <= ConnectionTable::Svr_Num; ++i)
            if (i != slot)
                QVERIFY(!site.table.isEncrypted(i));
    }
}

// Both ends run in this one thread, so the waits in the tests have to keep the event loop turning
// for either to make progress.
QTEST_GUILESS_MAIN(tst_LinkTls)
#include "tst_linktls.moc"
