#include "programrun.h"
#include "testbroker.h"

#include <QFile>
#include <QProcess>
#include <QTest>

namespace {
constexpr int RUN_TIMEOUT = 30000; // milliseconds
} // namespace

// The headless server under SIGHUP with changed broker settings: the hub connects to the broker
// it was given, and a changed site moves it (offline under the old prefix, online under the new).
class tst_HubReload : public QObject
{
    Q_OBJECT
private slots:
    void brokerSettingsReconnectTheHub();

private:
    void writeConfig(const QString& mqtt);
    bool hangUpAndWaitFor(const QByteArray& line);

    PrivateDirectory m_dir;
    QProcess m_server;
    QByteArray m_log;
    quint16 m_port = 0;
};

void tst_HubReload::writeConfig(const QString& mqtt)
{
    QFile file(m_dir.filePath(QStringLiteral("server.conf")));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QStringLiteral("[Server]\nPort=%1\n%2").arg(m_port).arg(mqtt).toUtf8());
}

bool tst_HubReload::hangUpAndWaitFor(const QByteArray& line)
{
    return HangUpAndWaitFor(m_server, m_log, line, RUN_TIMEOUT);
}

void tst_HubReload::brokerSettingsReconnectTheHub()
{
    TestBroker broker;
    QString error;
    if (!broker.start({}, &error))
        QSKIP(qPrintable(QStringLiteral("no mosquitto: ") + error));
    TestSubscriber subscriber;
    QVERIFY2(subscriber.start(broker, QStringLiteral("#"), &error), qPrintable(error));
    QVERIFY(m_dir.isValid());
    m_port = FreeLoopbackPort();
    QVERIFY(m_port != 0);
    writeConfig(QString());
    m_server.setProcessEnvironment(ProgramEnvironment(m_dir.path()));
    m_server.start(QStringLiteral(SERVER_PATH),
                   {QStringLiteral("--headless"), QStringLiteral("--config"),
                    m_dir.filePath(QStringLiteral("server.conf"))});
    QVERIFY(WaitUntilListening(m_port, RUN_TIMEOUT,
                               [&] { return m_server.state() == QProcess::NotRunning; }));

    // No hub at start; the reload makes one on the broker now named.
    writeConfig(QStringLiteral("[MQTT]\nBroker=%1\nSite=hall-a\n").arg(broker.url()));
    QVERIFY2(hangUpAndWaitFor("configuration reloaded: the MQTT hub connects again"),
             m_log.constData());
    QVERIFY2(subscriber.waitFor(QStringLiteral("quillon/hall-a/status"), RUN_TIMEOUT,
                                [](const QByteArray& p) { return p == "online"; }),
             m_log.constData());

    // Another site: the old prefix goes offline, the new one comes online.
    writeConfig(QStringLiteral("[MQTT]\nBroker=%1\nSite=hall-b\n").arg(broker.url()));
    QVERIFY2(hangUpAndWaitFor("configuration reloaded: the MQTT hub connects again"),
             m_log.constData());
    QVERIFY(subscriber.waitFor(QStringLiteral("quillon/hall-a/status"), RUN_TIMEOUT,
                               [](const QByteArray& p) { return p == "offline"; }));
    QVERIFY(subscriber.waitFor(QStringLiteral("quillon/hall-b/status"), RUN_TIMEOUT,
                               [](const QByteArray& p) { return p == "online"; }));

    // The same settings again: the hub stays as it is.
    QVERIFY2(hangUpAndWaitFor("configuration reloaded: nothing changed"), m_log.constData());
    QCOMPARE(m_server.state(), QProcess::Running);
    m_server.terminate();
    QVERIFY(m_server.waitForFinished(RUN_TIMEOUT));
    QCOMPARE(m_server.exitCode(), 0);
}

QTEST_GUILESS_MAIN(tst_HubReload)
#include "tst_hubreload.moc"
