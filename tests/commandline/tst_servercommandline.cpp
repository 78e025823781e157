#include "programrun.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>

namespace {
constexpr int RUN_TIMEOUT = 30000; // milliseconds
const QString SERVER = QStringLiteral(SERVER_PATH);
const QString TERMINAL = QStringLiteral(TERMINAL_PATH);
const QString ALARMSIM = QStringLiteral(ALARMSIM_PATH);
const QString OFFSCREEN = QStringLiteral("offscreen");
} // namespace

// Both programs' command lines, read before any display is opened: help and version answer,
// a bad option or a stray argument ends with "program: message" and the usage status 2.
class tst_ServerCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void answersAndEnds_data();
    void answersAndEnds();
    void manPageNamesEveryOption_data();
    void manPageNamesEveryOption();
    void headlessListensUntilSigterm();
    void busyPortIsTriedAgainLater();
};

void tst_ServerCommandLine::answersAndEnds_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("platform"); // empty: no display and no platform plugin at all
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");       // all of standard output, or of standard error
    QTest::addColumn<QStringList>("contains"); // parts of standard output (error on failure)
    const QString version = QStringLiteral("quillon_server " PROJECT_VERSION "\n");
    QTest::newRow("--version") << SERVER << QStringList{QStringLiteral("--version")} << QString()
                               << 0 << version << QStringList();
    QTest::newRow("-v") << SERVER << QStringList{QStringLiteral("-v")} << QString() << 0 << version
                        << QStringList();
    QTest::newRow("--help, in English")
        << SERVER << QStringList{QStringLiteral("--help")} << QString() << 0 << QString()
        << QStringList{QStringLiteral("Usage: quillon_server [options]\n"),
                       QStringLiteral("Quillon server: "), QStringLiteral("-h, --help"),
                       QStringLiteral("-v, --version")};
    QTest::newRow("unknown option, no display")
        << SERVER << QStringList{QStringLiteral("--bogus")} << QString() << 2
        << QStringLiteral("quillon_server: Unknown option 'bogus'.\n") << QStringList();
    QTest::newRow("unknown option, a display")
        << SERVER << QStringList{QStringLiteral("--bogus")} << OFFSCREEN << 2
        << QStringLiteral("quillon_server: Unknown option 'bogus'.\n") << QStringList();
    QTest::newRow("stray argument")
        << SERVER << QStringList{QStringLiteral("stray")} << OFFSCREEN << 2
        << QStringLiteral("quillon_server: unexpected argument 'stray'\n") << QStringList();
    QTest::newRow("terminal --version")
        << TERMINAL << QStringList{QStringLiteral("--version")} << QString() << 0
        << QStringLiteral("quillon_terminal " PROJECT_VERSION "\n") << QStringList();
    QTest::newRow("simulator --version")
        << ALARMSIM << QStringList{QStringLiteral("--version")} << QString() << 0
        << QStringLiteral("quillon_alarmsim " PROJECT_VERSION "\n") << QStringList();
    QTest::newRow("terminal --help")
        << TERMINAL << QStringList{QStringLiteral("--help")} << QString() << 0 << QString()
        << QStringList{QStringLiteral("Usage: quillon_terminal [options] [MODE]\n"),
                       QStringLiteral("--test <n>"), QStringLiteral("--config <path>"),
                       QStringLiteral("--connect"), QStringLiteral("--headless")};
    QTest::newRow("terminal unknown option, no display")
        << TERMINAL << QStringList{QStringLiteral("--bogus")} << QString() << 2
        << QStringLiteral("quillon_terminal: Unknown option 'bogus'.\n") << QStringList();
    QTest::newRow("terminal stray argument, a display")
        << TERMINAL << QStringList{QStringLiteral("stray")} << OFFSCREEN << 2
        << QStringLiteral("quillon_terminal: unexpected argument 'stray'\n") << QStringList();
    QTest::newRow("terminal --config without its value")
        << TERMINAL << QStringList{QStringLiteral("--config")} << QString() << 2
        << QStringLiteral("quillon_terminal: Missing value after '--config'.\n") << QStringList();
    QTest::newRow("--test: unit out of range")
        << TERMINAL
        << QStringList{QStringLiteral("--test"), QStringLiteral("9"), QStringLiteral("0")}
        << QString() << 2
        << QStringLiteral("quillon_terminal: --test: '9' is not an alarm unit from 1 to 8\n")
        << QStringList();
    QTest::newRow("--test: no mode")
        << TERMINAL << QStringList{QStringLiteral("--test"), QStringLiteral("2")} << QString() << 2
        << QStringLiteral("quillon_terminal: --test 2: MODE is missing\n") << QStringList();
    const QString modes = QStringLiteral(
        "MODE is one of: 0 全关闭 off, 1 声音1+闪光 sound1_flash, 2 闪光 flash, 3 声音1 sound1, "
        "4 声音2+闪光 sound2_flash, 5 声音2 sound2\n");
    QTest::newRow("--test: mode out of range")
        << TERMINAL
        << QStringList{QStringLiteral("--test"), QStringLiteral("2"), QStringLiteral("6")}
        << QString() << 2 << QStringLiteral("quillon_terminal: --test: '6' is no mode; ") + modes
        << QStringList();
    QTest::newRow("--test: a name mistyped")
        << TERMINAL
        << QStringList{QStringLiteral("--test"), QStringLiteral("2"), QStringLiteral("flsh")}
        << QString() << 2
        << QStringLiteral("quillon_terminal: --test: 'flsh' is no mode (did you mean flash?); ") +
               modes
        << QStringList();
    QTest::newRow("--test: MQTT's ON is no mode of a unit")
        << TERMINAL
        << QStringList{QStringLiteral("--test"), QStringLiteral("2"), QStringLiteral("ON")}
        << QString() << 2 << QString()
        << QStringList{QStringLiteral("'ON' is no mode; MODE is one of: 0 全关闭 off")};
    QTest::newRow("--test: two modes")
        << TERMINAL
        << QStringList{QStringLiteral("--test"), QStringLiteral("2"), QStringLiteral("0"),
                       QStringLiteral("1")}
        << QString() << 2 << QStringLiteral("quillon_terminal: unexpected argument '1'\n")
        << QStringList();
    QTest::newRow("--test with --headless")
        << TERMINAL
        << QStringList{QStringLiteral("--headless"), QStringLiteral("--test"), QStringLiteral("2"),
                       QStringLiteral("闪光")}
        << QString() << 2 << QStringLiteral("quillon_terminal: --test goes with --config only\n")
        << QStringList();
    QTest::newRow("--help lists the unattended options")
        << SERVER << QStringList{QStringLiteral("--help")} << QString() << 0 << QString()
        << QStringList{QStringLiteral("--headless"),
                       QStringLiteral("--port <n>"),
                       QStringLiteral("--mqtt <url>"),
                       QStringLiteral("--mqtt-user <name>"),
                       QStringLiteral("--mqtt-password-file <file>"),
                       QStringLiteral("--site <name>"),
                       QStringLiteral("--config <file>"),
                       QStringLiteral("--tls-cert <FILE>"),
                       QStringLiteral("--tls-only")};
    QTest::newRow("bad port") << SERVER
                              << QStringList{QStringLiteral("--headless"), QStringLiteral("--port"),
                                             QStringLiteral("70000")}
                              << QString() << 2 << QString()
                              << QStringList{QStringLiteral(
                                     "quillon_server: --port 70000 is not a port number")};
    QTest::newRow("bad broker") << SERVER
                                << QStringList{QStringLiteral("--headless"),
                                               QStringLiteral("--mqtt"),
                                               QStringLiteral("tcp://127.0.0.1:1883")}
                                << QString() << 2 << QString()
                                << QStringList{QStringLiteral("is not mqtt://HOST:PORT")};
    // A bad configuration is 78 (EX_CONFIG), which the units do not restart.
    QTest::newRow("missing config")
        << SERVER
        << QStringList{QStringLiteral("--headless"), QStringLiteral("--config"),
                       QStringLiteral("/nonexistent/quillon.conf")}
        << QString() << 78 << QString()
        << QStringList{QStringLiteral("configuration file /nonexistent/quillon.conf not found")};
    QTest::newRow("missing config, window without a display")
        << SERVER
        << QStringList{QStringLiteral("--config"), QStringLiteral("/nonexistent/quillon.conf")}
        << QString() << 78 << QString()
        << QStringList{QStringLiteral("configuration file /nonexistent/quillon.conf not found")};
    QTest::newRow("history filter without --history")
        << SERVER << QStringList{QStringLiteral("--since"), QStringLiteral("2027-01-01")}
        << QString() << 2 << QStringLiteral("quillon_server: --since goes with --history\n")
        << QStringList();
    QTest::newRow("--csv without --history")
        << SERVER << QStringList{QStringLiteral("--headless"), QStringLiteral("--csv")} << QString()
        << 2 << QStringLiteral("quillon_server: --csv goes with --history\n") << QStringList();
    QTest::newRow("--history: a time that is none")
        << SERVER
        << QStringList{QStringLiteral("--history"), QStringLiteral("--until"),
                       QStringLiteral("yesterday")}
        << QString() << 2
        << QStringLiteral(
               "quillon_server: --until yesterday is not a time YYYY-MM-DD[ HH:MM[:SS]]\n")
        << QStringList();
    QTest::newRow("--history: unit 9")
        << SERVER
        << QStringList{QStringLiteral("--history"), QStringLiteral("--unit"), QStringLiteral("9")}
        << QString() << 2
        << QStringLiteral("quillon_server: --unit 9 is not an alarm unit from 1 to 8\n")
        << QStringList();
    QTest::newRow("--history: an outcome that is none")
        << SERVER
        << QStringList{QStringLiteral("--history"), QStringLiteral("--outcome"),
                       QStringLiteral("sounded")}
        << QString() << 2
        << QStringLiteral("quillon_server: --outcome sounded is not an outcome (see --help)\n")
        << QStringList();
    QTest::newRow("--history without a store")
        << SERVER << QStringList{QStringLiteral("--history")} << QString() << 1 << QString()
        << QStringList{
               QStringLiteral("quillon_server: history store "),
               QStringLiteral("/quillon/history.sqlite cannot be read: no history store at")};
    // Files are files: a directory, a FIFO (standard input is a pipe here) or a device named as
    // a configuration, key or certificate is one error naming it, at once.
    QTest::newRow("config is a directory")
        << SERVER
        << QStringList{QStringLiteral("--headless"), QStringLiteral("--config"), QDir::rootPath()}
        << QString() << 78 << QString()
        << QStringList{QStringLiteral("/"), QStringLiteral("it is a directory")};
    QTest::newRow("config is a FIFO")
        << SERVER
        << QStringList{QStringLiteral("--headless"), QStringLiteral("--config"),
                       QStringLiteral("/dev/stdin")}
        << QString() << 78 << QString()
        << QStringList{QStringLiteral("/dev/stdin"), QStringLiteral("it is a FIFO, not a file")};
    QTest::newRow("TLS certificate is /dev/zero")
        << SERVER << QStringList{QStringLiteral("--headless"), QStringLiteral("--tls-cert"),
                                 QStringLiteral("/dev/zero"),  QStringLiteral("--tls-key"),
                                 QStringLiteral("/dev/zero"),  QStringLiteral("--tls-ca"),
                                 QStringLiteral("/dev/zero")}
        << QString() << 78 << QString()
        << QStringList{
               QStringLiteral("cannot read the certificate /dev/zero: it is a device, not a file")};
    QTest::newRow("terminal Save.ini is /dev/zero")
        << TERMINAL
        << QStringList{QStringLiteral("--headless"), QStringLiteral("--config"),
                       QStringLiteral("/dev/zero")}
        << QString() << 78 << QString()
        << QStringList{QStringLiteral("/dev/zero"), QStringLiteral("it is a device, not a file")};
    QTest::newRow("terminal Save.ini is a FIFO")
        << TERMINAL
        << QStringList{QStringLiteral("--headless"), QStringLiteral("--config"),
                       QStringLiteral("/dev/stdin")}
        << QString() << 78 << QString()
        << QStringList{QStringLiteral("/dev/stdin"), QStringLiteral("it is a FIFO, not a file")};
    QTest::newRow("TLS only without a certificate")
        << SERVER << QStringList{QStringLiteral("--headless"), QStringLiteral("--tls-only")}
        << QString() << 78 << QString() << QStringList{QStringLiteral("quillon_server: ")};
    QTest::newRow("server window without a display")
        << SERVER << QStringList() << QString() << 1 << QString()
        << QStringList{QStringLiteral("quillon_server: no display")};
    QTest::newRow("terminal window without a display")
        << TERMINAL << QStringList{QStringLiteral("--config"), QStringLiteral(SAVE_INI_PATH)}
        << QString() << 1 << QString()
        << QStringList{QStringLiteral("quillon_terminal: no display")};
    // A display named but not there: Qt's fatal message, then 1 instead of its abort (134).
    QTest::newRow("server window, X display that cannot be opened")
        << SERVER << QStringList() << QStringLiteral("xcb") << 1 << QString()
        << QStringList{QStringLiteral("no Qt platform plugin could be initialized")};
    QTest::newRow("terminal window, X display that cannot be opened")
        << TERMINAL << QStringList{QStringLiteral("--config"), QStringLiteral(SAVE_INI_PATH)}
        << QStringLiteral("xcb") << 1 << QString()
        << QStringList{QStringLiteral("no Qt platform plugin could be initialized")};
    QTest::newRow("terminal window, missing config, without a display")
        << TERMINAL
        << QStringList{QStringLiteral("--config"), QStringLiteral("/nonexistent/Save.ini")}
        << QString() << 78 << QString()
        << QStringList{QStringLiteral("configuration file /nonexistent/Save.ini not found")};
    QTest::newRow("port 0: the kernel's choice, which no terminal knows")
        << SERVER
        << QStringList{QStringLiteral("--headless"), QStringLiteral("--port"), QStringLiteral("0")}
        << QString() << 2
        << QStringLiteral("quillon_server: --port 0 is not a port number from 1 to 65535\n")
        << QStringList();
}

