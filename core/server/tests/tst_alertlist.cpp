#include "server/alertlist.h"

#include <QSignalSpy>
#include <QTest>

namespace {
using Source = AlertList::Source;
const QString T1 = QStringLiteral("10.0.0.5");
const QString T2 = QStringLiteral("10.0.0.6");
const QString U1 = QStringLiteral("报警器1");
const QString U2 = QStringLiteral("报警器2");

// One step of the operator's or the engine's: "lost T1 U1", "busy T1 U1", "open T1 U1",
// "drop T1", "back T1", "broker", "broker ok", "store", "store ok", "ack N" (N-th alert
// raised, 1-based), "ack all".
void Apply(AlertList& list, const QString& step, QList<quint64>& ids)
{
    const QStringList w = step.split(QLatin1Char(' '));
    const auto terminal = [&] { return w.value(1) == QStringLiteral("T2") ? T2 : T1; };
    const auto unit = [&] { return w.value(2) == QStringLiteral("U2") ? U2 : U1; };
    const QString verb = w.value(0);
    if (verb == QStringLiteral("lost"))
        list.setUnitHealth(terminal(), unit(), UnitHealth::Lost);
    else if (verb == QStringLiteral("busy"))
        list.setUnitHealth(terminal(), unit(), UnitHealth::Busy);
    else if (verb == QStringLiteral("open"))
        list.setUnitHealth(terminal(), unit(), UnitHealth::Open);
    else if (verb == QStringLiteral("unknown"))
        list.setUnitHealth(terminal(), unit(), UnitHealth::Unknown);
    else if (verb == QStringLiteral("drop"))
        list.setTerminalLost(terminal(), true);
    else if (verb == QStringLiteral("back"))
        list.setTerminalLost(terminal(), false);
    else if (verb == QStringLiteral("broker"))
        list.setBrokerLost(w.value(1) != QStringLiteral("ok"), QStringLiteral("refused"));
    else if (verb == QStringLiteral("store"))
        list.setHistoryFailing(w.value(1) != QStringLiteral("ok"), QStringLiteral("disk full"));
    else if (step == QStringLiteral("ack all"))
        list.acknowledgeAll();
    else if (verb == QStringLiteral("ack"))
        list.acknowledge(ids.value(w.value(1).toInt() - 1));
    else
        QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
}

// "terminal unit state active|cleared acked|unacked" per alert, oldest first.
QStringList Shown(const AlertList& list)
{
    QStringList rows;
    for (const AlertList::Alert& a : list.alerts())
        rows << QStringLiteral("%1|%2|%3|%4|%5")
                    .arg(a.terminal, a.unit, a.state,
                         a.active() ? QStringLiteral("active") : QStringLiteral("cleared"),
                         a.acknowledged ? QStringLiteral("acked") : QStringLiteral("unacked"));
    return rows;
}
} // namespace

class tst_AlertList : public QObject
{
    Q_OBJECT

private slots:
    void lifecycle_data();
    void lifecycle();
    void alertsAreStampedAndDescribed();
};

void tst_AlertList::lifecycle_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("news");  // raised signals
    QTest::addColumn<int>("count"); // unacknowledged at the end

    const QString lostT1U1 = T1 + QStringLiteral("|报警器1|串口断开|");
    QTest::newRow("active until acknowledged")
        << QStringList{QStringLiteral("lost T1 U1")} << QStringList{lostT1U1 + "active|unacked"}
        << 1 << 1;
    QTest::newRow("acknowledged but active stays")
        << QStringList{QStringLiteral("lost T1 U1"), QStringLiteral("ack 1")}
        << QStringList{lostT1U1 + "active|acked"} << 1 << 0;
    QTest::newRow("cleared stays until acknowledged")
        << QStringList{QStringLiteral("lost T1 U1"), QStringLiteral("open T1 U1")}
        << QStringList{lostT1U1 + "cleared|unacked"} << 1 << 1;
    QTest::newRow("cleared and acknowledged leaves")
        << QStringList{QStringLiteral("lost T1 U1"), QStringLiteral("open T1 U1"),
                       QStringLiteral("ack 1")}
        << QStringList{} << 1 << 0;
    QTest::newRow("acknowledged then cleared leaves")
        << QStringList{QStringLiteral("lost T1 U1"), QStringLiteral("ack 1"),
                       QStringLiteral("open T1 U1")}
        << QStringList{} << 1 << 0;
    QTest::newRow("the same state again is no news")
        << QStringList{QStringLiteral("lost T1 U1"), QStringLiteral("ack 1"),
                       QStringLiteral("lost T1 U1")}
        << QStringList{lostT1U1 + "active|acked"} << 1 << 0;
    QTest::newRow("another fault is news again")
        << QStringList{QStringLiteral("lost T1 U1"), QStringLiteral("ack 1"),
                       QStringLiteral("busy T1 U1")}
        << QStringList{T1 + QStringLiteral("|报警器1|串口被占用|active|unacked")} << 2 << 1;
    QTest::newRow("back before its acknowledgement is news, one row")
        << QStringList{QStringLiteral("lost T1 U1"), QStringLiteral("open T1 U1"),
                       QStringLiteral("lost T1 U1")}
        << QStringList{lostT1U1 + "active|unacked"} << 2 << 1;
    QTest::newRow("unknown says nothing, a clear of nothing neither")
        << QStringList{QStringLiteral("unknown T1 U1"), QStringLiteral("open T1 U2"),
                       QStringLiteral("back T2")}
        << QStringList{} << 0 << 0;
    QTest::newRow("terminals and units apart")
        << QStringList{QStringLiteral("lost T1 U1"), QStringLiteral("lost T2 U1"),
                       QStringLiteral("lost T1 U2"), QStringLiteral("drop T2"),
                       QStringLiteral("open T2 U1"), QStringLiteral("ack 2")}
        << QStringList{lostT1U1 + "active|unacked",
                       T1 + QStringLiteral("|报警器2|串口断开|active|unacked"),
                       T2 + QStringLiteral("||联接中断|active|unacked")}
        << 4 << 3;
    QTest::newRow("broker and store, acknowledge all")
        << QStringList{QStringLiteral("broker"), QStringLiteral("store"),
                       QStringLiteral("store ok"), QStringLiteral("ack all")}
        << QStringList{QStringLiteral("||MQTT服务器联接中断|active|acked")} << 2 << 0;
    QTest::newRow("a broker that keeps failing is one alert")
        << QStringList{QStringLiteral("broker"), QStringLiteral("broker"), QStringLiteral("broker")}
        << QStringList{QStringLiteral("||MQTT服务器联接中断|active|unacked")} << 1 << 1;
    QTest::newRow("acknowledging twice is once")
        << QStringList{QStringLiteral("drop T1"), QStringLiteral("ack 1"), QStringLiteral("ack 1"),
                       QStringLiteral("back T1")}
        << QStringList{} << 1 << 0;
}

