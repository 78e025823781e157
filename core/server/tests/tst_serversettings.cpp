#include "server/servercommandline.h"
#include "server/serversettings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The server's configuration file: what it sets, what it refuses, and where it is looked for.
class tst_ServerSettings : public QObject
{
    Q_OBJECT
private slots:
    void load_data();
    void load();
    void missingFile();
    void brokerUrl_data();
    void brokerUrl();
    void defaultPathAndPrefix();
    void passwordFile();
    void history_data();
    void history();
    void logCaps_data();
    void logCaps();
    void booleanWords_data();
    void booleanWords();
};

void tst_ServerSettings::load_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("error"); // part of the refusal; empty: loaded
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("listen");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("empty file: defaults")
        << QByteArray() << QString() << 50000 << false
        << QStringLiteral("quillon/") + QSysInfo::machineHostName();
    QTest::newRow("all set") << QByteArray("[Server]\nPort=50100\nListenAtStart=true\n[MQTT]\n"
                                           "Broker=mqtts://broker.lan:8884\nUser=q\nSite=hall A\n"
                                           "[Alerts]\nSound= aplay /usr/share/alert.wav \n")
                             << QString() << 50100 << true << QStringLiteral("quillon/hall_A");
    QTest::newRow("own prefix, trailing slash")
        << QByteArray("[MQTT]\nTopicPrefix=plant/alarms/\n") << QString() << 50000 << false
        << QStringLiteral("plant/alarms");
    QTest::newRow("port too large") << QByteArray("[Server]\nPort=65536\n")
                                    << QStringLiteral("Port must be") << 0 << false << QString();
    QTest::newRow("port not a number") << QByteArray("[Server]\nPort=fifty\n")
                                       << QStringLiteral("Port must be") << 0 << false << QString();
    QTest::newRow("broker without scheme")
        << QByteArray("[MQTT]\nBroker=broker.lan:1883\n") << QStringLiteral("is not mqtt://") << 0
        << false << QString();
    QTest::newRow("client certificate without its key")
        << QByteArray("[MQTT]\nBroker=mqtts://broker.lan\nCertFile=hub.crt\n")
        << QStringLiteral("[MQTT] CertFile and KeyFile") << 0 << false << QString();
    QTest::newRow("client key without its certificate")
        << QByteArray("[MQTT]\nBroker=mqtts://broker.lan\nKeyFile=hub.key\n")
        << QStringLiteral("[MQTT] CertFile and KeyFile") << 0 << false << QString();
    QTest::newRow("wildcard in prefix") << QByteArray("[MQTT]\nTopicPrefix=quillon/#\n")
                                        << QStringLiteral("wildcard") << 0 << false << QString();
}

void tst_ServerSettings::load()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, error);
    QFETCH(int, port);
    QFETCH(bool, listen);
    QFETCH(QString, prefix);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quillon_server.conf"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(contents);
    file.close();
    QString refusal;
    const std::optional<ServerSettings> settings = ServerSettings::Load(path, true, &refusal);
    if (!error.isEmpty()) {
        QVERIFY(!settings);
        QVERIFY2(refusal.contains(error) && refusal.contains(path), qPrintable(refusal));
        return;
    }
    QVERIFY2(settings, qPrintable(refusal));
    QVERIFY(settings->fromFile);
    QCOMPARE(int(settings->port), port);
    QCOMPARE(settings->listenAtStart, listen);
    QCOMPARE(settings->prefix(), prefix);
    QCOMPARE(settings->alertSound, contents.contains("[Alerts]")
                                       ? QStringLiteral("aplay /usr/share/alert.wav")
                                       : QString());
}

// Loads the same absent path twice, changing only the second argument: false gives defaults, true
// gives a refusal.
void tst_ServerSettings::missingFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("none.conf"));
    QString error;
    // Looked for by default: the window's behaviour of old, no hub.
    const auto defaults = ServerSettings::Load(path, false, &error);
    QVERIFY(defaults);
    QVERIFY(!defaults->fromFile);
    QCOMPARE(defaults->port, ServerSettings::DEFAULT_PORT);
    QVERIFY(defaults->mqttUrl.isEmpty());
    // Named with --config: an error.
    QVERIFY(!ServerSettings::Load(path, true, &error));
    QVERIFY(error.contains(path));
}