void tst_ServerCommandLine::answersAndEnds()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QString, platform);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QFETCH(QStringList, contains);

    // Its own runtime and state directories: a running program or its log are left alone.
    PrivateDirectory runtime;
    QVERIFY(runtime.isValid());
    QProcess process;
    process.setProcessEnvironment(ProgramEnvironment(runtime.path(), platform));
    process.start(program, arguments);
    QVERIFY(process.waitForFinished(RUN_TIMEOUT));
    // A crashed process has no meaningful exit code, so the way it ended is checked first.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QCOMPARE(process.exitCode(), exitCode);
    // The exit code picks the stream: 0 reads standard output, anything else standard error. For
    // --bogus with status 2 the message must therefore be all there is on standard error.
    if (!output.isNull())
        QCOMPARE(exitCode == 0 ? out : err, output);
    // Parts of standard output, or of standard error for a program that ends with a failure.
    for (const QString& part : contains)
        QVERIFY2((exitCode == 0 ? out : err).contains(part), qPrintable(out + err));
    // A successful run must leave standard error empty, so a stray warning fails the row too.
    if (exitCode == 0)
        QVERIFY2(err.isEmpty(), qPrintable(err));
}

void tst_ServerCommandLine::manPageNamesEveryOption_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("page");
    QTest::newRow("quillon_server") << SERVER << QStringLiteral("quillon_server.1");
    QTest::newRow("quillon_terminal") << TERMINAL << QStringLiteral("quillon_terminal.1");
    QTest::newRow("quillon_alarmsim") << ALARMSIM << QStringLiteral("quillon_alarmsim.1");
}