void tst_AlertList::lifecycle()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, rows);
    QFETCH(int, news);
    QFETCH(int, count);
    AlertList list;
    QList<quint64> ids;
    QSignalSpy raised(&list, &AlertList::raised);
    QSignalSpy counts(&list, &AlertList::unacknowledgedCountChanged);
    connect(&list, &AlertList::raised, this, [&ids](const AlertList::Alert& a) {
        if (!ids.contains(a.id))
            ids << a.id;
    });
    for (const QString& step : std::as_const(steps))
        Apply(list, step, ids);
    QCOMPARE(Shown(list), rows);
    QCOMPARE(raised.size(), news);
    QCOMPARE(list.unacknowledgedCount(), count);
    // Every change of the count was told, and only changes.
    int last = 0;
    for (const QList<QVariant>& signal : std::as_const(counts)) {
        QVERIFY(signal.at(0).toInt() != last);
        last = signal.at(0).toInt();
    }
    QCOMPARE(last, count);
}

void tst_AlertList::alertsAreStampedAndDescribed()
{
    AlertList list;
    QDateTime now(QDate(2027, 1, 3), QTime(8, 0, 0));
    list.setClock([&now] { return now; });
    QSignalSpy acknowledged(&list, &AlertList::acknowledged);
    list.setUnitHealth(T1, U2, UnitHealth::Absent);
    now = now.addSecs(5);
    list.setBrokerLost(true, QStringLiteral("connection refused"));
    now = now.addSecs(5);
    list.setUnitHealth(T1, U2, UnitHealth::Open);

    QCOMPARE(list.alerts().size(), 2);
    const AlertList::Alert unit = list.alerts().at(0);
    QCOMPARE(unit.raised, QDateTime(QDate(2027, 1, 3), QTime(8, 0, 0)));
    QCOMPARE(unit.cleared, QDateTime(QDate(2027, 1, 3), QTime(8, 0, 10)));
    QCOMPARE(AlertList::Describe(unit),
             QStringLiteral("终端设备[10.0.0.5]报警器2无串口设备，已恢复，未确认"));
    QCOMPARE(AlertList::Describe(list.alerts().at(1)),
             QStringLiteral("本服务器MQTT服务器联接中断（connection refused），未确认"));
    QVERIFY(list.concernsTerminal(T1));
    QVERIFY(!list.concernsTerminal(T2));

    // The acknowledgement reports the alert as it was, acknowledged, although it leaves.
    QVERIFY(list.acknowledge(unit.id));
    QVERIFY(!list.acknowledge(unit.id));
    QCOMPARE(acknowledged.size(), 1);
    const auto told = acknowledged.at(0).at(0).value<AlertList::Alert>();
    QCOMPARE(AlertList::Describe(told),
             QStringLiteral("终端设备[10.0.0.5]报警器2无串口设备，已恢复，已确认"));
    QVERIFY(!list.alert(unit.id));
    QVERIFY(!list.concernsTerminal(T1));
}

QTEST_GUILESS_MAIN(tst_AlertList)
#include "tst_alertlist.moc"