void tst_ServerSettings::brokerUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("tls");
    QTest::newRow("mqtt with port")
        << "mqtt://127.0.0.1:1884" << true << "127.0.0.1" << 1884 << false;
    // Without a port the scheme decides: 1883 for mqtt, 8883 for mqtts. The scheme alone also sets
    // tls.
    QTest::newRow("mqtt default port") << "mqtt://broker" << true << "broker" << 1883 << false;
    QTest::newRow("mqtts default port") << "mqtts://broker" << true << "broker" << 8883 << true;
    // The brackets only keep the address apart from the port in the URL; the host comes back
    // without them.
    QTest::newRow("ipv6") << "mqtt://[::1]:1883" << true << "::1" << 1883 << false;
    QTest::newRow("other scheme") << "http://broker:1883" << false << "" << 0 << false;
    // The user name and the password file have settings of their own, so a URL carrying
    // credentials is refused as a whole.
    QTest::newRow("credentials in url") << "mqtt://user:pw@broker" << false << "" << 0 << false;
    QTest::newRow("path") << "mqtt://broker/topic" << false << "" << 0 << false;
    QTest::newRow("no host") << "mqtt://:1883" << false << "" << 0 << false;
    QTest::newRow("bad port") << "mqtt://broker:99999" << false << "" << 0 << false;
}

void tst_ServerSettings::brokerUrl()
{
    QFETCH(QString, url);
    QFETCH(bool, valid);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(bool, tls);
    const auto broker = ServerSettings::ParseBroker(url);
    QCOMPARE(bool(broker), valid);
    // Refused rows end here, since an empty optional must not be dereferenced; their host, port
    // and tls are fillers.
    if (!broker)
        return;
    QCOMPARE(broker->host, host);
    QCOMPARE(int(broker->port), port);
    QCOMPARE(broker->tls, tls);
}

// First checks how the program's directory and the environment choose the default path, then how
// command-line options are laid over a loaded file.
void tst_ServerSettings::defaultPathAndPrefix()
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QCOMPARE(ServerSettings::DefaultPath(QStringLiteral("/usr/local/bin")),
             config.path() + QStringLiteral("/quillon/quillon_server.conf"));
    // XDG_CONFIG_HOME is still set here, yet the result lies under /etc: for this program
    // directory the variable does not count.
    QCOMPARE(ServerSettings::DefaultPath(QStringLiteral("/opt/quillon/server")),
             QStringLiteral("/etc/quillon/quillon_server.conf"));
    // The XDG rules tell programs to ignore a relative path, so the lookup falls back to .config
    // in the home directory.
    qputenv("XDG_CONFIG_HOME", "relative/dir");
    QCOMPARE(ServerSettings::DefaultPath(QStringLiteral("/usr/local/bin")),
             QDir::homePath() + QStringLiteral("/.config/quillon/quillon_server.conf"));
    qunsetenv("XDG_CONFIG_HOME");

    // Options over the file: each one replaces the file's value.
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("s.conf")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[Server]\nPort=50001\n[MQTT]\nBroker=mqtt://a:1\nUser=fileuser\nSite=file\n");
    file.close();
    // Only port and site are given as options. The port goes from 50001 to 50002 and the site from
    // "file" to "cli", while the user and broker must come through from the file unchanged.
    ServerCommandLine line;
    line.configPath = file.fileName();
    line.port = 50002;
    line.site = QStringLiteral("cli");
    QString error;
    auto settings = line.settings(QStringLiteral("/usr/bin"), &error);
    QVERIFY2(settings, qPrintable(error));
    QCOMPARE(int(settings->port), 50002);
    QCOMPARE(settings->prefix(), QStringLiteral("quillon/cli"));
    QCOMPARE(settings->mqttUser, QStringLiteral("fileuser"));
    QCOMPARE(settings->mqttUrl, QStringLiteral("mqtt://a:1"));
}

