#include "programrun.h"
#include "reportingterminal.h"
#include "testbroker.h"
#include "testcertificates.h"

#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTest>
#include <csignal>
#include <memory>

namespace {
constexpr int RUN_TIMEOUT = 30000; // milliseconds
constexpr int SETTLE_MS = 1500;    // a dropped connection would show by then
// Milliseconds between publishes until the hub, which says nothing when it learns the terminal,
// sends one on.
constexpr int PUBLISH_AGAIN_AFTER = 200;
const QByteArray ANNOUNCE = QByteArray::fromHex("FA010102");
const QString SITE = QStringLiteral("reload");
const QString TOPIC = QStringLiteral("quillon/reload/terminal/127.0.0.1/%1/set");
} // namespace

// The headless server under SIGHUP, as `systemctl reload` sends it: it reads its file again;
// a rotated certificate serves new handshakes while a connected terminal stays, a changed port
// is listened on, and a file that cannot be used keeps the running configuration.
class tst_ServerReload : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void reloadKeepsTerminals();
    void reloadMovesTheHistory();

private:
    // The CSV of --history --csv of a configuration file.
    QString historyOf(const QString& config);
    void writeConfig(quint16 port, const QString& cert = QStringLiteral("server.crt"));
    bool install(const QString& name); // the certificate the file names, replaced in place
    // A terminal over TLS with its certificate, announced; null with the cause in *error.
    std::unique_ptr<QSslSocket> connectTerminal(quint16 port, QString* error);
    bool hangUpAndWaitFor(const QByteArray& line);

    TestCertificates m_certs;
    PrivateDirectory m_dir;
    QProcess m_server;
    QByteArray m_log;
};

void tst_ServerReload::initTestCase()
{
    if (!QSslSocket::supportsSsl())
        QSKIP("no TLS backend");
    QVERIFY2(m_certs.isValid(), qPrintable(m_certs.error()));
    QVERIFY2(
        m_certs.makeAuthority(QStringLiteral("site"), QStringLiteral("Site CA")) &&
            m_certs.issue(QStringLiteral("site"), QStringLiteral("first"),
                          QStringLiteral("server first"), QStringLiteral("IP:127.0.0.1")) &&
            m_certs.issue(QStringLiteral("site"), QStringLiteral("second"),
                          QStringLiteral("server second"), QStringLiteral("IP:127.0.0.1")) &&
            m_certs.issue(QStringLiteral("site"), QStringLiteral("pc-1"), QStringLiteral("pc-1")),
        qPrintable(m_certs.error()));
    QVERIFY(m_dir.isValid());
}

void tst_ServerReload::writeConfig(quint16 port, const QString& cert)
{
    QFile file(m_dir.filePath(QStringLiteral("server.conf")));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QStringLiteral("[Server]\nPort=%1\n[TLS]\nCert=%2\nKey=server.key\nCA=%3\n")
                   .arg(port)
                   .arg(cert, m_certs.cert(QStringLiteral("site")))
                   .toUtf8());
}

bool tst_ServerReload::install(const QString& name)
{
    const auto copy = [](const QString& from, const QString& to) {
        QFile::remove(to);
        return QFile::copy(from, to);
    };
    return copy(m_certs.cert(name), m_dir.filePath(QStringLiteral("server.crt"))) &&
           copy(m_certs.key(name), m_dir.filePath(QStringLiteral("server.key")));
}

std::unique_ptr<QSslSocket> tst_ServerReload::connectTerminal(quint16 port, QString* error)
{
    auto socket = std::make_unique<QSslSocket>();
    QSslConfiguration tls = socket->sslConfiguration();
    tls.setCaCertificates(QSslCertificate::fromPath(m_certs.cert(QStringLiteral("site"))));
    tls.setLocalCertificate(
        QSslCertificate::fromPath(m_certs.cert(QStringLiteral("pc-1"))).value(0));
    QFile key(m_certs.key(QStringLiteral("pc-1")));
    if (!key.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("no key");
        return nullptr;
    }
    tls.setPrivateKey(QSslKey(key.readAll(), QSsl::Ec));
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    socket->setSslConfiguration(tls);
    socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    if (!socket->waitForEncrypted(RUN_TIMEOUT)) {
        *error = socket->errorString();
        return nullptr;
    }
    socket->write(ANNOUNCE);
    if (!socket->waitForBytesWritten(RUN_TIMEOUT)) {
        *error = socket->errorString();
        return nullptr;
    }
    return socket;
}

bool tst_ServerReload::hangUpAndWaitFor(const QByteArray& line)
{
    return HangUpAndWaitFor(m_server, m_log, line, RUN_TIMEOUT);
}

