#include "configchecktexts.h"
#include "linkprotocol.h"
#include "linktlstexts.h"
#include "messageboxes.h"
#include "sharedtexts.h"
#include "textrows.h"

#include <QTest>

using namespace TextRows;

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
};

void tst_SharedTexts::sharedLines_data()
{
    Columns();
    Row("sent", SentFrameLine(QStringLiteral("FA010101")), QStringLiteral("←发送【FA010101】指令"));
    Row("received command", ReceivedCommandLine(QStringLiteral("FA02010110001A000101CE18")),
        QStringLiteral("→收到【FA02010110001A000101CE18】报警器指令信息"));
    Row("log full", SharedTexts::LogFullNote(QStringLiteral("/var/log/q/%2.log"), 52428800),
        QStringLiteral("/var/log/q/%2.log reached 52428800 bytes; the further lines of this day "
                       "are left out of it"));
    Row("received count", ReceivedCountLine(QStringLiteral("FA010104")),
        QStringLiteral("→收到【FA010104】报警器个数信息"));
    const QString p = QStringLiteral("/etc/quillon/server.conf");
    Row("config not found", SharedTexts::ConfigNotFoundMessage(p),
        QStringLiteral("configuration file /etc/quillon/server.conf not found"));
    Row("config unreadable",
        SharedTexts::ConfigUnreadableMessage(p, QStringLiteral("Permission denied")),
        QStringLiteral(
            "configuration file /etc/quillon/server.conf cannot be read: Permission denied"));
    Row("no lock place",
        SharedTexts::NoLockPlaceMessage(QStringLiteral("/opt/q"), QStringLiteral("/run/quillon")),
        QStringLiteral("no place for the single-copy lock: neither /opt/q nor /run/quillon is "
                       "writable (the package makes /run/quillon for the group quillon)"));
    Row("too big", SharedTexts::FileTooBigDetail(65536),
        QStringLiteral("it is larger than 65536 bytes"));
    Row("open secret",
        SharedTexts::OpenSecretDetail(QStringLiteral("/etc/q/k.pem"), QStringLiteral("0644")),
        QStringLiteral("/etc/q/k.pem is readable by its group or others (mode 0644): only the "
                       "service that uses it should read it (chmod 0600 or 0640 to its "
                       "service's own group)"));
    Row("window module",
        SharedTexts::WindowModuleMessage(QStringLiteral("/usr/lib/q/w.so"), QStringLiteral("gone")),
        QStringLiteral("cannot load the window from /usr/lib/q/w.so: gone (the headless modes "
                       "run without it)"));
    Row("unexpected argument", SharedTexts::UnexpectedArgumentMessage(QStringLiteral("x")),
        QStringLiteral("unexpected argument 'x'"));
    Row("stderr dropped", SharedTexts::StandardErrorDroppedNote(4096),
        QStringLiteral("4096 bytes of the log were not written to standard error: its reader did "
                       "not keep up\n"));
    Row("signal", SharedTexts::SignalDetail(15), QStringLiteral("signal 15 received, closing"));
    Row("long turn", SharedTexts::LongTurnDetail(250),
        QStringLiteral("event loop: 250 ms late, the longest so far"));
    Row("notification failed", SharedTexts::NotificationFailedDetail(QStringLiteral("no daemon")),
        QStringLiteral("desktop notification failed: no daemon"));
    Row("list name", SharedTexts::ListName(QStringLiteral("网卡信息"), QStringLiteral("eth1")),
        QStringLiteral("网卡信息：eth1"));
    Row("adapter selected", SharedTexts::AdapterSelectedLine(QStringLiteral("eth-test")),
        QStringLiteral("◆网卡选择eth-test"));
    Row("version tip", SharedTexts::VersionTip(QStringLiteral("报警终端"), 2, 10, 3),
        QStringLiteral("报警终端(版本 2.10.3)"));
    Row("version tip, title with %1", SharedTexts::VersionTip(QStringLiteral("%1"), 2, 10, 3),
        QStringLiteral("%1(版本 2.10.3)"));
    Row("box",
        SharedTexts::BoxDetail(QStringLiteral("出错信息"),
                               QStringLiteral("  无串口联接参数，请检查串口设定参数   ")),
        QStringLiteral("出错信息   无串口联接参数，请检查串口设定参数   "));
    using Answer = MessageBoxes::Answer;
    Row("box abort",
        SharedTexts::BoxAnsweredDetail(QStringLiteral("系统出错！"), QStringLiteral("x"),
                                       Answer::Abort),
        QStringLiteral("系统出错！ x (answered Abort)"));
    Row("box no",
        SharedTexts::BoxAnsweredDetail(QStringLiteral("系统提示"),
                                       QStringLiteral("是否关闭本系统？"), Answer::No),
        QStringLiteral("系统提示 是否关闭本系统？ (answered No)"));
    Row("box ok",
        SharedTexts::BoxAnsweredDetail(QStringLiteral("错误信息"), QStringLiteral("%1 %2"),
                                       Answer::Ok),
        QStringLiteral("错误信息 %1 %2 (answered OK)"));
    Row("sent, frame with %1", SentFrameLine(QStringLiteral("%1")),
        QStringLiteral("←发送【%1】指令"));
    Row("unreadable, path with %1",
        SharedTexts::ConfigUnreadableMessage(QStringLiteral("/q/%2.conf"), QStringLiteral("%1")),
        QStringLiteral("configuration file /q/%2.conf cannot be read: %1"));
}

