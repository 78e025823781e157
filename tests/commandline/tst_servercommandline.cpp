#include <QDir>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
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
    void headlessListensUntilSigterm();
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
    QTest::newRow("--help lists the unattended options")
        << QStringList{QStringLiteral("--help")} << 0 << QString()
        << QStringList{QStringLiteral("--headless"),
                       QStringLiteral("--port <n>"),
                       QStringLiteral("--mqtt <url>"),
                       QStringLiteral("--mqtt-user <name>"),
                       QStringLiteral("--mqtt-password-file <file>"),
                       QStringLiteral("--site <name>"),
                       QStringLiteral("--config <file>")};
    QTest::newRow("bad port") << QStringList{QStringLiteral("--headless"), QStringLiteral("--port"),
                                             QStringLiteral("70000")}
                              << 1 << QString()
                              << QStringList{QStringLiteral("--port 70000 is not a port number")};
    QTest::newRow("bad broker") << QStringList{QStringLiteral("--headless"),
                                               QStringLiteral("--mqtt"),
                                               QStringLiteral("tcp://127.0.0.1:1883")}
                                << 1 << QString()
                                << QStringList{QStringLiteral("is not mqtt://HOST:PORT")};
    QTest::newRow("missing config")
        << QStringList{QStringLiteral("--headless"), QStringLiteral("--config"),
                       QStringLiteral("/nonexistent/quillon.conf")}
        << 1 << QString()
        << QStringList{QStringLiteral("configuration file /nonexistent/quillon.conf not found")};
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

void tst_ServerCommandLine::headlessListensUntilSigterm()
{
    // No display, the port from the file, overridden by --port; SIGTERM ends it with 0.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    quint16 port = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    QFile config(dir.filePath(QStringLiteral("server.conf")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write("[Server]\nPort=1\n");
    config.close();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    environment.insert(QStringLiteral("XDG_STATE_HOME"), dir.path());
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    QProcess server;
    server.setProcessEnvironment(environment);
    server.start(QStringLiteral(SERVER_PATH),
                 {QStringLiteral("--headless"), QStringLiteral("--config"), config.fileName(),
                  QStringLiteral("--port"), QString::number(port)});
    QVERIFY(server.waitForStarted(RUN_TIMEOUT));
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     QTcpSocket socket;
                     socket.connectToHost(QHostAddress::LocalHost, port);
                     return socket.waitForConnected(500) || server.state() == QProcess::NotRunning;
                 },
                 RUN_TIMEOUT),
             "the headless server does not listen");
    QCOMPARE(server.state(), QProcess::Running);
    server.terminate(); // SIGTERM
    QVERIFY(server.waitForFinished(RUN_TIMEOUT));
    QCOMPARE(server.exitStatus(), QProcess::NormalExit);
    QCOMPARE(server.exitCode(), 0);
    const QString err = QString::fromUtf8(server.readAllStandardError());
    QVERIFY2(err.contains(QStringLiteral("]开始侦听")), qPrintable(err));
    // Its lasting log stays.
    QVERIFY(!QDir(dir.filePath(QStringLiteral("quillon")))
                 .entryList({QStringLiteral("quillon_server-*.log")})
                 .isEmpty());
}

QTEST_GUILESS_MAIN(tst_ServerCommandLine)
#include "tst_servercommandline.moc"