void tst_ServerReload::reloadKeepsTerminals()
{
    const quint16 port = FreeLoopbackPort();
    QVERIFY(port != 0);
    QVERIFY(install(QStringLiteral("first")));
    writeConfig(port);
    m_server.setProcessEnvironment(ProgramEnvironment(m_dir.path()));
    m_server.start(QStringLiteral(SERVER_PATH),
                   {QStringLiteral("--headless"), QStringLiteral("--config"),
                    m_dir.filePath(QStringLiteral("server.conf"))});
    QVERIFY2(WaitUntilListening(port, RUN_TIMEOUT,
                                [&] { return m_server.state() == QProcess::NotRunning; }),
             m_server.readAllStandardError().constData());
    QString error;
    const std::unique_ptr<QSslSocket> kept = connectTerminal(port, &error);
    QVERIFY2(kept, qPrintable(error));
    QCOMPARE(kept->peerCertificate().subjectInfo(QSslCertificate::CommonName),
             QStringList{QStringLiteral("server first")});

    // The certificate rotated under the same file names.
    QVERIFY(install(QStringLiteral("second")));
    QVERIFY2(hangUpAndWaitFor("configuration reloaded: TLS for new handshakes with certificate "
                              "server second; connected terminals stay"),
             m_log.constData());
    const std::unique_ptr<QSslSocket> fresh = connectTerminal(port, &error);
    QVERIFY2(fresh, qPrintable(error));
    QCOMPARE(fresh->peerCertificate().subjectInfo(QSslCertificate::CommonName),
             QStringList{QStringLiteral("server second")});

    // A file naming a certificate that is not there: the running configuration stays.
    writeConfig(port, QStringLiteral("missing.crt"));
    QVERIFY2(hangUpAndWaitFor("configuration not reloaded, the running one stays: "),
             m_log.constData());
    QVERIFY2(m_log.contains("missing.crt"), m_log.constData());
    const std::unique_ptr<QSslSocket> after = connectTerminal(port, &error);
    QVERIFY2(after, qPrintable(error));
    QCOMPARE(after->peerCertificate().subjectInfo(QSslCertificate::CommonName),
             QStringList{QStringLiteral("server second")});

    // Another port: listened on, the old one closed, the terminals still there.
    const quint16 moved = FreeLoopbackPort();
    QVERIFY(moved != 0 && moved != port);
    writeConfig(moved);
    QVERIFY2(hangUpAndWaitFor(QByteArrayLiteral("configuration reloaded: listening on port ") +
                              QByteArray::number(moved) + " instead of " +
                              QByteArray::number(port)),
             m_log.constData());
    QVERIFY(connectTerminal(moved, &error));
    QTcpSocket old;
    old.connectToHost(QStringLiteral("127.0.0.1"), port);
    QVERIFY(!old.waitForConnected(SETTLE_MS));

    QTest::qWait(SETTLE_MS);
    for (QSslSocket* socket : {kept.get(), fresh.get()})
        QCOMPARE(socket->state(), QAbstractSocket::ConnectedState);
    QCOMPARE(m_server.state(), QProcess::Running);
    m_server.terminate();
    QVERIFY(m_server.waitForFinished(RUN_TIMEOUT));
    QCOMPARE(m_server.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_server.exitCode(), 0);
}

QString tst_ServerReload::historyOf(const QString& config)
{
    QProcess history;
    history.setProcessEnvironment(ProgramEnvironment(m_dir.path()));
    history.start(
        QStringLiteral(SERVER_PATH),
        {QStringLiteral("--config"), config, QStringLiteral("--history"), QStringLiteral("--csv")});
    if (!history.waitForFinished(RUN_TIMEOUT) || history.exitCode() != 0)
        return QStringLiteral("--history failed: ") +
               QString::fromUtf8(history.readAllStandardError());
    return QString::fromUtf8(history.readAllStandardOutput());
}

