#include "configchecktexts.h"
#include "linkprotocol.h"
#include "linktlstexts.h"
#include "messageboxes.h"
#include "sharedtexts.h"

#include <QTest>

// Each line both programs' shared texts give (the link, TLS, --check-config, the common
// refusals), as produced, against the text written out.
class tst_SharedTexts : public QObject
{
    Q_OBJECT
private slots:
    void sharedLines_data();
    void sharedLines();
    void linkTlsLines_data();
    void linkTlsLines();
    void linkTlsDetails_data();
    void linkTlsDetails();
    void configCheckLines_data();
    void configCheckLines();

private:
    static void columns()
    {
        QTest::addColumn<QString>("produced");
        QTest::addColumn<QString>("expected");
    }
    static void row(const char* name, const QString& produced, const QString& expected)
    {
        QTest::newRow(name) << produced << expected;
    }
    static void compare()
    {
        QFETCH(QString, produced);
        QFETCH(QString, expected);
        QCOMPARE(produced, expected);
    }
};

void tst_SharedTexts::sharedLines_data()
{
    columns();
    row("sent", SentFrameLine(QStringLiteral("FA010101")), QStringLiteral("←发送【FA010101】指令"));
    row("received command", ReceivedCommandLine(QStringLiteral("FA02010110001A000101CE18")),
        QStringLiteral("→收到【FA02010110001A000101CE18】报警器指令信息"));
    row("received count", ReceivedCountLine(QStringLiteral("FA010104")),
        QStringLiteral("→收到【FA010104】报警器个数信息"));
    const QString p = QStringLiteral("/etc/quillon/server.conf");
    row("config not found", SharedTexts::ConfigNotFoundMessage(p),
        QStringLiteral("configuration file /etc/quillon/server.conf not found"));
    row("config unreadable",
        SharedTexts::ConfigUnreadableMessage(p, QStringLiteral("Permission denied")),
        QStringLiteral(
            "configuration file /etc/quillon/server.conf cannot be read: Permission denied"));
    row("no lock place",
        SharedTexts::NoLockPlaceMessage(QStringLiteral("/opt/q"), QStringLiteral("/run/quillon")),
        QStringLiteral("no place for the single-copy lock: neither /opt/q nor /run/quillon is "
                       "writable (the package makes /run/quillon for the group quillon)"));
    row("too big", SharedTexts::FileTooBigDetail(65536),
        QStringLiteral("it is larger than 65536 bytes"));
    row("open secret",
        SharedTexts::OpenSecretDetail(QStringLiteral("/etc/q/k.pem"), QStringLiteral("0644")),
        QStringLiteral("/etc/q/k.pem is readable by its group or others (mode 0644): only the "
                       "service that uses it should read it (chmod 0600 or 0640 to its "
                       "service's own group)"));
    row("window module",
        SharedTexts::WindowModuleMessage(QStringLiteral("/usr/lib/q/w.so"), QStringLiteral("gone")),
        QStringLiteral("cannot load the window from /usr/lib/q/w.so: gone (the headless modes "
                       "run without it)"));
    row("unexpected argument", SharedTexts::UnexpectedArgumentMessage(QStringLiteral("x")),
        QStringLiteral("unexpected argument 'x'"));
    row("stderr dropped", SharedTexts::StandardErrorDroppedNote(4096),
        QStringLiteral("4096 bytes of the log were not written to standard error: its reader did "
                       "not keep up\n"));
    row("signal", SharedTexts::SignalDetail(15), QStringLiteral("signal 15 received, closing"));
    row("long turn", SharedTexts::LongTurnDetail(250),
        QStringLiteral("event loop: 250 ms late, the longest so far"));
    row("notification failed", SharedTexts::NotificationFailedDetail(QStringLiteral("no daemon")),
        QStringLiteral("desktop notification failed: no daemon"));
    row("list name", SharedTexts::ListName(QStringLiteral("网卡信息"), QStringLiteral("eth1")),
        QStringLiteral("网卡信息：eth1"));
    row("adapter selected", SharedTexts::AdapterSelectedLine(QStringLiteral("eth-test")),
        QStringLiteral("◆网卡选择eth-test"));
    row("version tip", SharedTexts::VersionTip(QStringLiteral("报警终端"), 2, 10, 3),
        QStringLiteral("报警终端(版本 2.10.3)"));
    row("version tip, title with %1", SharedTexts::VersionTip(QStringLiteral("%1"), 2, 10, 3),
        QStringLiteral("%1(版本 2.10.3)"));
    row("box",
        SharedTexts::BoxDetail(QStringLiteral("出错信息"),
                               QStringLiteral("  无串口联接参数，请检查串口设定参数   ")),
        QStringLiteral("出错信息   无串口联接参数，请检查串口设定参数   "));
    using Answer = MessageBoxes::Answer;
    row("box abort",
        SharedTexts::BoxAnsweredDetail(QStringLiteral("系统出错！"), QStringLiteral("x"),
                                       Answer::Abort),
        QStringLiteral("系统出错！ x (answered Abort)"));
    row("box no",
        SharedTexts::BoxAnsweredDetail(QStringLiteral("系统提示"),
                                       QStringLiteral("是否关闭本系统？"), Answer::No),
        QStringLiteral("系统提示 是否关闭本系统？ (answered No)"));
    row("box ok",
        SharedTexts::BoxAnsweredDetail(QStringLiteral("错误信息"), QStringLiteral("%1 %2"),
                                       Answer::Ok),
        QStringLiteral("错误信息 %1 %2 (answered OK)"));
    row("sent, frame with %1", SentFrameLine(QStringLiteral("%1")),
        QStringLiteral("←发送【%1】指令"));
    row("unreadable, path with %1",
        SharedTexts::ConfigUnreadableMessage(QStringLiteral("/q/%2.conf"), QStringLiteral("%1")),
        QStringLiteral("configuration file /q/%2.conf cannot be read: %1"));
}

