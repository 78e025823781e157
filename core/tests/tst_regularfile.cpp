#include "logcapture.h"
#include "logcategories.h"
#include "regularfile.h"
#include "server/serversettings.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

// A file a configuration names is read only when it is a small regular file, without blocking:
// anything else is one error saying why.
class tst_RegularFile : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void readsOnlySmallRegularFiles_data();
    void readsOnlySmallRegularFiles();
    void passwordFileIsAFileToo();
    void openSecretIsWarnedOf_data();
    void openSecretIsWarnedOf();

private:
    QTemporaryDir m_dir;
};

void tst_RegularFile::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QFile small(m_dir.filePath(QStringLiteral("small")));
    QVERIFY(small.open(QIODevice::WriteOnly));
    small.write("line one\nline two\n");
    small.close();
    QFile limit(m_dir.filePath(QStringLiteral("limit")));
    QVERIFY(limit.open(QIODevice::WriteOnly));
    QVERIFY(limit.resize(RegularFile::MAX_BYTES));
    limit.close();
    QFile big(m_dir.filePath(QStringLiteral("big")));
    QVERIFY(big.open(QIODevice::WriteOnly));
    QVERIFY(big.resize(RegularFile::MAX_BYTES + 1));
    big.close();
    QCOMPARE(::mkfifo(QFile::encodeName(m_dir.filePath(QStringLiteral("fifo"))).constData(), 0600),
             0);
}

void tst_RegularFile::readsOnlySmallRegularFiles_data()
{
    QTest::addColumn<QString>("path"); // relative: in the test's directory
    QTest::addColumn<qint64>("bytes"); // read; -1: refused
    QTest::addColumn<QString>("why");
    QTest::newRow("small file") << QStringLiteral("small") << qint64(18) << QString();
    QTest::newRow("null device") << QStringLiteral("/dev/null") << qint64(-1)
                                 << QStringLiteral("it is a device, not a file");
    QTest::newRow("exactly the bound")
        << QStringLiteral("limit") << RegularFile::MAX_BYTES << QString();
    QTest::newRow("one byte more")
        << QStringLiteral("big") << qint64(-1) << QStringLiteral("it is larger than 1048576 bytes");
    QTest::newRow("FIFO without a writer")
        << QStringLiteral("fifo") << qint64(-1) << QStringLiteral("it is a FIFO, not a file");
    QTest::newRow("endless device") << QStringLiteral("/dev/zero") << qint64(-1)
                                    << QStringLiteral("it is a device, not a file");
    QTest::newRow("random device") << QStringLiteral("/dev/urandom") << qint64(-1)
                                   << QStringLiteral("it is a device, not a file");
    QTest::newRow("directory") << QStringLiteral(".") << qint64(-1)
                               << QStringLiteral("it is a directory");
    QTest::newRow("missing") << QStringLiteral("none") << qint64(-1)
                             << QStringLiteral("No such file or directory");
}

void tst_RegularFile::readsOnlySmallRegularFiles()
{
    QFETCH(QString, path);
    QFETCH(qint64, bytes);
    QFETCH(QString, why);
    if (!path.startsWith(QLatin1Char('/')))
        path = m_dir.filePath(path);
    QElapsedTimer clock;
    clock.start();
    QString error;
    const std::optional<QByteArray> read = RegularFile::Read(path, &error);
    QCOMPARE(read.has_value(), bytes >= 0);
    if (read)
        QCOMPARE(read->size(), bytes);
    QCOMPARE(error, why);
    QCOMPARE(RegularFile::Check(path), why);
}

void tst_RegularFile::passwordFileIsAFileToo()
{
    // Named in the configuration: refused when the file is read, naming the path and why.
    QFile conf(m_dir.filePath(QStringLiteral("server.conf")));
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write("[MQTT]\nBroker=mqtt://127.0.0.1:1883\nPasswordFile=" +
               QFile::encodeName(m_dir.filePath(QStringLiteral("fifo"))) + "\n");
    conf.close();
    QString error;
    QVERIFY(!ServerSettings::Load(conf.fileName(), true, &error));
    QVERIFY2(error.contains(m_dir.filePath(QStringLiteral("fifo"))) &&
                 error.contains(QStringLiteral("it is a FIFO, not a file")),
             qPrintable(error));
    ServerSettings settings;
    settings.mqttPasswordFile = QStringLiteral("/dev/zero");
    QVERIFY(!settings.readPassword(&error));
    QCOMPARE(error, QStringLiteral("MQTT password file /dev/zero cannot be read: it is a device, "
                                   "not a file"));
}

void tst_RegularFile::openSecretIsWarnedOf_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("warned");
    QTest::newRow("owner only") << 0600 << false;
    QTest::newRow("owner read only") << 0400 << false;
    QTest::newRow("group may read") << 0640 << true;
    QTest::newRow("anyone may read") << 0644 << true;
    QTest::newRow("others only") << 0604 << true;
}

void tst_RegularFile::openSecretIsWarnedOf()
{
    QFETCH(int, mode);
    QFETCH(bool, warned);
    const QString path = m_dir.filePath(QStringLiteral("secret.key"));
    QFile key(path);
    QVERIFY(key.open(QIODevice::WriteOnly | QIODevice::Truncate));
    key.close();
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
    LogCapture log("quillon.server.link");
    RegularFile::WarnIfOpenToOthers(path, lcServerLink);
    const QStringList warnings = log.at(QtWarningMsg);
    if (!warned) {
        QCOMPARE(warnings, QStringList());
        return;
    }
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings.first().startsWith(
                 path + QStringLiteral(" is readable by its group or others (mode 0%1)")
                            .arg(mode, 3, 8, QLatin1Char('0'))),
             qPrintable(warnings.first()));
}

QTEST_GUILESS_MAIN(tst_RegularFile)
#include "tst_regularfile.moc"
