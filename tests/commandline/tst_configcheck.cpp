#include "programrun.h"
#include "testcertificates.h"

#include <QFile>
#include <QProcess>
#include <QStringEncoder>
#include <QTest>

namespace {
constexpr int RUN_TIMEOUT = 30000; // milliseconds
const QString SERVER = QStringLiteral(SERVER_PATH);
const QString TERMINAL = QStringLiteral(TERMINAL_PATH);
} // namespace

// Both programs' --check-config on files of the test's own: each fault named with what was
// meant, what the program would do, and 0 only for a configuration without a fault.
class tst_ConfigCheck : public QObject
{
    Q_OBJECT
private slots:
    void server_data();
    void server();
    void terminal_data();
    void terminal();
    void unreadableFilesAreNamed();
    void usableTlsIsNamedByItsCertificate();

private:
    // Runs program --check-config --config on a file holding bytes; its standard output.
    QString check(const QString& program, const QByteArray& bytes, int* exitCode,
                  const QStringList& more = {});
};

QString tst_ConfigCheck::check(const QString& program, const QByteArray& bytes, int* exitCode,
                               const QStringList& more)
{
    PrivateDirectory dir;
    if (!dir.isValid())
        return QStringLiteral("no directory");
    const QString path = dir.filePath(QStringLiteral("checked.conf"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QStringLiteral("cannot write ") + path;
    file.close();
    QProcess process;
    process.setProcessEnvironment(ProgramEnvironment(dir.path()));
    process.start(program,
                  QStringList{QStringLiteral("--check-config"), QStringLiteral("--config"), path} +
                      more);
    if (!process.waitForFinished(RUN_TIMEOUT))
        return QStringLiteral("did not end");
    *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    const QString err = QString::fromUtf8(process.readAllStandardError());
    // The report is standard output's alone; nothing is logged on the side.
    return QString::fromUtf8(process.readAllStandardOutput())
               .replace(path, QStringLiteral("FILE")) +
           (err.isEmpty() ? QString() : QStringLiteral("STDERR:") + err);
}

void tst_ConfigCheck::server_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("more"); // options after --config
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("lines"); // whole lines of the report
    QTest::newRow("mistyped key and a boolean that is none")
        << QByteArray("[Server]\nProt=57013\nListenAtStart=maybe\n") << QStringList() << 1
        << QStringList{
               QStringLiteral("warning: [Server] Prot=57013: unknown key, not used (did you mean "
                              "[Server] Port?)"),
               QStringLiteral("warning: [Server] ListenAtStart=maybe: not a boolean (true or "
                              "false)"),
               // Not a boolean is an error at start too: "maybe" must not mean true.
               QStringLiteral("warning: the program would not start: FILE: [Server] "
                              "ListenAtStart must be true, false, yes, no, on, off, 1 or 0, not "
                              "\"maybe\""),
               QStringLiteral("result: 3 warning(s)")};
    QTest::newRow("empty file")
        << QByteArray() << QStringList() << 1
        << QStringList{QStringLiteral("warning: FILE is empty: nothing is set, the defaults apply"),
                       QStringLiteral("broker: none, no MQTT")};
    QTest::newRow("a whole section mistyped")
        << QByteArray("[Sever]\nPort=50001\n") << QStringList() << 1
        << QStringList{QStringLiteral("warning: [Sever] Port=50001: unknown key, not used (did "
                                      "you mean [Server] Port?)"),
                       QStringLiteral("port: 50000 on every IPv4 address (headless: listening at "
                                      "once; window: waiting for 开始侦听)")};
    QTest::newRow("bad port and broker: the start would be refused")
        << QByteArray("[Server]\nPort=0\n[MQTT]\nBroker=tcp://x:1\n") << QStringList() << 1
        << QStringList{
               QStringLiteral("warning: [Server] Port=0: not a port number from 1 to 65535"),
               QStringLiteral("warning: [MQTT] Broker=tcp://x:1: not mqtt://HOST:PORT or "
                              "mqtts://HOST:PORT")};
    QTest::newRow("history keys: a bad number of days, a mistyped bound")
        << QByteArray("[History]\nDays=forever\nMaxMegabyte=512\n") << QStringList() << 1
        << QStringList{
               QStringLiteral("warning: [History] Days=forever: not a number of days from 1 to "
                              "100000"),
               QStringLiteral("warning: [History] MaxMegabyte=512: unknown key, not used (did you "
                              "mean [History] MaxMegabytes?)")};
    QTest::newRow("history: a database that is no location, a bound of none")
        << QByteArray("[History]\nDatabase=mysql://db/history\nMaxMegabytes=0\n") << QStringList()
        << 1
        << QStringList{
               QStringLiteral("warning: [History] Database=mysql://db/history: not a file path, "
                              "sqlite:PATH or postgresql://USER@HOST[:PORT]/DATABASE"),
               QStringLiteral("warning: [History] MaxMegabytes=0: not a number from 1 to "
                              "10000000")};
    QTest::newRow("history in a file of its own")
        << QByteArray("[History]\nDatabase=sqlite:/var/tmp/quillon-check/h.sqlite\nDays=30\n")
        << QStringList() << 0
        << QStringList{QStringLiteral("history: /var/tmp/quillon-check/h.sqlite, rows kept 30 "
                                      "days, at most 4096 MB"),
                       QStringLiteral("result: no warnings")};
    QTest::newRow("history in PostgreSQL: its address, never a password")
        << QByteArray("[History]\nDatabase=postgresql://quillon@db.site.lan/history\n"
                      "PasswordFile=/nonexistent/history.password\nMaxMegabytes=512\n")
        << QStringList() << 1
        << QStringList{QStringLiteral("history: postgresql://quillon@db.site.lan:5432/history, "
                                      "rows kept 400 days, at most 512 MB")};
    QTest::newRow("a good file, the command line over it")
        << QByteArray("[Server]\nPort=50010\n[MQTT]\nBroker=mqtt://127.0.0.1:1883\nSite=hall-a\n"
                      "MaxCommandAge=5\n[Alerts]\nSound=bell\n[Log]\nFile=false\n")
        << QStringList{QStringLiteral("--port"), QStringLiteral("50011")} << 0
        << QStringList{QStringLiteral("configuration: FILE"),
                       QStringLiteral("port: 50011 on every IPv4 address (headless: listening at "
                                      "once; window: waiting for 开始侦听)"),
                       QStringLiteral("broker: mqtt://127.0.0.1:1883 as no user, topics under "
                                      "quillon/hall-a/, discovery homeassistant/"),
                       QStringLiteral("TLS: none, every terminal plain"),
                       QStringLiteral("log file: off (journal only)"),
                       QStringLiteral("result: no warnings")};
}

void tst_ConfigCheck::server()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, more);
    QFETCH(int, exitCode);
    QFETCH(QStringList, lines);
    int code = -1;
    const QString report = check(SERVER, file, &code, more);
    const QStringList got = report.split(QLatin1Char('\n'));
    for (const QString& line : lines)
        QVERIFY2(got.contains(line), qPrintable(line + QStringLiteral("\nnot in:\n") + report));
    QCOMPARE(code, exitCode);
}