void tst_SharedTexts::sharedLines()
{
    compare();
}

void tst_SharedTexts::linkTlsLines_data()
{
    columns();
    using namespace LinkTlsTexts;
    const QString a = QStringLiteral("127.0.0.5");
    row("terminal secured", TerminalSecuredLine(a, QStringLiteral("term-5")),
        QStringLiteral("◆终端设备[127.0.0.5]已通过TLS加密联接，证书【term-5】"));
    row("plain refused", PlainRefusedLine(a),
        QStringLiteral("◆终端设备[127.0.0.5]未加密，已拒绝联接！"));
    row("tls unconfigured", TlsUnconfiguredLine(a),
        QStringLiteral("◆终端设备[127.0.0.5]请求TLS加密，服务器未配置证书，已拒绝联接！"));
    row("terminal refused", TerminalRefusedLine(a, QStringLiteral("expired")),
        QStringLiteral("◆终端设备[127.0.0.5]证书无效，已拒绝联接：expired"));
    row("handshake failed", HandshakeFailedLine(a, QStringLiteral("no shared cipher")),
        QStringLiteral("◆终端设备[127.0.0.5]TLS握手失败，已拒绝联接：no shared cipher"));
    row("no certificate", NoCertificateLine(a),
        QStringLiteral("◆终端设备[127.0.0.5]未出示证书，已拒绝联接！"));
    const QString s = QStringLiteral("127.0.0.1:57013");
    row("server secured", ServerSecuredLine(s, QStringLiteral("server")),
        QStringLiteral("◆服务器IP【127.0.0.1:57013】已通过TLS加密联接，证书【server】"));
    row("server refused", ServerRefusedLine(s, QStringLiteral("revoked")),
        QStringLiteral("◆服务器IP【127.0.0.1:57013】证书验证失败：revoked"));
    row("server secured, name with %1", ServerSecuredLine(s, QStringLiteral("srv %1")),
        QStringLiteral("◆服务器IP【127.0.0.1:57013】已通过TLS加密联接，证书【srv %1】"));
    row("tls unusable", TlsUnusableLine(FILES_MISSING),
        QStringLiteral("◆TLS配置无效，不联接服务器：TLS needs a certificate, its key and the site "
                       "CA file"));
}

