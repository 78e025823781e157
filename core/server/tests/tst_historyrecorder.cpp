#include "deliveryreport.h"
#include "healthreport.h"
#include "server/historyrecorder.h"
#include "server/historystore.h"
#include "server/serverengine.h"
#include "server/serverhistory.h"

#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {
// A server engine that listens on loopback, its history in a store of its own, and one
// terminal stand-in that announced three units.
struct Bench
{
    QTemporaryDir dir;
    ServerEngine engine;
    std::unique_ptr<HistoryStore> store;
    std::unique_ptr<HistoryRecorder> recorder;
    std::unique_ptr<QTcpSocket> terminal;

    bool start() { return open() && listen(); }
    bool open()
    {
        HistoryLocation where;
        where.path = dir.filePath(QStringLiteral("history.sqlite"));
        store = std::make_unique<HistoryStore>(where);
        recorder = std::make_unique<HistoryRecorder>(engine, *store);
        return store->open();
    }
    bool listen()
    {
        engine.formLoad(false);
        // Port 0: the system's free port, read back; no other test can take it in between.
        engine.setPortText(QStringLiteral("0"));
        engine.Cmd_NIC_Listen_Click(QStringLiteral("127.0.0.1"));
        return engine.connections().isListening() && connectTerminal();
    }
    bool connectTerminal()
    {
        terminal = std::make_unique<QTcpSocket>();
        terminal->connectToHost(QHostAddress::LocalHost, engine.connections().listeningPort());
        if (!QTest::qWaitFor([&] { return engine.connections().connectionId(1) != 0; }))
            return false;
        terminal->write(QByteArray::fromHex("FA010103"));
        return QTest::qWaitFor([&] { return engine.announcedCount(1) == 3; });
    }
    QList<HistoryCommand> rows()
    {
        HistoryFilter all;
        all.limit = 100;
        QList<HistoryCommand> newestFirst = store->commands(all);
        std::reverse(newestFirst.begin(), newestFirst.end());
        return newestFirst;
    }
    QStringList eventKinds()
    {
        QStringList kinds;
        const QList<HistoryEvent> events = store->events({}, {}, 100);
        for (auto it = events.crbegin(); it != events.crend(); ++it)
            kinds << it->kind + QLatin1Char(':') + it->text;
        return kinds;
    }
};
} // namespace

class tst_HistoryRecorder : public QObject
{
    Q_OBJECT
private slots:
    void eachCommandIsOneRowWithOriginAndTrueOutcome_data();
    void eachCommandIsOneRowWithOriginAndTrueOutcome();
    void commandOfALostTerminalEndsUnconfirmed();
    void terminalsUnitsAlertsAndTheServerAreEvents();
    void anotherStoreTakesNewRowsTheOldOneItsOutcomes();
};

void tst_HistoryRecorder::eachCommandIsOneRowWithOriginAndTrueOutcome_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QStringList>("origins");
    QTest::addColumn<QList<int>>("units");
    const QString login = HistoryRecorder::OperatorName();
    QVERIFY(!login.isEmpty());
    QTest::newRow("window") << QStringLiteral("window")
                            << QStringList{QStringLiteral("窗口（") + login + QStringLiteral("）")}
                            << QList<int>{2};
    QTest::newRow("全部") << QStringLiteral("all")
                          << QStringList(3, QStringLiteral("全部（") + login + QStringLiteral("）"))
                          << QList<int>{1, 2, 3};
    QTest::newRow("MQTT") << QStringLiteral("mqtt")
                          << QStringList{QStringLiteral("MQTT quillon/site/127.0.0.1/3/set")}
                          << QList<int>{3};
}

void tst_HistoryRecorder::eachCommandIsOneRowWithOriginAndTrueOutcome()
{
    QFETCH(QString, how);
    QFETCH(QStringList, origins);
    QFETCH(QList<int>, units);
    Bench b;
    QVERIFY(b.start());
    const QDateTime before = QDateTime::currentDateTime();
    if (how == QStringLiteral("window")) {
        QVERIFY(b.engine.pickRow(1));
        b.engine.pickUnit(2);
        b.engine.Com_Sg_Send_Click(5);
    } else if (how == QStringLiteral("all")) {
        QVERIFY(b.engine.pickRow(1));
        b.engine.pickUnit(ServerEngine::ALL_UNITS);
        b.engine.Com_Sg_Send_Click(5);
    } else {
        QVERIFY(!b.engine.sendCommand(1, 3, 5, QStringLiteral("MQTT quillon/site/127.0.0.1/3/set"))
                     .isEmpty());
    }
    // Each unit's own outcome: the first carried out, then no answer, then not written.
    const DeliveryOutcome outcomes[] = {DeliveryOutcome::Confirmed, DeliveryOutcome::NoAnswer,
                                        DeliveryOutcome::NotWritten};
    const QString codes[] = {HistoryOutcome::CONFIRMED, HistoryOutcome::NO_ANSWER,
                             HistoryOutcome::NOT_WRITTEN};
    for (int i = 0; i < units.size(); ++i)
        b.terminal->write(DeliveryReport::MakeFrame(units[i], outcomes[i]));
    QTRY_VERIFY(std::all_of(units.begin(), units.end(), [&](int unit) {
        const auto status =
            b.engine.deliveries().status(b.engine.connections().connectionId(1), unit);
        return status && status->state != DeliveryTracker::State::Waiting;
    }));
    const QList<HistoryCommand> rows = b.rows();
    QCOMPARE(rows.size(), units.size());
    for (int i = 0; i < rows.size(); ++i) {
        const HistoryCommand& row = rows[i];
        QCOMPARE(row.origin, origins[i]);
        QCOMPARE(row.terminal, QStringLiteral("127.0.0.1"));
        QCOMPARE(row.address, QStringLiteral("127.0.0.1"));
        QCOMPARE(row.unit, units[i]);
        QCOMPARE(row.unitName, QStringLiteral("报警器%1").arg(units[i]));
        QCOMPARE(row.mode, 5);
        QCOMPARE(row.outcome, codes[i]);
        QVERIFY(row.sent >= before.addMSecs(-1));
        QVERIFY(row.settled >= row.sent);
    }
    if (units.size() == 3)
        QCOMPARE(rows[2].detail, QStringLiteral("串口未打开"));
}

