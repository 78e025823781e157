#include "programrun.h"
#include "virtualdisplay.h"

#include <QFile>
#include <QProcess>
#include <QTest>
#include <csignal>

namespace {
constexpr int RUN_TIMEOUT = 30000;     // milliseconds
constexpr int LOOP_RUNNING_WAIT = 500; // milliseconds from the start line to the running loop
const QByteArray SERVER_STARTED = "quillon.app: quillon_server";
const QByteArray TERMINAL_STARTED = QStringLiteral("==系统开始启动").toUtf8();
} // namespace

// Both windows under a stop signal: no close question, a line, exit status 0. On a real X
// display too, whose connection thread Qt starts: it must not take the signal and end the
// process (status 143) before the window has closed.
class tst_ServerSignals : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void stopSignalEndsTheWindow_data();
    void stopSignalEndsTheWindow();

private:
    VirtualDisplay m_display;
    QString m_displayError;
};

void tst_ServerSignals::initTestCase()
{
    m_display.start(&m_displayError);
}

void tst_ServerSignals::cleanupTestCase()
{
    m_display.stop();
}

void tst_ServerSignals::stopSignalEndsTheWindow_data()
{
    QTest::addColumn<bool>("server"); // else the terminal
    QTest::addColumn<bool>("x11");    // else the offscreen platform
    QTest::addColumn<int>("signalNumber");
    for (const bool server : {true, false}) {
        for (const bool x11 : {false, true}) {
            for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
                const QString name =
                    QStringLiteral("%1, %2, %3")
                        .arg(server ? QStringLiteral("server") : QStringLiteral("terminal"),
                             x11 ? QStringLiteral("Xvfb") : QStringLiteral("offscreen"),
                             QString::fromLatin1(sigabbrev_np(signalNumber)));
                QTest::newRow(qPrintable(name)) << server << x11 << signalNumber;
            }
        }
    }
}

void tst_ServerSignals::stopSignalEndsTheWindow()
{
    QFETCH(bool, server);
    QFETCH(bool, x11);
    QFETCH(int, signalNumber);
    if (x11 && m_display.name().isEmpty())
        QSKIP(qPrintable(QStringLiteral("no Xvfb: ") + m_displayError));
    PrivateDirectory runtime;
    QVERIFY(runtime.isValid());
    QProcessEnvironment environment = ProgramEnvironment(
        runtime.path(), x11 ? QStringLiteral("xcb") : QStringLiteral("offscreen"));
    if (x11)
        environment.insert(QStringLiteral("DISPLAY"), m_display.name());
    QStringList arguments;
    if (!server) {
        const QString config = runtime.filePath(QStringLiteral("Save.ini"));
        QVERIFY(QFile::copy(QStringLiteral(SAVE_INI_PATH), config));
        QFile::setPermissions(config, QFile::ReadOwner | QFile::WriteOwner);
        arguments << QStringLiteral("--config") << config;
    }
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(server ? QStringLiteral(SERVER_PATH) : QStringLiteral(TERMINAL_PATH), arguments);
    QByteArray log;
    // The window is up once the lasting log has its start line and the event loop runs.
    const QByteArray started = server ? SERVER_STARTED : TERMINAL_STARTED;
    QVERIFY2(
        QTest::qWaitFor([&] { return (log += program.readAllStandardError()).contains(started); },
                        RUN_TIMEOUT),
        log.constData());
    // The start line comes before the loop runs, which says nothing of itself.
    QTest::qWait(LOOP_RUNNING_WAIT);
    QCOMPARE(::kill(pid_t(program.processId()), signalNumber), 0);
    QVERIFY(program.waitForFinished(RUN_TIMEOUT));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    log += program.readAllStandardError();
    QCOMPARE(log.count(QByteArray("quillon.app: signal ") + QByteArray::number(signalNumber) +
                       " received, closing\n"),
             1);
}

QTEST_GUILESS_MAIN(tst_ServerSignals)
#include "tst_serversignals.moc"