void tst_ConfigCheck::terminal_data()
{
    QTest::addColumn<QByteArray>("file"); // lines joined by CR LF, GBK
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("lines");
    QFile shipped(QStringLiteral(SAVE_INI_PATH));
    QVERIFY(shipped.open(QIODevice::ReadOnly));
    const QByteArray good = shipped.readAll();
    QTest::newRow("the shipped Save.ini")
        << good << 0
        << QStringList{QStringLiteral("server: 127.0.0.1:50000, plain"),
                       QStringLiteral("unit 1: COM1 (/dev/ttyS0) at 9600 bit/s"),
                       QStringLiteral("unit 2: COM2 (/dev/ttyS1) at 9600 bit/s"),
                       QStringLiteral("result: no warnings")};
    QByteArray named = good;
    named.replace("[System]\r\n", "[System]\r\nName=hall-b-pc\r\n");
    named.replace("[Com1]\r\n", "[Com1]\r\nName=east-stairs\r\n");
    QTest::newRow("names of the terminal and a unit are known keys")
        << named << 0 << QStringList{QStringLiteral("result: no warnings")};
    QByteArray spaced = good;
    spaced.replace("Server_Port=", "Server_Port =");
    QTest::newRow("blank before = : the reader does not find the key")
        << spaced << 1
        << QStringList{QStringLiteral("warning: [System] Server_Port =50000: unknown key, not "
                                      "used (did you mean Server_Port?)"),
                       QStringLiteral("warning: [System] Server_Port: missing")};
    QByteArray blank = good;
    blank.replace("[System]\r\n", "[System]\r\n\r\n");
    QTest::newRow("blank line after the header hides the key after it")
        << blank << 1
        << QStringList{QStringLiteral("warning: line 2 in [System] is no key line (key=value): "
                                      "the key on the line after it cannot be read")};
    QByteArray sections = good + "[Com9]\r\nEnabled=1\r\n[Securty]\r\nCAFile=ca.crt\r\n";
    QTest::newRow("unknown sections")
        << sections << 1
        << QStringList{
               QStringLiteral("warning: [Com9]: unknown section, not used (did you mean [Com1]?)"),
               QStringLiteral("warning: [Securty]: unknown section, not used (did you mean "
                              "[Security]?)")};
    QByteArray values = good;
    values.replace("Server_IP=127.0.0.1", "Server_IP=127.0.0");
    values.replace("[Com1]\r\nEnabled=1", "[Com1]\r\nEnabled=yes");
    QTest::newRow("bad values") << values << 1
                                << QStringList{
                                       QStringLiteral("warning: [Com1] Enabled=yes: not 0 or 1")};
    QTest::newRow("empty file") << QByteArray() << 1
                                << QStringList{QStringLiteral(
                                       "warning: FILE is empty: no server and no unit, the "
                                       "terminal would not connect")};
}