void tst_SharedTexts::linkTlsLines()
{
    compare();
}

void tst_SharedTexts::linkTlsDetails_data()
{
    columns();
    using namespace LinkTlsTexts;
    const QString e = QStringLiteral("local 127.0.0.1:40000, peer 127.0.0.1:57013");
    row("own certificate", OwnCertificateDetail(QStringLiteral("term-1")),
        QStringLiteral("TLS to the server with certificate term-1"));
    row("unusable", UnusableDetail(QStringLiteral("this system's Qt has no TLS backend")),
        QStringLiteral("TLS unusable: this system's Qt has no TLS backend"));
    row("server certificate refused", ServerCertificateRefusedDetail(e, QStringLiteral("revoked")),
        QStringLiteral("server certificate refused, local 127.0.0.1:40000, peer "
                       "127.0.0.1:57013: revoked"));
    row("server session 1.3",
        ServerSessionDetail(true, QStringLiteral("TLS_AES_256_GCM_SHA384"), QStringLiteral("srv"),
                            QStringLiteral("Site CA"), e),
        QStringLiteral("TLS 1.3, TLS_AES_256_GCM_SHA384, server certificate \"srv\" issued by "
                       "\"Site CA\", local 127.0.0.1:40000, peer 127.0.0.1:57013"));
    row("server session 1.2",
        ServerSessionDetail(false, QStringLiteral("ECDHE-RSA-AES128-GCM-SHA256"),
                            QStringLiteral("srv"), QStringLiteral("Site CA"), e),
        QStringLiteral("TLS 1.2, ECDHE-RSA-AES128-GCM-SHA256, server certificate \"srv\" issued "
                       "by \"Site CA\", local 127.0.0.1:40000, peer 127.0.0.1:57013"));
    row("listener, tls only", ListenerCertificateDetail(QStringLiteral("srv"), true),
        QStringLiteral("TLS with certificate srv for every terminal (TLS only)"));
    row("listener, beside plain", ListenerCertificateDetail(QStringLiteral("srv"), false),
        QStringLiteral("TLS with certificate srv beside plain terminals"));
    row("terminal session",
        TerminalSessionDetail(3, true, QStringLiteral("TLS_AES_128_GCM_SHA256"),
                              QStringLiteral("term-3"), QStringLiteral("Site CA")),
        QStringLiteral("slot 3: TLS 1.3, TLS_AES_128_GCM_SHA256, certificate \"term-3\" issued by "
                       "\"Site CA\""));
    row("handshake failed",
        HandshakeFailedDetail(3, QStringLiteral("127.0.0.5"), QStringLiteral("no shared cipher")),
        QStringLiteral("slot 3: TLS handshake with 127.0.0.5 failed: no shared cipher"));
    row("certificate refused",
        CertificateRefusedDetail(3, QStringLiteral("127.0.0.5"), QStringLiteral("expired")),
        QStringLiteral("slot 3: terminal certificate refused, 127.0.0.5: expired"));
    row("refused, scoped address",
        RefusedDetail(3, QStringLiteral("fe80::5%2"), 40001, PLAIN_REFUSED_DETAIL),
        QStringLiteral("slot 3: fe80::5%2:40001 refused: plain connection refused, TLS only"));
    row("certificate error",
        CertificateErrorDetail(QStringLiteral("The certificate has expired"),
                               QStringLiteral("term-%1")),
        QStringLiteral("The certificate has expired (\"term-%1\")"));
    row("errors", ErrorsDetail({QStringLiteral("a (\"x\")"), QStringLiteral("b")}),
        QStringLiteral("a (\"x\"); b"));
    row("refused", RefusedDetail(3, QStringLiteral("127.0.0.5"), 40001, PLAIN_REFUSED_DETAIL),
        QStringLiteral("slot 3: 127.0.0.5:40001 refused: plain connection refused, TLS only"));
    row("cannot read key",
        CannotReadFileDetail(TlsFile::Key, QStringLiteral("/etc/q/k.pem"), QStringLiteral("gone")),
        QStringLiteral("cannot read the key /etc/q/k.pem: gone"));
    row("cannot read certificate",
        CannotReadFileDetail(TlsFile::Certificate, QStringLiteral("/etc/q/%1.pem"),
                             QStringLiteral("gone")),
        QStringLiteral("cannot read the certificate /etc/q/%1.pem: gone"));
    row("cannot read site ca",
        CannotReadFileDetail(TlsFile::SiteCa, QStringLiteral("/etc/q/ca.pem"),
                             QStringLiteral("gone")),
        QStringLiteral("cannot read the site CA /etc/q/ca.pem: gone"));
    row("no certificate", NoCertificateDetail(QStringLiteral("/etc/q/c.pem")),
        QStringLiteral("no PEM certificate in /etc/q/c.pem"));
    row("no key", NoKeyDetail(QStringLiteral("/etc/q/k.pem")),
        QStringLiteral("no unencrypted PEM key (EC or RSA) in /etc/q/k.pem"));
    row("no ca", NoCaCertificateDetail(QStringLiteral("/etc/q/ca.pem")),
        QStringLiteral("no PEM certificate in the site CA file /etc/q/ca.pem"));
    row("cannot read list",
        CannotReadListDetail(QStringLiteral("/etc/q/crl.pem"), QStringLiteral("gone")),
        QStringLiteral("cannot read /etc/q/crl.pem: gone"));
    row("no crypto library",
        NoCryptoLibraryDetail(QStringLiteral("/etc/q/crl.pem"), QStringLiteral("libcrypto.so.3")),
        QStringLiteral("/etc/q/crl.pem cannot be checked: libcrypto.so.3 cannot be opened"));
    row("no list", NoListDetail(QStringLiteral("/etc/q/crl.pem")),
        QStringLiteral("/etc/q/crl.pem holds no revocation list in PEM"));
    row("list not signed", ListNotSignedDetail(QStringLiteral("/etc/q/crl.pem")),
        QStringLiteral("/etc/q/crl.pem is not signed by the site CA"));
    row("stale list",
        StaleListDetail(QStringLiteral("/etc/q/crl.pem"), QStringLiteral("2027-01-01T00:00:00Z")),
        QStringLiteral("the revocation list /etc/q/crl.pem was due to be replaced at "
                       "2027-01-01T00:00:00Z: certificates revoked since are not known; issue a "
                       "new list (quillon-site-certs.sh crl)"));
    row("revoked", RevokedDetail(QStringLiteral("term-2"), QStringLiteral("1a:2b")),
        QStringLiteral("certificate \"term-2\" is revoked (serial 1a:2b)"));
}

