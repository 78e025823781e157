#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {
constexpr int RUN_TIMEOUT = 30000; // milliseconds
} // namespace

// The server's --help and --version, which answer without a display.
class tst_ServerCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void answersAndEnds_data();
    void answersAndEnds();
};

void tst_ServerCommandLine::answersAndEnds_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");       // all of standard output, when not null
    QTest::addColumn<QStringList>("contains"); // parts of standard output, or of standard error
    const QString version = QStringLiteral("quillon_server " PROJECT_VERSION "\n");
    QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << 0 << version
                               << QStringList();
    QTest::newRow("-v") << QStringList{QStringLiteral("-v")} << 0 << version << QStringList();
    QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << 0 << QString()
                            << QStringList{
                                   QStringLiteral("Usage: "), QStringLiteral("Quillon服务器"),
                                   QStringLiteral("-h, --help"), QStringLiteral("-v, --version")};
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--bogus")} << 1 << QString()
                                    << QStringList{QStringLiteral("Unknown option 'bogus'")};
}

void tst_ServerCommandLine::answersAndEnds()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QFETCH(QStringList, contains);

    // Its own runtime and state directories: a running server or its log are left alone.
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.insert(QStringLiteral("XDG_STATE_HOME"), runtime.path());
    // Help and version need no display; an unknown option is refused before any window opens.
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    if (exitCode != 0)
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess server;
    server.setProcessEnvironment(environment);
    server.start(QStringLiteral(SERVER_PATH), arguments);
    QVERIFY(server.waitForFinished(RUN_TIMEOUT));
    QCOMPARE(server.exitStatus(), QProcess::NormalExit);
    const QString out = QString::fromUtf8(server.readAllStandardOutput());
    const QString err = QString::fromUtf8(server.readAllStandardError());
    QCOMPARE(server.exitCode(), exitCode);
    if (!output.isNull())
        QCOMPARE(out, output);
    for (const QString& part : contains)
        QVERIFY2((exitCode == 0 ? out : err).contains(part), qPrintable(out + err));
}

QTEST_GUILESS_MAIN(tst_ServerCommandLine)
#include "tst_servercommandline.moc"