void tst_ConfigCheck::terminal()
{
    QFETCH(QByteArray, file);
    QFETCH(int, exitCode);
    QFETCH(QStringList, lines);
    int code = -1;
    const QString report = check(TERMINAL, file, &code);
    const QStringList got = report.split(QLatin1Char('\n'));
    for (const QString& line : lines)
        QVERIFY2(got.contains(line), qPrintable(line + QStringLiteral("\nnot in:\n") + report));
    QCOMPARE(code, exitCode);
}

void tst_ConfigCheck::unreadableFilesAreNamed()
{
    // Files the configurations name that are not there: each named once, with its key.
    int code = -1;
    const QString server =
        check(SERVER,
              "[TLS]\nCert=/nonexistent/server.crt\nKey=/nonexistent/server.key\n"
              "CA=/nonexistent/ca.crt\n[MQTT]\nBroker=mqtt://127.0.0.1\n"
              "PasswordFile=/nonexistent/password\n[History]\n"
              "PasswordFile=/nonexistent/history.password\n",
              &code);
    QCOMPARE(code, 1);
    for (const char* file : {"server.crt", "server.key", "ca.crt", "password", "history.password"})
        QCOMPARE(server.count(QStringLiteral("/nonexistent/") + QLatin1String(file) +
                              QStringLiteral(" not found")),
                 1);
    QVERIFY2(server.contains(QStringLiteral("warning: [TLS] Cert=/nonexistent/server.crt: ")),
             qPrintable(server));
    QFile shipped(QStringLiteral(SAVE_INI_PATH));
    QVERIFY(shipped.open(QIODevice::ReadOnly));
    const QString terminal =
        check(TERMINAL, shipped.readAll() + "[Security]\r\nCAFile=tls/none.crt\r\n", &code);
    QCOMPARE(code, 1);
    QVERIFY2(terminal.contains(QStringLiteral("warning: [Security] CAFile=tls/none.crt: ")) &&
                 terminal.contains(QStringLiteral("tls/none.crt not found")),
             qPrintable(terminal));
    QVERIFY2(terminal.contains(QStringLiteral("server: 127.0.0.1:50000, TLS")),
             qPrintable(terminal));
}

void tst_ConfigCheck::usableTlsIsNamedByItsCertificate()
{
    TestCertificates certs;
    QVERIFY2(certs.isValid() &&
                 certs.makeAuthority(QStringLiteral("site"), QStringLiteral("Site CA")) &&
                 certs.issue(QStringLiteral("site"), QStringLiteral("server"),
                             QStringLiteral("hall server"), QStringLiteral("IP:127.0.0.1")),
             qPrintable(certs.error()));
    int code = -1;
    const QString report =
        check(SERVER,
              QStringLiteral("[TLS]\nCert=%1\nKey=%2\nCA=%3\nOnly=true\n")
                  .arg(certs.cert(QStringLiteral("server")), certs.key(QStringLiteral("server")),
                       certs.cert(QStringLiteral("site")))
                  .toUtf8(),
              &code);
    // The whole report on standard output: nothing of Qt's TLS backend on standard error.
    QVERIFY2(!report.contains(QStringLiteral("STDERR:")), qPrintable(report));
    QVERIFY2(report.split(QLatin1Char('\n'))
                 .contains(QStringLiteral("TLS: certificate hall server, terminals' CA %1, plain "
                                          "terminals refused")
                               .arg(certs.cert(QStringLiteral("site")))),
             qPrintable(report));
    QCOMPARE(code, 0);
}

QTEST_GUILESS_MAIN(tst_ConfigCheck)
#include "tst_configcheck.moc"
