#include "configfilepath.h"
#include "scriptedmessageboxes.h"
#include "server/serversettings.h"
#include "terminal/pubini.h"
#include "terminal/terminalconfig.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Where the configuration file stands: a folder of its own, away from the working directory.
const QString CONFIG_FOLDER = QStringLiteral("conf");
// The other half of a pair that must be set together, given whole so that it resolves to itself.
const QString PARTNER_FILE = QStringLiteral("/etc/quillon/partner.pem");

struct FileKey
{
    const char* program; // "server" or "terminal"
    const char* section;
    const char* key;
    const char* partner; // a key that must be set beside it, or nullptr
};

// Every key of both programs' configuration files that names a file.
const FileKey FILE_KEYS[] = {
    {"server", "MQTT", "PasswordFile", nullptr},
    {"server", "MQTT", "CaFile", nullptr},
    {"server", "MQTT", "CertFile", "KeyFile"},
    {"server", "MQTT", "KeyFile", "CertFile"},
    {"server", "TLS", "Cert", nullptr},
    {"server", "TLS", "Key", nullptr},
    {"server", "TLS", "CA", nullptr},
    {"server", "TLS", "CRL", nullptr},
    {"terminal", "Security", "CAFile", nullptr},
    {"terminal", "Security", "CertFile", nullptr},
    {"terminal", "Security", "KeyFile", nullptr},
    {"terminal", "Security", "CRLFile", nullptr},
};

// The file the server's settings hold for a key.
QString ServerValue(const ServerSettings& settings, const QString& section, const QString& key)
{
    if (section == QStringLiteral("MQTT")) {
        if (key == QStringLiteral("PasswordFile"))
            return settings.mqttPasswordFile;
        if (key == QStringLiteral("CaFile"))
            return settings.mqttCaFile;
        if (key == QStringLiteral("CertFile"))
            return settings.mqttCertFile;
        if (key == QStringLiteral("KeyFile"))
            return settings.mqttKeyFile;
    }
    if (key == QStringLiteral("Cert"))
        return settings.tlsFiles.certFile;
    if (key == QStringLiteral("Key"))
        return settings.tlsFiles.keyFile;
    if (key == QStringLiteral("CA"))
        return settings.tlsFiles.caFile;
    if (key == QStringLiteral("CRL"))
        return settings.tlsFiles.crlFile;
    return QStringLiteral("(no such key)");
}

QString TerminalValue(const TerminalConfig& config, const QString& key)
{
    if (key == QStringLiteral("CAFile"))
        return config.security.caFile;
    if (key == QStringLiteral("CertFile"))
        return config.security.certFile;
    if (key == QStringLiteral("KeyFile"))
        return config.security.keyFile;
    if (key == QStringLiteral("CRLFile"))
        return config.security.crlFile;
    return QStringLiteral("(no such key)");
}
} // namespace

// Every file key of both programs' configuration files names its file relative to that file,
// never to the working directory the program was started in.
class tst_ConfigFileKeys : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void fileKeyIsRelativeToItsFile_data();
    void fileKeyIsRelativeToItsFile();

private:
    QTemporaryDir m_workingDirectory; // where the test runs from: no key may resolve here
    QString m_previousDirectory;
};

void tst_ConfigFileKeys::initTestCase()
{
    QVERIFY(m_workingDirectory.isValid());
    m_previousDirectory = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_workingDirectory.path()));
}

void tst_ConfigFileKeys::cleanupTestCase()
{
    QDir::setCurrent(m_previousDirectory);
}

void tst_ConfigFileKeys::fileKeyIsRelativeToItsFile_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("partner");
    QTest::addColumn<QString>("value");    // as written in the file
    QTest::addColumn<QString>("expected"); // <conf>: the configuration file's folder

    struct Form
    {
        const char* name;
        QString value;
        QString expected;
    };
    const Form forms[] = {
        {"relative", QStringLiteral("tls/site file.pem"),
         QStringLiteral("<conf>/tls/site file.pem")},
        {"relative upwards, blanks around", QStringLiteral("  ../keys/site.pem "),
         QStringLiteral("<top>/keys/site.pem")},
        {"absolute", QStringLiteral("/etc/quillon/site.pem"),
         QStringLiteral("/etc/quillon/site.pem")},
        {"tilde is no home folder", QStringLiteral("~/site.pem"),
         QStringLiteral("<conf>/~/site.pem")},
        {"empty: no file", QString(), QString()},
    };
    for (const FileKey& key : FILE_KEYS) {
        for (const Form& form : forms) {
            QTest::addRow("%s [%s] %s, %s", key.program, key.section, key.key, form.name)
                << QString::fromLatin1(key.program) << QString::fromLatin1(key.section)
                << QString::fromLatin1(key.key) << QString::fromLatin1(key.partner) << form.value
                << form.expected;
        }
    }
}

void tst_ConfigFileKeys::fileKeyIsRelativeToItsFile()
{
    QFETCH(QString, program);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, partner);
    QFETCH(QString, value);
    QFETCH(QString, expected);
    QTemporaryDir top;
    QVERIFY(top.isValid());
    QVERIFY(QDir(top.path()).mkdir(CONFIG_FOLDER));
    const QString folder = top.filePath(CONFIG_FOLDER);
    expected.replace(QStringLiteral("<conf>"), folder).replace(QStringLiteral("<top>"), top.path());

    QString lines = QStringLiteral("[%1]\r\n%2=%3\r\n").arg(section, key, value);
    if (!partner.isEmpty() && !value.isEmpty())
        lines += QStringLiteral("%1=%2\r\n").arg(partner, PARTNER_FILE);
    QString resolved;
    if (program == QStringLiteral("server")) {
        const QString path = folder + QStringLiteral("/quillon_server.conf");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[MQTT]\r\nBroker=mqtts://broker.lan\r\n");
        file.write(lines.toUtf8());
        file.close();
        QString error;
        // Named as an operator would name it from the working directory.
        const std::optional<ServerSettings> settings =
            ServerSettings::load(QDir::current().relativeFilePath(path), true, &error);
        QVERIFY2(settings, qPrintable(error));
        resolved = ServerValue(*settings, section, key);
    } else {
        ScriptedMessageBoxes boxes;
        const QString path = folder + QStringLiteral("/Save.ini");
        QFile original(QStringLiteral(QUILLON_DEFAULT_INI));
        QVERIFY(original.open(QIODevice::ReadOnly));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(original.readAll());
        file.write(QStringEncoder("GBK")(lines));
        file.close();
        const Pub_Ini ini(folder);
        resolved = TerminalValue(TerminalConfig::read(ini, path), key);
        QCOMPARE(boxes.boxes().size(), 0);
    }
    QCOMPARE(resolved, expected);
    // The one helper gives the same answer, whichever way the file was named.
    QCOMPARE(ConfigFilePath(folder + QStringLiteral("/any.conf"), value), expected);
}

QTEST_GUILESS_MAIN(tst_ConfigFileKeys)
#include "tst_configfilekeys.moc"
