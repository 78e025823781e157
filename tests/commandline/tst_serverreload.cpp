#include "programrun.h"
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
const QByteArray ANNOUNCE = QByteArray::fromHex("FA010102");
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

private:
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
    const qsizetype from = m_log.size();
    if (::kill(pid_t(m_server.processId()), SIGHUP) != 0)
        return false;
    return QTest::qWaitFor(
        [&] {
            m_log += m_server.readAllStandardError();
            return m_log.indexOf(line, from) >= 0;
        },
        RUN_TIMEOUT);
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

QTEST_GUILESS_MAIN(tst_ServerReload)
#include "tst_serverreload.moc"