void tst_HistoryRecorder::commandOfALostTerminalEndsUnconfirmed()
{
    Bench b;
    QVERIFY(b.start());
    QVERIFY(!b.engine.sendCommand(1, 1, 0, QStringLiteral("MQTT quillon/site/set")).isEmpty());
    b.terminal->abort();
    QTRY_COMPARE(b.engine.connections().connectionId(1), quint64(0));
    const QList<HistoryCommand> rows = b.rows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].outcome, HistoryOutcome::UNCONFIRMED);
    QCOMPARE(rows[0].detail, QStringLiteral("终端联接中断，未报告结果"));
    QVERIFY(rows[0].settled.isValid());
}

void tst_HistoryRecorder::terminalsUnitsAlertsAndTheServerAreEvents()
{
    Bench b;
    QVERIFY(b.open());
    b.recorder->serverStarted();
    QVERIFY(b.listen());
    const QString firstPort = QString::number(b.engine.connections().remotePort(1));
    b.terminal->write(HealthReport::MakeFrame(2, UnitHealth::Lost));
    QTRY_COMPARE(b.engine.unitHealth(1, 2), UnitHealth::Lost);
    b.terminal->abort();
    QTRY_COMPARE(b.engine.connections().connectionId(1), quint64(0));
    // Back: an older terminal's stand-in, known again once its name (its address) is settled.
    b.engine.connections().setNamesWait(200);
    QVERIFY(b.connectTerminal());
    QTRY_VERIFY(b.engine.connections().isIdentified(1));
    b.recorder->serverStopped();
    const QString port = QString::number(b.engine.connections().remotePort(1));
    const QStringList kinds = b.eventKinds();
    const QStringList expected = {
        QStringLiteral("server_started:"),
        QStringLiteral("terminal_connected:终端联接，端口") + firstPort,
        QStringLiteral("terminal_announced:报警器个数3"),
        QStringLiteral("unit_health:串口断开"),
        QStringLiteral("alert:终端设备[127.0.0.1]报警器2串口断开！"),
        QStringLiteral("alert:终端设备[127.0.0.1]联接中断！"),
        QStringLiteral("terminal_dropped:联接中断"),
        QStringLiteral("terminal_connected:终端联接，端口") + port,
        QStringLiteral("terminal_announced:报警器个数3"),
        QStringLiteral("alert_cleared:终端设备[127.0.0.1]恢复联接"),
        QStringLiteral("server_stopped:"),
    };
    for (int i = 0; i < qMax(kinds.size(), expected.size()); ++i)
        QCOMPARE(kinds.value(i), expected.value(i));
}

namespace {
QList<HistoryCommand> RowsIn(const QString& path)
{
    HistoryLocation where;
    where.path = path;
    HistoryStore::Options reading;
    reading.readOnly = true;
    HistoryStore store(where, reading);
    HistoryFilter all;
    all.limit = 100;
    return store.open() ? store.commands(all) : QList<HistoryCommand>();
}
} // namespace

void tst_HistoryRecorder::anotherStoreTakesNewRowsTheOldOneItsOutcomes()
{
    Bench b;
    HistoryLocation first;
    first.path = b.dir.filePath(QStringLiteral("first.sqlite"));
    HistoryLocation second;
    second.path = b.dir.filePath(QStringLiteral("second.sqlite"));
    auto history = std::make_unique<ServerHistory>(b.engine, first, HistoryStore::Options());
    history->start();
    QVERIFY(b.listen());
    QVERIFY(!b.engine.sendCommand(1, 1, 2, QStringLiteral("MQTT a")).isEmpty());
    // Unit 1's command is on its way while the store moves; it settles where it began.
    HistoryStore::Options fewer;
    fewer.days = 30;
    QString error;
    HistoryLocation blocked;
    blocked.path = first.path + QStringLiteral("/under-a-file.sqlite");
    QVERIFY(!history->moveTo(blocked, fewer, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(history->store().location().path, first.path);
    QCOMPARE(history->store().options().days, 30);
    QVERIFY2(history->moveTo(second, fewer, &error), qPrintable(error));
    QCOMPARE(history->store().location().path, second.path);
    QVERIFY(!b.engine.sendCommand(1, 2, 3, QStringLiteral("MQTT b")).isEmpty());
    b.terminal->write(DeliveryReport::MakeFrame(1, DeliveryOutcome::Confirmed) +
                      DeliveryReport::MakeFrame(2, DeliveryOutcome::NoAnswer));
    QTRY_COMPARE(RowsIn(first.path).value(0).outcome, HistoryOutcome::CONFIRMED);
    const QList<HistoryCommand> old = RowsIn(first.path);
    QCOMPARE(old.size(), 1);
    QCOMPARE(old[0].unit, 1);
    QTRY_COMPARE(RowsIn(second.path).value(0).outcome, HistoryOutcome::NO_ANSWER);
    QCOMPARE(RowsIn(second.path).value(0).unit, 2);
    history.reset();
}

QTEST_GUILESS_MAIN(tst_HistoryRecorder)
#include "tst_historyrecorder.moc"