void tst_SharedTexts::sharedLines()
{
    Compare();
}

void tst_SharedTexts::linkTlsLines_data()
{
    Columns();
    using namespace LinkTlsTexts;
    const QString a = QStringLiteral("127.0.0.5");
    Row("terminal secured", TerminalSecuredLine(a, QStringLiteral("term-5")),
        QStringLiteral("◆终端设备[127.0.0.5]已通过TLS加密联接，证书【term-5】"));
    Row("plain refused", PlainRefusedLine(a),
        QStringLiteral("◆终端设备[127.0.0.5]未加密，已拒绝联接！"));
    Row("tls unconfigured", TlsUnconfiguredLine(a),
        QStringLiteral("◆终端设备[127.0.0.5]请求TLS加密，服务器未配置证书，已拒绝联接！"));
    Row("terminal refused", TerminalRefusedLine(a, QStringLiteral("expired")),
        QStringLiteral("◆终端设备[127.0.0.5]证书无效，已拒绝联接：expired"));
    Row("handshake failed", HandshakeFailedLine(a, QStringLiteral("no shared cipher")),
        QStringLiteral("◆终端设备[127.0.0.5]TLS握手失败，已拒绝联接：no shared cipher"));
    Row("no certificate", NoCertificateLine(a),
        QStringLiteral("◆终端设备[127.0.0.5]未出示证书，已拒绝联接！"));
    const QString s = QStringLiteral("127.0.0.1:57013");
    Row("server secured", ServerSecuredLine(s, QStringLiteral("server")),
        QStringLiteral("◆服务器IP【127.0.0.1:57013】已通过TLS加密联接，证书【server】"));
    Row("server refused", ServerRefusedLine(s, QStringLiteral("revoked")),
        QStringLiteral("◆服务器IP【127.0.0.1:57013】证书验证失败：revoked"));
    Row("server secured, name with %1", ServerSecuredLine(s, QStringLiteral("srv %1")),
        QStringLiteral("◆服务器IP【127.0.0.1:57013】已通过TLS加密联接，证书【srv %1】"));
    Row("tls unusable", TlsUnusableLine(FILES_MISSING),
        QStringLiteral("◆TLS配置无效，不联接服务器：TLS needs a certificate, its key and the site "
                       "CA file"));
}