void tst_ServerCommandLine::manPageNamesEveryOption()
{
    QFETCH(QString, program);
    QFETCH(QString, page);
    QProcess process;
    // The options are taken from the program's own help, so a new option fails this test until the
    // page names it.
    process.start(program, {QStringLiteral("--help")});
    QVERIFY(process.waitForFinished(RUN_TIMEOUT));
    const QString help = QString::fromUtf8(process.readAllStandardOutput());
    QFile file(QStringLiteral(MAN_DIRECTORY "/") + page);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // roff writes a dash as \-, so --config is \-\-config there.
    const QString man =
        QString::fromUtf8(file.readAll()).replace(QStringLiteral("\\-"), QStringLiteral("-"));
    // Takes the long name from each line that starts with two spaces and an option. A line with
    // -h, --help gives --help, and one with just --port gives --port. The multiline option lets ^
    // match at every line; more deeply indented continuation lines do not match.
    const QRegularExpression option(QStringLiteral("^  (?:-\\w, )?(--[a-z-]+)"),
                                    QRegularExpression::MultilineOption);
    QStringList options;
    for (const QRegularExpressionMatch& match : option.globalMatch(help))
        options << match.captured(1);
    // Guards against an empty result: if the help's layout changed and the pattern found nothing,
    // the loop below would pass without checking anything.
    QVERIFY2(options.size() >= 3, qPrintable(help));
    for (const QString& name : std::as_const(options))
        QVERIFY2(man.contains(name), qPrintable(page + QStringLiteral(" lacks ") + name));
    for (const QString& section :
         {QStringLiteral(".SH EXIT STATUS"), QStringLiteral(".SH OPTIONS")})
        QVERIFY2(man.contains(section), qPrintable(page + QStringLiteral(" lacks ") + section));
}