void tst_ServerReload::reloadMovesTheHistory()
{
    TestBroker broker;
    QString error;
    QVERIFY2(broker.start({}, &error), qPrintable(error));
    PrivateDirectory dir;
    QVERIFY(dir.isValid());
    const quint16 port = FreeLoopbackPort();
    QVERIFY(port != 0);
    const auto write = [&](const QString& name, const QByteArray& history) {
        const QString path = dir.filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write("[Server]\nPort=" + QByteArray::number(port) +
                       "\n[MQTT]\nBroker=" + broker.url().toUtf8() + "\nSite=" + SITE.toUtf8() +
                       "\n[History]\n" + history);
        return path;
    };
    const QString first = write(QStringLiteral("first.conf"), "Database=first.sqlite\n");
    const QString second =
        write(QStringLiteral("second.conf"), "Database=second.sqlite\nDays=30\n");
    const QString config = write(QStringLiteral("server.conf"), "Database=first.sqlite\n");
    QProcess server;
    server.setProcessEnvironment(ProgramEnvironment(dir.path()));
    server.start(QStringLiteral(SERVER_PATH),
                 {QStringLiteral("--headless"), QStringLiteral("--config"), config});
    QVERIFY2(WaitUntilListening(port, RUN_TIMEOUT,
                                [&] { return server.state() == QProcess::NotRunning; }),
             server.readAllStandardError().constData());
    QByteArray log;
    const auto logged = [&](const QByteArray& line, qsizetype from) {
        return QTest::qWaitFor(
            [&] {
                log += server.readAllStandardError();
                return log.indexOf(line, from) >= 0;
            },
            RUN_TIMEOUT);
    };
    // The probe's connection gone first: the terminal then has the hub's name 127.0.0.1.
    QVERIFY2(logged(QByteArrayLiteral("成功关闭"), 0), log.constData());
    ReportingTerminal terminal;
    QVERIFY(terminal.connectTo(port, RUN_TIMEOUT));
    QProcess publisher;
    publisher.start(QStringLiteral("mosquitto_pub"), broker.clientArguments()
                                                         << QStringLiteral("-t") << TOPIC.arg(2)
                                                         << QStringLiteral("-l"));
    QVERIFY(publisher.waitForStarted(RUN_TIMEOUT));
    // The hub learns the terminal from its announcement: commands go out once it has.
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     publisher.write("全关闭\n");
                     QTest::qWait(PUBLISH_AGAIN_AFTER);
                     return terminal.frames() > 0;
                 },
                 RUN_TIMEOUT),
             log.constData());
    publisher.closeWriteChannel();
    QVERIFY(publisher.waitForFinished(RUN_TIMEOUT));
    const auto hangUp = [&](const QString& from, const QByteArray& line) {
        QFile::remove(config);
        if (!QFile::copy(from, config))
            return false;
        const qsizetype at = log.size();
        return ::kill(pid_t(server.processId()), SIGHUP) == 0 && logged(line, at);
    };

    // Another store and fewer days: written there from now on, what waited in the first.
    QVERIFY2(hangUp(second, "configuration reloaded: the history is written to " +
                                dir.filePath(QStringLiteral("second.sqlite")).toUtf8() +
                                " from now on"),
             log.constData());
    QVERIFY2(log.contains("configuration reloaded: the history keeps 30 days, at most 4096 MB"),
             log.constData());
    const int before = terminal.frames();
    const auto send = [&](int unit, const char* mode) {
        QProcess one;
        one.start(QStringLiteral("mosquitto_pub"),
                  broker.clientArguments() << QStringLiteral("-t") << TOPIC.arg(unit)
                                           << QStringLiteral("-m") << QString::fromUtf8(mode));
        return one.waitForFinished(RUN_TIMEOUT) && one.exitCode() == 0;
    };
    QVERIFY(send(3, "闪光"));
    QVERIFY2(QTest::qWaitFor([&] { return terminal.frames() > before; }, RUN_TIMEOUT),
             log.constData());
    const QString row = QStringLiteral(",127.0.0.1,127.0.0.1,3,报警器3,闪光,");
    QString moved;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     moved = historyOf(second);
                     return moved.contains(row) && moved.contains(QStringLiteral("已执行"));
                 },
                 RUN_TIMEOUT),
             qPrintable(moved));
    QVERIFY2(!moved.contains(QStringLiteral(",全关闭,")), qPrintable(moved));
    const QString kept = historyOf(first);
    QVERIFY2(kept.contains(QStringLiteral(",127.0.0.1,127.0.0.1,2,报警器2,全关闭,")) &&
                 !kept.contains(row),
             qPrintable(kept));

    // A store that cannot be opened (its directory would be a file): the second one stays.
    const QString blocked =
        write(QStringLiteral("blocked.conf"), "Database=second.conf/third.sqlite\nDays=30\n");
    QVERIFY2(hangUp(blocked, "configuration reloaded, but the history store " +
                                 dir.filePath(QStringLiteral("second.conf/third.sqlite")).toUtf8() +
                                 " cannot be opened: "),
             log.constData());
    QVERIFY2(log.contains("; still writing to " +
                          dir.filePath(QStringLiteral("second.sqlite")).toUtf8()),
             log.constData());
    // A password file that cannot be read: nothing of the file is taken.
    const QString locked =
        write(QStringLiteral("locked.conf"), "Database=postgresql://quillon@127.0.0.1/history\n"
                                             "PasswordFile=missing.password\nDays=7\n");
    QVERIFY2(hangUp(locked, "configuration not reloaded, the running one stays: "),
             log.constData());
    const int sent = terminal.frames();
    QVERIFY(send(1, "声音1"));
    QVERIFY2(QTest::qWaitFor([&] { return terminal.frames() > sent; }, RUN_TIMEOUT),
             log.constData());
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     moved = historyOf(second);
                     return moved.contains(QStringLiteral(",1,报警器1,声音1,"));
                 },
                 RUN_TIMEOUT),
             qPrintable(moved));
    QVERIFY2(!log.contains("keeps 7 days"), log.constData());

    server.terminate();
    QVERIFY(server.waitForFinished(RUN_TIMEOUT));
    QCOMPARE(server.exitCode(), 0);
}

QTEST_GUILESS_MAIN(tst_ServerReload)
#include "tst_serverreload.moc"