void tst_ServerSettings::passwordFile()
{
    QTemporaryDir dir;
    ServerSettings settings;
    QString error;
    QCOMPARE(settings.readPassword(&error), std::optional<QString>(QString()));
    settings.mqttPasswordFile = dir.filePath(QStringLiteral("missing"));
    QVERIFY(!settings.readPassword(&error));
    QVERIFY(error.contains(settings.mqttPasswordFile));
    QFile file(dir.filePath(QStringLiteral("pw")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("pass word\r\nsecond line\n");
    file.close();
    settings.mqttPasswordFile = file.fileName();
    QCOMPARE(settings.readPassword(&error), std::optional<QString>(QStringLiteral("pass word")));
}

void tst_ServerSettings::history_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("error");     // part of the refusal; empty: loaded
    QTest::addColumn<QString>("described"); // the store; "%DIR%" stands for the file's directory
    QTest::addColumn<int>("days");
    QTest::addColumn<qint64>("megabytes");
    QTest::addColumn<QString>("password"); // read from the file "pw" beside it
    QTest::newRow("none: the state directory's file")
        << QByteArray() << QString() << HistoryLocation::DefaultPath() << 400 << qint64(4096)
        << QString();
    QTest::newRow("a file beside the configuration")
        << QByteArray("[History]\nDatabase=h.sqlite\nDays=30\nMaxMegabytes=10\n") << QString()
        << QStringLiteral("%DIR%/h.sqlite") << 30 << qint64(10) << QString();
    QTest::newRow("PostgreSQL with its password file")
        << QByteArray("[History]\nDatabase=postgresql://quillon@db.lan/history\nPasswordFile=pw\n")
        << QString() << QStringLiteral("postgresql://quillon@db.lan:5432/history") << 400
        << qint64(4096) << QStringLiteral("s3cret");
    QTest::newRow("password in the setting")
        << QByteArray("[History]\nDatabase=postgresql://q:pw@db.lan/history\n")
        << QStringLiteral("[History] Database") << QString() << 0 << qint64(0) << QString();
    QTest::newRow("days 0") << QByteArray("[History]\nDays=0\n")
                            << QStringLiteral("[History] Days 0") << QString() << 0 << qint64(0)
                            << QString();
    QTest::newRow("megabytes not a number")
        << QByteArray("[History]\nMaxMegabytes=lots\n") << QStringLiteral("MaxMegabytes lots")
        << QString() << 0 << qint64(0) << QString();
}

void tst_ServerSettings::history()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, error);
    QFETCH(QString, described);
    QFETCH(int, days);
    QFETCH(qint64, megabytes);
    QFETCH(QString, password);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quillon_server.conf"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(contents);
    file.close();
    QFile pw(dir.filePath(QStringLiteral("pw")));
    QVERIFY(pw.open(QIODevice::WriteOnly));
    pw.write("s3cret\n");
    pw.close();
    QString refusal;
    const std::optional<ServerSettings> settings = ServerSettings::Load(path, true, &refusal);
    if (!error.isEmpty()) {
        QVERIFY(!settings);
        QVERIFY2(refusal.contains(error) && refusal.contains(path), qPrintable(refusal));
        return;
    }
    QVERIFY2(settings, qPrintable(refusal));
    QCOMPARE(settings->history.describe(),
             QString(described).replace(QStringLiteral("%DIR%"), dir.path()));
    QCOMPARE(settings->historyDays, days);
    QCOMPARE(settings->historyMaxBytes, megabytes << 20);
    const std::optional<HistoryLocation> where = settings->historyWithPassword(&refusal);
    QVERIFY2(where, qPrintable(refusal));
    QCOMPARE(where->password, password);
}

void tst_ServerSettings::logCaps_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("error"); // part of the refusal; empty: loaded
    QTest::addColumn<qint64>("daily");  // megabytes
    QTest::addColumn<qint64>("total");
    QTest::newRow("defaults: a day at 50 commands/s")
        << QByteArray() << QString() << qint64(1024) << qint64(10240);
    QTest::newRow("both set") << QByteArray("[Log]\nDailyMegabytes=200\nTotalMegabytes= 3000 \n")
                              << QString() << qint64(200) << qint64(3000);
    QTest::newRow("a small day under the default total")
        << QByteArray("[Log]\nDailyMegabytes=1\n") << QString() << qint64(1) << qint64(10240);
    QTest::newRow("daily 0") << QByteArray("[Log]\nDailyMegabytes=0\n")
                             << QStringLiteral("[Log] DailyMegabytes 0 is not a number")
                             << qint64(0) << qint64(0);
    QTest::newRow("daily with a unit")
        << QByteArray("[Log]\nDailyMegabytes=1G\n") << QStringLiteral("[Log] DailyMegabytes 1G")
        << qint64(0) << qint64(0);
    QTest::newRow("total negative")
        << QByteArray("[Log]\nTotalMegabytes=-5\n") << QStringLiteral("[Log] TotalMegabytes -5")
        << qint64(0) << qint64(0);
    QTest::newRow("total below one day")
        << QByteArray("[Log]\nDailyMegabytes=2048\nTotalMegabytes=1024\n")
        << QStringLiteral("[Log] TotalMegabytes 1024 is less than DailyMegabytes 2048") << qint64(0)
        << qint64(0);
}