void tst_ServerCommandLine::headlessListensUntilSigterm()
{
    // No display, the port from the file, overridden by --port; SIGTERM ends it with 0.
    PrivateDirectory dir;
    QVERIFY(dir.isValid());
    const quint16 port = FreeLoopbackPort();
    QVERIFY(port != 0);
    QFile config(dir.filePath(QStringLiteral("server.conf")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    // The file's port 1 is a decoy: a server that ignored --port would not be found on the
    // expected port and the wait below would fail.
    config.write("[Server]\nPort=1\n");
    config.close();
    QProcess server;
    server.setProcessEnvironment(ProgramEnvironment(dir.path()));
    server.start(QStringLiteral(SERVER_PATH),
                 {QStringLiteral("--headless"), QStringLiteral("--config"), config.fileName(),
                  QStringLiteral("--port"), QString::number(port)});
    QVERIFY(server.waitForStarted(RUN_TIMEOUT));
    // The callback reports a server that has already ended, so the wait need not use up its whole
    // timeout.
    QVERIFY2(WaitUntilListening(port, RUN_TIMEOUT,
                                [&] { return server.state() == QProcess::NotRunning; }),
             "the headless server does not listen");
    QCOMPARE(server.state(), QProcess::Running);
    server.terminate(); // SIGTERM
    QVERIFY(server.waitForFinished(RUN_TIMEOUT));
    // Had the signal killed the process outright, the status would be CrashExit. A normal exit
    // with 0 shows that the server handled SIGTERM itself.
    QCOMPARE(server.exitStatus(), QProcess::NormalExit);
    QCOMPARE(server.exitCode(), 0);
    const QString err = QString::fromUtf8(server.readAllStandardError());
    QVERIFY2(err.contains(QStringLiteral("]开始侦听")), qPrintable(err));
    // Its lasting log stays.
    QVERIFY(!QDir(dir.filePath(QStringLiteral("quillon")))
                 .entryList({QStringLiteral("quillon_server-*.log")})
                 .isEmpty());
}

void tst_ServerCommandLine::busyPortIsTriedAgainLater()
{
    // A port held by another program may be free later: 1, which the unit restarts, never the
    // 78 of a configuration that stays wrong.
    QTcpServer holder;
    QVERIFY(holder.listen(QHostAddress::AnyIPv4, 0));
    PrivateDirectory dir;
    QVERIFY(dir.isValid());
    QProcess server;
    server.setProcessEnvironment(ProgramEnvironment(dir.path()));
    server.start(SERVER, {QStringLiteral("--headless"), QStringLiteral("--port"),
                          QString::number(holder.serverPort())});
    QVERIFY(server.waitForFinished(RUN_TIMEOUT));
    QCOMPARE(server.exitStatus(), QProcess::NormalExit);
    QCOMPARE(server.exitCode(), 1);
    QVERIFY2(server.readAllStandardError().contains(QByteArray("cannot listen on port ") +
                                                    QByteArray::number(holder.serverPort())),
             "no cause given");
}

// Needs no GUI application object, since the programs run as child processes and no widget is
// created here. The test itself can therefore run without a display.
QTEST_GUILESS_MAIN(tst_ServerCommandLine)
#include "tst_servercommandline.moc"
