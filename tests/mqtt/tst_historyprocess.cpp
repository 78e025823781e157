#include "childprocess.h"
#include "programrun.h"
#include "reportingterminal.h"
#include "server/historystore.h"
#include "testbroker.h"

#include <QFile>
#include <QProcess>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <signal.h>

namespace {
constexpr int WAIT = 15000;        // milliseconds for a program or the broker
constexpr int RUN_MS = 2500;       // milliseconds of the command flood before the kill
constexpr int LINES_PER_TICK = 10; // every 10 ms: 1000 commands a second
const QString SITE = QStringLiteral("hist");
const QString TOPIC = QStringLiteral("quillon/hist/terminal/127.0.0.1/2/set");

QSet<qint64> CommittedIds(HistoryStore& store, QHash<qint64, QString>* outcomes = nullptr)
{
    HistoryFilter all;
    all.limit = 1000000;
    QSet<qint64> ids;
    for (const HistoryCommand& row : store.commands(all)) {
        ids.insert(row.id);
        if (outcomes)
            outcomes->insert(row.id, row.outcome);
    }
    return ids;
}
} // namespace

// The history of the real headless server: commands from MQTT at 1000 a second, the server
// killed without a goodbye, and what was committed before the kill read back, also by
// --history --csv.
class tst_HistoryProcess : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void committedRowsSurviveKillAndReadBack();
    void windowKeepsItsHistoryUntilStopped();

private:
    TestBroker m_broker;
};

void tst_HistoryProcess::initTestCase()
{
    QString error;
    QVERIFY2(m_broker.start({}, &error), qPrintable(error));
}

void tst_HistoryProcess::committedRowsSurviveKillAndReadBack()
{
    PrivateDirectory dir;
    QVERIFY(dir.isValid());
    const quint16 port = FreeLoopbackPort();
    QVERIFY(port != 0);
    const QString config = dir.filePath(QStringLiteral("server.conf"));
    {
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Server]\nPort=" + QByteArray::number(port) +
                   "\n[MQTT]\nBroker=" + m_broker.url().toUtf8() + "\nSite=" + SITE.toUtf8() +
                   "\n[History]\nDatabase=history.sqlite\n");
    }
    const QProcessEnvironment environment = ProgramEnvironment(dir.path());
    ChildProcess server;
    QVERIFY(server.start(QStringLiteral(SERVER_PATH),
                         {QStringLiteral("--headless"), QStringLiteral("--config"), config},
                         environment));
    QVERIFY2(WaitUntilListening(port, WAIT), qPrintable(server.output()));
    // The probe's connection gone first: the terminal then has the hub's name 127.0.0.1.
    QVERIFY(QTest::qWaitFor([&] { return server.output().contains(QStringLiteral("成功关闭")); },
                            WAIT));
    ReportingTerminal terminal;
    QVERIFY(terminal.connectTo(port, WAIT));

    QProcess publisher;
    QStringList arguments = m_broker.clientArguments();
    arguments << QStringLiteral("-t") << TOPIC << QStringLiteral("-l");
    publisher.start(QStringLiteral("mosquitto_pub"), arguments);
    QVERIFY(publisher.waitForStarted(WAIT));
    // The hub learns the terminal from its announcement: commands go out once it has.
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     publisher.write("全关闭\n");
                     QTest::qWait(100);
                     return terminal.frames() > 0;
                 },
                 WAIT),
             qPrintable(server.output()));

    HistoryLocation where;
    where.path = dir.filePath(QStringLiteral("history.sqlite"));
    HistoryStore::Options reading;
    reading.readOnly = true;
    QTimer flood;
    flood.setInterval(10);
    connect(&flood, &QTimer::timeout, this,
            [&] { publisher.write(QByteArray("全关闭\n").repeated(LINES_PER_TICK)); });
    flood.start();
    QTest::qWait(RUN_MS);
    // What the server has committed by now, read while it runs; then it dies at once.
    QHash<qint64, QString> before;
    QSet<qint64> committed;
    {
        HistoryStore store(where, reading);
        QVERIFY2(store.open(), qPrintable(store.lastError()));
        committed = CommittedIds(store, &before);
    }
    server.kill();
    flood.stop();
    publisher.closeWriteChannel();
    publisher.waitForFinished(WAIT);
    QVERIFY2(committed.size() > 1000, qPrintable(QString::number(committed.size())));

    QHash<qint64, QString> after;
    {
        HistoryStore store(where, reading);
        QVERIFY2(store.open(), qPrintable(store.lastError()));
        const QSet<qint64> kept = CommittedIds(store, &after);
        QVERIFY(kept.contains(committed));
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            if (it.value() != HistoryOutcome::PENDING)
                QCOMPARE(after.value(it.key()), it.value());
        }
    }
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(where.path);
        QVERIFY(db.open());
        QSqlQuery check(db);
        QVERIFY(check.exec(QStringLiteral("PRAGMA integrity_check")) && check.next());
        QCOMPARE(check.value(0).toString(), QStringLiteral("ok"));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));

    // The same rows from the command line, while nothing runs, and as CSV.
    QProcess history;
    history.setProcessEnvironment(environment);
    history.start(QStringLiteral(SERVER_PATH),
                  {QStringLiteral("--config"), config, QStringLiteral("--history"),
                   QStringLiteral("--csv"), QStringLiteral("--unit"), QStringLiteral("2")});
    QVERIFY(history.waitForFinished(WAIT));
    QCOMPARE(history.exitCode(), 0);
    const QByteArray csv = history.readAllStandardOutput();
    QVERIFY(
        csv.startsWith("\xEF\xBB\xBF"
                       "发送时间,来源,终端,终端IP,报警器,报警器名称,指令,完成时间,结果,详情\r\n"));
    const QList<QByteArray> records = csv.split('\n');
    QCOMPARE(records.size() - 2, after.size()); // the header, and nothing after the last CRLF
    const QString second = QString::fromUtf8(records.value(1));
    QVERIFY2(second.contains(QStringLiteral(",MQTT ") + TOPIC +
                             QStringLiteral(",127.0.0.1,127.0.0.1,2,报警器2,全关闭,")),
             qPrintable(second));
    // The events beside them: the start, the terminal's arrival; the kill left no stop.
    QProcess events;
    events.setProcessEnvironment(environment);
    events.start(QStringLiteral(SERVER_PATH),
                 {QStringLiteral("--config"), config, QStringLiteral("--history"),
                  QStringLiteral("--events")});
    QVERIFY(events.waitForFinished(WAIT));
    QCOMPARE(events.exitCode(), 0);
    const QString eventLines = QString::fromUtf8(events.readAllStandardOutput());
    QVERIFY2(eventLines.startsWith(QStringLiteral("时间\t事件\t终端\t终端IP\t报警器\t内容\n")),
             qPrintable(eventLines));
    QVERIFY2(eventLines.contains(QStringLiteral("\t服务器启动\t")) &&
                 eventLines.contains(QStringLiteral(
                     "\t终端报告报警器个数\t127.0.0.1\t127.0.0.1\t\t报警器个数3\n")) &&
                 !eventLines.contains(QStringLiteral("服务器停止")),
             qPrintable(eventLines));
    // The oldest was confirmed by the terminal long before the kill; the newest may not be.
    const QString oldest = QString::fromUtf8(records.value(records.size() - 2));
    QVERIFY2(oldest.contains(QStringLiteral(",全关闭,")) &&
                 oldest.contains(QStringLiteral(",已执行,")),
             qPrintable(oldest));
}