void tst_ServerSettings::logCaps()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, error);
    QFETCH(qint64, daily);
    QFETCH(qint64, total);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quillon_server.conf"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(contents);
    file.close();
    QString refusal;
    const std::optional<ServerSettings> settings = ServerSettings::Load(path, true, &refusal);
    if (!error.isEmpty()) {
        QVERIFY(!settings);
        QVERIFY2(refusal.contains(error) && refusal.contains(path), qPrintable(refusal));
        return;
    }
    QVERIFY2(settings, qPrintable(refusal));
    QCOMPARE(settings->logDailyBytes, daily << 20);
    QCOMPARE(settings->logTotalBytes, total << 20);
    // The default day holds 50 commands/s for 24 h at the record's 200 B a line.
    if (contents.isEmpty())
        QVERIFY(settings->logDailyBytes >= qint64(50) * 24 * 3600 * 200);
}

void tst_ServerSettings::booleanWords_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<int>("listen"); // -1: refused, naming the key
    QTest::addColumn<int>("tlsOnly");
    QTest::addColumn<QString>("key");
    QTest::newRow("true, yes") << QByteArray("[Server]\nListenAtStart=true\n[TLS]\nOnly=yes\n") << 1
                               << 1 << QString();
    QTest::newRow("no must not turn TLS-only on")
        << QByteArray("[TLS]\nOnly=no\n") << 0 << 0 << QString();
    QTest::newRow("off must not turn TLS-only on")
        << QByteArray("[TLS]\nOnly=off\n") << 0 << 0 << QString();
    QTest::newRow("other case and blanks")
        << QByteArray("[Server]\nListenAtStart= On \n[TLS]\nOnly=FALSE\n") << 1 << 0 << QString();
    QTest::newRow("digits") << QByteArray("[Server]\nListenAtStart=1\n[TLS]\nOnly=0\n") << 1 << 0
                            << QString();
    QTest::newRow("a word of its own")
        << QByteArray("[TLS]\nOnly=maybe\n") << -1 << -1
        << QStringLiteral(
               "[TLS] Only must be true, false, yes, no, on, off, 1 or 0, not \"maybe\"");
    QTest::newRow("a number that is no boolean")
        << QByteArray("[Server]\nListenAtStart=2\n") << -1 << -1
        << QStringLiteral("[Server] ListenAtStart must be");
    QTest::newRow("the log file's switch too") << QByteArray("[Log]\nFile=off please\n") << -1 << -1
                                               << QStringLiteral("[Log] File must be");
    QTest::newRow("empty") << QByteArray("[TLS]\nOnly=\n") << -1 << -1
                           << QStringLiteral("[TLS] Only must be");
}

void tst_ServerSettings::booleanWords()
{
    QFETCH(QByteArray, contents);
    QFETCH(int, listen);
    QFETCH(int, tlsOnly);
    QFETCH(QString, key);
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("quillon_server.conf")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(contents);
    file.close();
    QString error;
    const std::optional<ServerSettings> settings =
        ServerSettings::Load(file.fileName(), true, &error);
    if (listen < 0) {
        QVERIFY(!settings);
        QVERIFY2(error.startsWith(file.fileName() + QStringLiteral(": ") + key), qPrintable(error));
        return;
    }
    QVERIFY2(settings, qPrintable(error));
    QCOMPARE(settings->listenAtStart, listen == 1);
    QCOMPARE(settings->tlsOnly, tlsOnly == 1);
}

// Runs on a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(tst_ServerSettings)
#include "tst_serversettings.moc"