void tst_SharedTexts::linkTlsLines()
{
    Compare();
}

void tst_SharedTexts::linkTlsDetails_data()
{
    Columns();
    using namespace LinkTlsTexts;
    const QString e = QStringLiteral("local 127.0.0.1:40000, peer 127.0.0.1:57013");
    Row("own certificate", OwnCertificateDetail(QStringLiteral("term-1")),
        QStringLiteral("TLS to the server with certificate term-1"));
    Row("unusable", UnusableDetail(QStringLiteral("this system's Qt has no TLS backend")),
        QStringLiteral("TLS unusable: this system's Qt has no TLS backend"));
    Row("server certificate refused", ServerCertificateRefusedDetail(e, QStringLiteral("revoked")),
        QStringLiteral("server certificate refused, local 127.0.0.1:40000, peer "
                       "127.0.0.1:57013: revoked"));
    Row("server session 1.3",
        ServerSessionDetail(true, QStringLiteral("TLS_AES_256_GCM_SHA384"), QStringLiteral("srv"),
                            QStringLiteral("Site CA"), e),
        QStringLiteral("TLS 1.3, TLS_AES_256_GCM_SHA384, server certificate \"srv\" issued by "
                       "\"Site CA\", local 127.0.0.1:40000, peer 127.0.0.1:57013"));
    Row("server session 1.2",
        ServerSessionDetail(false, QStringLiteral("ECDHE-RSA-AES128-GCM-SHA256"),
                            QStringLiteral("srv"), QStringLiteral("Site CA"), e),
        QStringLiteral("TLS 1.2, ECDHE-RSA-AES128-GCM-SHA256, server certificate \"srv\" issued "
                       "by \"Site CA\", local 127.0.0.1:40000, peer 127.0.0.1:57013"));
    Row("listener, tls only", ListenerCertificateDetail(QStringLiteral("srv"), true),
        QStringLiteral("TLS with certificate srv for every terminal (TLS only)"));
    Row("listener, beside plain", ListenerCertificateDetail(QStringLiteral("srv"), false),
        QStringLiteral("TLS with certificate srv beside plain terminals"));
    Row("terminal session",
        TerminalSessionDetail(3, true, QStringLiteral("TLS_AES_128_GCM_SHA256"),
                              QStringLiteral("term-3"), QStringLiteral("Site CA")),
        QStringLiteral("slot 3: TLS 1.3, TLS_AES_128_GCM_SHA256, certificate \"term-3\" issued by "
                       "\"Site CA\""));
    Row("handshake failed",
        HandshakeFailedDetail(3, QStringLiteral("127.0.0.5"), QStringLiteral("no shared cipher")),
        QStringLiteral("slot 3: TLS handshake with 127.0.0.5 failed: no shared cipher"));
    Row("certificate refused",
        CertificateRefusedDetail(3, QStringLiteral("127.0.0.5"), QStringLiteral("expired")),
        QStringLiteral("slot 3: terminal certificate refused, 127.0.0.5: expired"));
    Row("refused, scoped address",
        RefusedDetail(3, QStringLiteral("fe80::5%2"), 40001, PLAIN_REFUSED_DETAIL),
        QStringLiteral("slot 3: fe80::5%2:40001 refused: plain connection refused, TLS only"));
    Row("certificate error",
        CertificateErrorDetail(QStringLiteral("The certificate has expired"),
                               QStringLiteral("term-%1")),
        QStringLiteral("The certificate has expired (\"term-%1\")"));
    Row("errors", ErrorsDetail({QStringLiteral("a (\"x\")"), QStringLiteral("b")}),
        QStringLiteral("a (\"x\"); b"));
    Row("refused", RefusedDetail(3, QStringLiteral("127.0.0.5"), 40001, PLAIN_REFUSED_DETAIL),
        QStringLiteral("slot 3: 127.0.0.5:40001 refused: plain connection refused, TLS only"));
    Row("cannot read key",
        CannotReadFileDetail(TlsFile::Key, QStringLiteral("/etc/q/k.pem"), QStringLiteral("gone")),
        QStringLiteral("cannot read the key /etc/q/k.pem: gone"));
    Row("cannot read certificate",
        CannotReadFileDetail(TlsFile::Certificate, QStringLiteral("/etc/q/%1.pem"),
                             QStringLiteral("gone")),
        QStringLiteral("cannot read the certificate /etc/q/%1.pem: gone"));
    Row("cannot read site ca",
        CannotReadFileDetail(TlsFile::SiteCa, QStringLiteral("/etc/q/ca.pem"),
                             QStringLiteral("gone")),
        QStringLiteral("cannot read the site CA /etc/q/ca.pem: gone"));
    Row("no certificate", NoCertificateDetail(QStringLiteral("/etc/q/c.pem")),
        QStringLiteral("no PEM certificate in /etc/q/c.pem"));
    Row("no key", NoKeyDetail(QStringLiteral("/etc/q/k.pem")),
        QStringLiteral("no unencrypted PEM key (EC or RSA) in /etc/q/k.pem"));
    Row("no ca", NoCaCertificateDetail(QStringLiteral("/etc/q/ca.pem")),
        QStringLiteral("no PEM certificate in the site CA file /etc/q/ca.pem"));
    Row("cannot read list",
        CannotReadListDetail(QStringLiteral("/etc/q/crl.pem"), QStringLiteral("gone")),
        QStringLiteral("cannot read /etc/q/crl.pem: gone"));
    Row("no crypto library",
        NoCryptoLibraryDetail(QStringLiteral("/etc/q/crl.pem"), QStringLiteral("libcrypto.so.3")),
        QStringLiteral("/etc/q/crl.pem cannot be checked: libcrypto.so.3 cannot be opened"));
    Row("no list", NoListDetail(QStringLiteral("/etc/q/crl.pem")),
        QStringLiteral("/etc/q/crl.pem holds no revocation list in PEM"));
    Row("list not signed", ListNotSignedDetail(QStringLiteral("/etc/q/crl.pem")),
        QStringLiteral("/etc/q/crl.pem is not signed by the site CA"));
    Row("stale list",
        StaleListDetail(QStringLiteral("/etc/q/crl.pem"), QStringLiteral("2027-01-01T00:00:00Z")),
        QStringLiteral("the revocation list /etc/q/crl.pem was due to be replaced at "
                       "2027-01-01T00:00:00Z: certificates revoked since are not known; issue a "
                       "new list (quillon-site-certs.sh crl)"));
    Row("revoked", RevokedDetail(QStringLiteral("term-2"), QStringLiteral("1a:2b")),
        QStringLiteral("certificate \"term-2\" is revoked (serial 1a:2b)"));
}

