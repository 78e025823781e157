#include "programrun.h"

#include <QProcess>
#include <QTest>
#include <csignal>

namespace {
constexpr int RUN_TIMEOUT = 30000; // milliseconds
const QByteArray STARTED = "quillon.app: quillon_server";
} // namespace

// The server's window under a stop signal: no close question, a line, exit status 0.
class tst_ServerSignals : public QObject
{
    Q_OBJECT
private slots:
    void stopSignalEndsTheWindow_data();
    void stopSignalEndsTheWindow();
};

void tst_ServerSignals::stopSignalEndsTheWindow_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void tst_ServerSignals::stopSignalEndsTheWindow()
{
    QFETCH(int, signalNumber);
    PrivateDirectory runtime;
    QVERIFY(runtime.isValid());
    QProcess server;
    server.setProcessEnvironment(ProgramEnvironment(runtime.path(), QStringLiteral("offscreen")));
    server.start(QStringLiteral(SERVER_PATH), {});
    QByteArray log;
    // The window is up once the lasting log has its start line and the event loop runs.
    QVERIFY(QTest::qWaitFor(
        [&] { return (log += server.readAllStandardError()).contains(STARTED); }, RUN_TIMEOUT));
    QTest::qWait(500);
    QCOMPARE(::kill(pid_t(server.processId()), signalNumber), 0);
    QVERIFY(server.waitForFinished(RUN_TIMEOUT));
    QCOMPARE(server.exitStatus(), QProcess::NormalExit);
    QCOMPARE(server.exitCode(), 0);
    log += server.readAllStandardError();
    QCOMPARE(log.count(QByteArray("quillon.app: signal ") + QByteArray::number(signalNumber) +
                       " received, closing\n"),
             1);
}

QTEST_GUILESS_MAIN(tst_ServerSignals)
#include "tst_serversignals.moc"