void tst_SharedTexts::linkTlsDetails()
{
    compare();
}

void tst_SharedTexts::configCheckLines_data()
{
    columns();
    using namespace ConfigCheckTexts;
    const QString p = QStringLiteral("/etc/quillon/server.conf");
    row("configuration", ConfigurationLine(p),
        QStringLiteral("configuration: /etc/quillon/server.conf"));
    row("no file", NoFileLine(p),
        QStringLiteral("configuration: none (/etc/quillon/server.conf does not exist): the "
                       "defaults apply"));
    row("warning", WarningLine(QStringLiteral("x")), QStringLiteral("warning: x"));
    row("summary, none", SummaryLine(0), QStringLiteral("result: no warnings"));
    row("summary", SummaryLine(3), QStringLiteral("result: 3 warning(s)"));
    row("empty", EmptyFileWarning(p),
        QStringLiteral("/etc/quillon/server.conf is empty: nothing is set, the defaults apply"));
    row("empty save.ini", EmptySaveIniWarning(QStringLiteral("Save.ini")),
        QStringLiteral("Save.ini is empty: no server and no unit, the terminal would not "
                       "connect"));
    row("missing section",
        MissingSectionWarning(QStringLiteral("System"), QStringLiteral("Server_IP, Server_Port")),
        QStringLiteral("[System]: missing (Server_IP, Server_Port)"));
    row("not found", NotFoundWarning(p), QStringLiteral("/etc/quillon/server.conf not found"));
    row("unreadable", UnreadableWarning(p, QStringLiteral("Permission denied")),
        QStringLiteral("/etc/quillon/server.conf cannot be read: Permission denied"));
    const QString k =
        KeyText(QStringLiteral("Server"), QStringLiteral("Prot"), QStringLiteral("57013"));
    row("key text", k, QStringLiteral("[Server] Prot=57013"));
    row("key name", KeyName(QStringLiteral("Server"), QStringLiteral("%2")),
        QStringLiteral("[Server] %2"));
    row("unknown key", UnknownKeyWarning(k, QString()),
        QStringLiteral("[Server] Prot=57013: unknown key, not used"));
    row("unknown key, nearest", UnknownKeyWarning(k, QStringLiteral("Port")),
        QStringLiteral("[Server] Prot=57013: unknown key, not used (did you mean Port?)"));
    row("unknown section", UnknownSectionWarning(QStringLiteral("Sever"), QString()),
        QStringLiteral("[Sever]: unknown section, not used"));
    row("unknown section, nearest",
        UnknownSectionWarning(QStringLiteral("Sever"), QStringLiteral("Server")),
        QStringLiteral("[Sever]: unknown section, not used (did you mean [Server]?)"));
    row("bad value", BadValueWarning(k, EXPECTED_PORT),
        QStringLiteral("[Server] Prot=57013: not a port number from 1 to 65535"));
    row("file", FileWarning(k, QStringLiteral("it is a directory")),
        QStringLiteral("[Server] Prot=57013: it is a directory"));
    row("not key line", NotKeyLineWarning(7, QStringLiteral("Com1")),
        QStringLiteral("line 7 in [Com1] is no key line (key=value): the key on the line after "
                       "it cannot be read"));
    row("outside section", OutsideSectionWarning(2),
        QStringLiteral("line 2 stands before any [section]: not used"));
    row("twice", TwiceWarning(QStringLiteral("Server"), QStringLiteral("Port")),
        QStringLiteral("[Server] Port stands twice: the first one is used"));
    row("refused", RefusedWarning(QStringLiteral("no")),
        QStringLiteral("the program would not start: no"));
    row("missing key", MissingKeyWarning(QStringLiteral("System"), QStringLiteral("Server_IP")),
        QStringLiteral("[System] Server_IP: missing"));
    row("server port, at start", ServerPortLine(57013, true),
        QStringLiteral("port: 57013 on every IPv4 address (headless: listening at once; window: "
                       "listening at start)"));
    row("server port, waiting", ServerPortLine(57013, false),
        QStringLiteral("port: 57013 on every IPv4 address (headless: listening at once; window: "
                       "waiting for 开始侦听)"));
    row("broker",
        BrokerLine(QStringLiteral("mqtt://127.0.0.1:1883"), QStringLiteral("q"),
                   QStringLiteral("quillon"), QStringLiteral("homeassistant")),
        QStringLiteral("broker: mqtt://127.0.0.1:1883 as q, topics under quillon/, discovery "
                       "homeassistant/"));
    row("broker, no user, no discovery",
        BrokerLine(QStringLiteral("mqtt://127.0.0.1:1883"), QString(), QStringLiteral("quillon"),
                   QString()),
        QStringLiteral("broker: mqtt://127.0.0.1:1883 as no user, topics under quillon/, "
                       "discovery off"));
    row("tls", TlsLine(QStringLiteral("srv"), QStringLiteral("/etc/q/ca.pem"), true, true),
        QStringLiteral("TLS: certificate srv, terminals' CA /etc/q/ca.pem, with a revocation "
                       "list, plain terminals refused"));
    row("tls beside plain",
        TlsLine(QStringLiteral("srv"), QStringLiteral("/etc/q/ca.pem"), false, false),
        QStringLiteral("TLS: certificate srv, terminals' CA /etc/q/ca.pem, plain terminals too"));
    row("history", HistoryLine(QStringLiteral("/var/lib/q/h.db"), 30, 512),
        QStringLiteral("history: /var/lib/q/h.db, rows kept 30 days, at most 512 MB"));
    row("history, path with %1", HistoryLine(QStringLiteral("/var/lib/q/%1.db"), 30, 512),
        QStringLiteral("history: /var/lib/q/%1.db, rows kept 30 days, at most 512 MB"));
    row("broker, user with %1, no discovery",
        BrokerLine(QStringLiteral("mqtt://127.0.0.1:1883"), QStringLiteral("%1"),
                   QStringLiteral("q"), QString()),
        QStringLiteral("broker: mqtt://127.0.0.1:1883 as %1, topics under q/, discovery off"));
    row("broker, no user, discovery",
        BrokerLine(QStringLiteral("mqtt://127.0.0.1:1883"), QString(), QStringLiteral("q"),
                   QStringLiteral("ha")),
        QStringLiteral("broker: mqtt://127.0.0.1:1883 as no user, topics under q/, discovery "
                       "ha/"));
    row("tls, list, beside plain",
        TlsLine(QStringLiteral("srv"), QStringLiteral("/etc/q/ca.pem"), true, false),
        QStringLiteral("TLS: certificate srv, terminals' CA /etc/q/ca.pem, with a revocation "
                       "list, plain terminals too"));
    row("tls, no list, tls only",
        TlsLine(QStringLiteral("srv"), QStringLiteral("/etc/q/ca.pem"), false, true),
        QStringLiteral("TLS: certificate srv, terminals' CA /etc/q/ca.pem, plain terminals "
                       "refused"));
    row("not key line, section with %1", NotKeyLineWarning(7, QStringLiteral("%1")),
        QStringLiteral("line 7 in [%1] is no key line (key=value): the key on the line after it "
                       "cannot be read"));
    row("log file, journal", LogFileLine(std::nullopt),
        QStringLiteral("log file: on, but off under the journal (the service)"));
    row("log file, on", LogFileLine(true), QStringLiteral("log file: on"));
    row("log file, off", LogFileLine(false), QStringLiteral("log file: off (journal only)"));
    row("server", ServerLine(QStringLiteral("127.0.0.1"), QStringLiteral("57013"), true),
        QStringLiteral("server: 127.0.0.1:57013, TLS"));
    row("server, plain", ServerLine(QStringLiteral("127.0.0.1"), QStringLiteral("57013"), false),
        QStringLiteral("server: 127.0.0.1:57013, plain"));
    row("terminal tls",
        TerminalTlsLine(QStringLiteral("term-1"), QStringLiteral("/etc/q/ca.pem"), true),
        QStringLiteral("TLS: certificate term-1, server's CA /etc/q/ca.pem, with a revocation "
                       "list"));
    row("terminal tls, no list",
        TerminalTlsLine(QStringLiteral("term-1"), QStringLiteral("/etc/q/ca.pem"), false),
        QStringLiteral("TLS: certificate term-1, server's CA /etc/q/ca.pem"));
    row("unit", UnitLine(2, 2, QStringLiteral("/dev/ttyS1"), QStringLiteral("9600")),
        QStringLiteral("unit 2: COM2 (/dev/ttyS1) at 9600 bit/s"));
}

void tst_SharedTexts::configCheckLines()
{
    compare();
}

QTEST_GUILESS_MAIN(tst_SharedTexts)
#include "tst_sharedtexts.moc"