void tst_SharedTexts::linkTlsDetails()
{
    Compare();
}

void tst_SharedTexts::configCheckLines_data()
{
    Columns();
    using namespace ConfigCheckTexts;
    const QString p = QStringLiteral("/etc/quillon/server.conf");
    Row("configuration", ConfigurationLine(p),
        QStringLiteral("configuration: /etc/quillon/server.conf"));
    Row("no file", NoFileLine(p),
        QStringLiteral("configuration: none (/etc/quillon/server.conf does not exist): the "
                       "defaults apply"));
    Row("warning", WarningLine(QStringLiteral("x")), QStringLiteral("warning: x"));
    Row("summary, none", SummaryLine(0), QStringLiteral("result: no warnings"));
    Row("summary", SummaryLine(3), QStringLiteral("result: 3 warning(s)"));
    Row("empty", EmptyFileWarning(p),
        QStringLiteral("/etc/quillon/server.conf is empty: nothing is set, the defaults apply"));
    Row("empty save.ini", EmptySaveIniWarning(QStringLiteral("Save.ini")),
        QStringLiteral("Save.ini is empty: no server and no unit, the terminal would not "
                       "connect"));
    Row("missing section",
        MissingSectionWarning(QStringLiteral("System"), QStringLiteral("Server_IP, Server_Port")),
        QStringLiteral("[System]: missing (Server_IP, Server_Port)"));
    Row("not found", NotFoundWarning(p), QStringLiteral("/etc/quillon/server.conf not found"));
    Row("unreadable", UnreadableWarning(p, QStringLiteral("Permission denied")),
        QStringLiteral("/etc/quillon/server.conf cannot be read: Permission denied"));
    const QString k =
        KeyText(QStringLiteral("Server"), QStringLiteral("Prot"), QStringLiteral("57013"));
    Row("key text", k, QStringLiteral("[Server] Prot=57013"));
    Row("key name", KeyName(QStringLiteral("Server"), QStringLiteral("%2")),
        QStringLiteral("[Server] %2"));
    Row("unknown key", UnknownKeyWarning(k, QString()),
        QStringLiteral("[Server] Prot=57013: unknown key, not used"));
    Row("unknown key, nearest", UnknownKeyWarning(k, QStringLiteral("Port")),
        QStringLiteral("[Server] Prot=57013: unknown key, not used (did you mean Port?)"));
    Row("unknown section", UnknownSectionWarning(QStringLiteral("Sever"), QString()),
        QStringLiteral("[Sever]: unknown section, not used"));
    Row("unknown section, nearest",
        UnknownSectionWarning(QStringLiteral("Sever"), QStringLiteral("Server")),
        QStringLiteral("[Sever]: unknown section, not used (did you mean [Server]?)"));
    Row("bad value", BadValueWarning(k, EXPECTED_PORT),
        QStringLiteral("[Server] Prot=57013: not a port number from 1 to 65535"));
    Row("file", FileWarning(k, QStringLiteral("it is a directory")),
        QStringLiteral("[Server] Prot=57013: it is a directory"));
    Row("not key line", NotKeyLineWarning(7, QStringLiteral("Com1")),
        QStringLiteral("line 7 in [Com1] is no key line (key=value): the key on the line after "
                       "it cannot be read"));
    Row("outside section", OutsideSectionWarning(2),
        QStringLiteral("line 2 stands before any [section]: not used"));
    Row("twice", TwiceWarning(QStringLiteral("Server"), QStringLiteral("Port")),
        QStringLiteral("[Server] Port stands twice: the first one is used"));
    Row("refused", RefusedWarning(QStringLiteral("no")),
        QStringLiteral("the program would not start: no"));
    Row("missing key", MissingKeyWarning(QStringLiteral("System"), QStringLiteral("Server_IP")),
        QStringLiteral("[System] Server_IP: missing"));
    Row("server port, at start", ServerPortLine(57013, true),
        QStringLiteral("port: 57013 on every IPv4 address (headless: listening at once; window: "
                       "listening at start)"));
    Row("server port, waiting", ServerPortLine(57013, false),
        QStringLiteral("port: 57013 on every IPv4 address (headless: listening at once; window: "
                       "waiting for 开始侦听)"));
    Row("broker",
        BrokerLine(QStringLiteral("mqtt://127.0.0.1:1883"), QStringLiteral("q"),
                   QStringLiteral("quillon"), QStringLiteral("homeassistant")),
        QStringLiteral("broker: mqtt://127.0.0.1:1883 as q, topics under quillon/, discovery "
                       "homeassistant/"));
    Row("broker, no user, no discovery",
        BrokerLine(QStringLiteral("mqtt://127.0.0.1:1883"), QString(), QStringLiteral("quillon"),
                   QString()),
        QStringLiteral("broker: mqtt://127.0.0.1:1883 as no user, topics under quillon/, "
                       "discovery off"));
    Row("tls", TlsLine(QStringLiteral("srv"), QStringLiteral("/etc/q/ca.pem"), true, true),
        QStringLiteral("TLS: certificate srv, terminals' CA /etc/q/ca.pem, with a revocation "
                       "list, plain terminals refused"));
    Row("tls beside plain",
        TlsLine(QStringLiteral("srv"), QStringLiteral("/etc/q/ca.pem"), false, false),
        QStringLiteral("TLS: certificate srv, terminals' CA /etc/q/ca.pem, plain terminals too"));
    Row("history", HistoryLine(QStringLiteral("/var/lib/q/h.db"), 30, 512),
        QStringLiteral("history: /var/lib/q/h.db, rows kept 30 days, at most 512 MB"));
    Row("history, path with %1", HistoryLine(QStringLiteral("/var/lib/q/%1.db"), 30, 512),
        QStringLiteral("history: /var/lib/q/%1.db, rows kept 30 days, at most 512 MB"));
    Row("broker, user with %1, no discovery",
        BrokerLine(QStringLiteral("mqtt://127.0.0.1:1883"), QStringLiteral("%1"),
                   QStringLiteral("q"), QString()),
        QStringLiteral("broker: mqtt://127.0.0.1:1883 as %1, topics under q/, discovery off"));
    Row("broker, no user, discovery",
        BrokerLine(QStringLiteral("mqtt://127.0.0.1:1883"), QString(), QStringLiteral("q"),
                   QStringLiteral("ha")),
        QStringLiteral("broker: mqtt://127.0.0.1:1883 as no user, topics under q/, discovery "
                       "ha/"));
    Row("tls, list, beside plain",
        TlsLine(QStringLiteral("srv"), QStringLiteral("/etc/q/ca.pem"), true, false),
        QStringLiteral("TLS: certificate srv, terminals' CA /etc/q/ca.pem, with a revocation "
                       "list, plain terminals too"));
    Row("tls, no list, tls only",
        TlsLine(QStringLiteral("srv"), QStringLiteral("/etc/q/ca.pem"), false, true),
        QStringLiteral("TLS: certificate srv, terminals' CA /etc/q/ca.pem, plain terminals "
                       "refused"));
    Row("not key line, section with %1", NotKeyLineWarning(7, QStringLiteral("%1")),
        QStringLiteral("line 7 in [%1] is no key line (key=value): the key on the line after it "
                       "cannot be read"));
    Row("log file, journal", LogFileLine(std::nullopt),
        QStringLiteral("log file: on, but off under the journal (the service)"));
    Row("log file, on", LogFileLine(true), QStringLiteral("log file: on"));
    Row("log file, off", LogFileLine(false), QStringLiteral("log file: off (journal only)"));
    Row("server", ServerLine(QStringLiteral("127.0.0.1"), QStringLiteral("57013"), true),
        QStringLiteral("server: 127.0.0.1:57013, TLS"));
    Row("server, plain", ServerLine(QStringLiteral("127.0.0.1"), QStringLiteral("57013"), false),
        QStringLiteral("server: 127.0.0.1:57013, plain"));
    Row("terminal tls",
        TerminalTlsLine(QStringLiteral("term-1"), QStringLiteral("/etc/q/ca.pem"), true),
        QStringLiteral("TLS: certificate term-1, server's CA /etc/q/ca.pem, with a revocation "
                       "list"));
    Row("terminal tls, no list",
        TerminalTlsLine(QStringLiteral("term-1"), QStringLiteral("/etc/q/ca.pem"), false),
        QStringLiteral("TLS: certificate term-1, server's CA /etc/q/ca.pem"));
    Row("unit", UnitLine(2, 2, QStringLiteral("/dev/ttyS1"), QStringLiteral("9600")),
        QStringLiteral("unit 2: COM2 (/dev/ttyS1) at 9600 bit/s"));
}

void tst_SharedTexts::configCheckLines()
{
    Compare();
}

QTEST_GUILESS_MAIN(tst_SharedTexts)
#include "tst_sharedtexts.moc"