void tst_HistoryProcess::windowKeepsItsHistoryUntilStopped()
{
    // The window's program (offscreen): its start, a terminal and its stop by SIGTERM, in the
    // history of its configuration.
    PrivateDirectory dir;
    QVERIFY(dir.isValid());
    const quint16 port = FreeLoopbackPort();
    const QString config = dir.filePath(QStringLiteral("server.conf"));
    {
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Server]\nPort=" + QByteArray::number(port) +
                   "\nListenAtStart=true\n[History]\nDatabase=window.sqlite\n");
    }
    const QProcessEnvironment environment =
        ProgramEnvironment(dir.path(), QStringLiteral("offscreen"));
    ChildProcess server;
    QVERIFY(server.start(QStringLiteral(SERVER_PATH), {QStringLiteral("--config"), config},
                         environment));
    QVERIFY2(WaitUntilListening(port, WAIT), qPrintable(server.output()));
    QVERIFY(QTest::qWaitFor([&] { return server.output().contains(QStringLiteral("成功关闭")); },
                            WAIT));
    ReportingTerminal terminal;
    QVERIFY(terminal.connectTo(port, WAIT));
    QVERIFY(QTest::qWaitFor([&] { return server.output().contains(QStringLiteral("FA010103")); },
                            WAIT));
    ::kill(pid_t(server.pid()), SIGTERM);
    QVERIFY(server.waitForEnd(WAIT));

    QProcess events;
    events.setProcessEnvironment(ProgramEnvironment(dir.path()));
    events.start(QStringLiteral(SERVER_PATH),
                 {QStringLiteral("--config"), config, QStringLiteral("--history"),
                  QStringLiteral("--events")});
    QVERIFY(events.waitForFinished(WAIT));
    QCOMPARE(events.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(events.readAllStandardOutput())
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QStringList kinds; // oldest first
    for (auto it = lines.crbegin(); it != lines.crend() - 1; ++it)
        kinds << it->section(QLatin1Char('\t'), 1, 1);
    QCOMPARE(kinds.first(), QStringLiteral("服务器启动"));
    QVERIFY2(kinds.contains(QStringLiteral("终端报告报警器个数")), qPrintable(kinds.join(' ')));
    QCOMPARE(kinds.last(), QStringLiteral("服务器停止"));
}

QTEST_GUILESS_MAIN(tst_HistoryProcess)
#include "tst_historyprocess.moc"
