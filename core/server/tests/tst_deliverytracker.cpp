#include "server/deliverytracker.h"

#include <QMetaEnum>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

// The server's record of the last command to each unit and the texts it shows for it.
class tst_DeliveryTracker : public QObject
{
    Q_OBJECT
private slots:
    void reportSetsTheState_data();
    void reportSetsTheState();
    void silentTerminalIsUnconfirmed();
    void reportForAnotherConnectionOrUnitIsIgnored();
    void reportsMatchTheirOwnCommands_data();
    void reportsMatchTheirOwnCommands();
    void forgottenConnectionKnowsNothing();
    void wrappedNumberFindsTheNewCommand_data();
    void wrappedNumberFindsTheNewCommand();
    void logLines_data();
    void logLines();
};

void tst_DeliveryTracker::reportSetsTheState_data()
{
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("line");
    // A %1 in a line stands for the time of the report, which the test fills in once it is known.
    QTest::newRow("confirmed") << int(DeliveryOutcome::Confirmed)
                               << QStringLiteral("报警器2：已执行（%1）");
    QTest::newRow("no answer") << int(DeliveryOutcome::NoAnswer)
                               << QStringLiteral("报警器2：无应答");
    QTest::newRow("wrong answer") << int(DeliveryOutcome::WrongAnswer)
                                  << QStringLiteral("报警器2：应答错误");
    QTest::newRow("not written") << int(DeliveryOutcome::NotWritten)
                                 << QStringLiteral("报警器2：未发送（串口未打开）");
}

void tst_DeliveryTracker::reportSetsTheState()
{
    QFETCH(int, outcome);
    QFETCH(QString, line);
    DeliveryTracker tracker;
    QSignalSpy changed(&tracker, &DeliveryTracker::statusChanged);
    tracker.commandSent(7, 2, 0);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(DeliveryTracker::panelLine(2, *tracker.status(7, 2)),
             QStringLiteral("报警器2：等待应答……"));
    QVERIFY(tracker.reportReceived(7, 2, DeliveryOutcome(outcome)));
    QCOMPARE(changed.size(), 2);
    const DeliveryTracker::Record status = *tracker.status(7, 2);
    if (line.contains(QLatin1String("%1")))
        line = line.arg(status.when.toString(QStringLiteral("HH:mm:ss")));
    QCOMPARE(DeliveryTracker::panelLine(2, status), line);
}

void tst_DeliveryTracker::silentTerminalIsUnconfirmed()
{
    DeliveryTracker tracker;
    tracker.setConfirmWait(50);
    QSignalSpy changed(&tracker, &DeliveryTracker::statusChanged);
    tracker.commandSent(1, 3, 0);
    QTRY_COMPARE(changed.size(), 2);
    QCOMPARE(DeliveryTracker::panelLine(3, *tracker.status(1, 3)),
             QStringLiteral("报警器3：终端未确认"));

    // A confirmed command is not turned into "unconfirmed" by its own wait running out.
    tracker.commandSent(1, 4, 0);
    QVERIFY(tracker.reportReceived(1, 4, DeliveryOutcome::Confirmed));
    // A command sent after it runs out of its wait later than it does.
    tracker.commandSent(1, 5, 0);
    QTRY_COMPARE(tracker.status(1, 5)->state, DeliveryTracker::State::Unconfirmed);
    QCOMPARE(tracker.status(1, 4)->state, DeliveryTracker::State::Confirmed);
}

void tst_DeliveryTracker::reportForAnotherConnectionOrUnitIsIgnored()
{
    DeliveryTracker tracker;
    tracker.commandSent(5, 2, 0);
    // The slot changed hands: the new connection's report says nothing of the old command.
    QVERIFY(!tracker.reportReceived(6, 2, DeliveryOutcome::Confirmed));
    QVERIFY(!tracker.reportReceived(5, 3, DeliveryOutcome::Confirmed));
    QCOMPARE(tracker.status(5, 2)->state, DeliveryTracker::State::Waiting);
    QVERIFY(!tracker.status(6, 2));
}

void tst_DeliveryTracker::reportsMatchTheirOwnCommands_data()
{
    // Steps on one connection: "send U" (a command to unit U, numbered from 0 on), "report U O N"
    // (outcome O for the command numbered N, "-" for a report without a number, followed by
    // "+" or "x" for counted or not) and "wait" (the wait for reports runs out). Then every
    // command's final state in the order they settled, and the line's state for unit 2.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("settled");
    QTest::addColumn<QString>("line");
    const auto split = [](const char* text) {
        return QString::fromLatin1(text).split(QLatin1Char(','));
    };
    // The outcomes are 0 Confirmed, 1 NoAnswer, 2 WrongAnswer and 3 NotWritten.
    QTest::newRow("numbered: only the first of two acknowledged")
        << split("send 2,send 2,report 2 0 0 +,report 2 1 1 +") << split("0 Confirmed,1 NoAnswer")
        << "NoAnswer";
    // The report for command 0 is missing. Reports 1 and 2 still settle their own commands, and 0
    // ends last, when its wait runs out. The unit's line stays at WrongAnswer because command 2 is
    // the newest, although 0 settled after it.
    QTest::newRow("numbered: a missing report moves no later verdict")
        << split("send 2,send 2,send 2,report 2 0 1 +,report 2 2 2 +,wait")
        << split("1 Confirmed,2 WrongAnswer,0 Unconfirmed") << "WrongAnswer";
    // The second report names command 0 again, which is already settled, so it is refused and does
    // not touch command 1.
    QTest::newRow("numbered: an extra report moves nothing")
        << split("send 2,report 2 0 0 +,report 2 2 0 x,send 2,report 2 1 1 +")
        << split("0 Confirmed,1 NoAnswer") << "NoAnswer";
    // Unconfirmed is final: the late report for command 0 is refused, and command 1 is settled by
    // its own.
    QTest::newRow("numbered: a report after the wait, then the next command")
        << split("send 2,wait,report 2 0 0 x,send 2,report 2 0 1 +")
        << split("0 Unconfirmed,1 Confirmed") << "Confirmed";
    // Number 0 went to unit 2, so unit 3 cannot use it. The command stays open and takes the
    // report that fits both unit and number.
    QTest::newRow("numbered: a number of a command to another unit")
        << split("send 2,report 3 0 0 x,report 2 3 0 +") << split("0 NotWritten") << "NotWritten";
    QTest::newRow("numbered: two units answered out of order")
        << split("send 3,send 2,report 2 0 1 +,report 3 1 0 +") << split("1 Confirmed,0 NoAnswer")
        << "Confirmed";
    QTest::newRow("numbered: a number nothing was sent with")
        << split("send 2,report 2 0 9 x") << QStringList{} << "Waiting";
    QTest::newRow("unnumbered: in the order of the commands")
        << split("send 2,send 2,report 2 0 - +,report 2 1 - +") << split("0 Confirmed,1 NoAnswer")
        << "NoAnswer";
    // Without numbers a report is matched by its place in line. The late one uses up the place of
    // command 0 without being counted, so the next report reaches command 1. If it left that place
    // open, the Confirmed meant for command 1 would be spent on command 0.
    QTest::newRow("unnumbered: a late report keeps its place in line")
        << split("send 2,wait,report 2 1 - x,send 2,report 2 0 - +")
        << split("0 Unconfirmed,1 Confirmed") << "Confirmed";
    QTest::newRow("unnumbered: a surplus report changes nothing")
        << split("send 2,report 2 0 - +,report 2 2 - x") << split("0 Confirmed") << "Confirmed";
}

void tst_DeliveryTracker::reportsMatchTheirOwnCommands()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, settled);
    QFETCH(QString, line);
    constexpr quint64 CONNECTION = 4;
    DeliveryTracker tracker;
    tracker.setConfirmWait(100);
    const QMetaEnum states = QMetaEnum::fromType<DeliveryTracker::State>();
    QList<quint64> ids;
    QStringList got;
    // Every command sent so far has settled.
    const auto allSettled = [&ids, &got] {
        for (qsizetype k = 0; k < ids.size(); ++k)
            if (!std::any_of(got.cbegin(), got.cend(), [k](const QString& g) {
                    return g.startsWith(QString::number(k) + QLatin1Char(' '));
                }))
                return false;
        return true;
    };
    connect(&tracker, &DeliveryTracker::commandSettled, this,
            [&](const DeliveryTracker::Record& record) {
                QCOMPARE(record.connection, CONNECTION);
                got << QString::number(ids.indexOf(record.id)) + QLatin1Char(' ') +
                           QLatin1String(states.valueToKey(int(record.state)));
            });
    for (const QString& step : std::as_const(steps)) {
        const QStringList word = step.split(QLatin1Char(' '));
        if (word[0] == QLatin1String("send")) {
            ids << tracker.commandSent(CONNECTION, word[1].toInt(), 0);
            QVERIFY(ids.last() != 0);
        } else if (word[0] == QLatin1String("wait")) {
            // The waits run out: what has no report settles.
            QTRY_VERIFY(allSettled());
        } else {
            std::optional<quint16> sequence;
            if (word[3] != QLatin1String("-"))
                sequence = quint16(word[3].toInt());
            const bool counted = tracker.reportReceived(CONNECTION, word[1].toInt(),
                                                        DeliveryOutcome(word[2].toInt()), sequence);
            QVERIFY2(counted == (word[4] == QLatin1String("+")), qPrintable(step));
        }
    }
    QCOMPARE(QLatin1String(states.valueToKey(int(tracker.status(CONNECTION, 2)->state))),
             QLatin1String(line.toLatin1()));
    // Whatever is still waiting ends once, unconfirmed; nothing ends twice: a command to
    // another unit, sent last, settles last of all once its own wait is over.
    ids << tracker.commandSent(CONNECTION, 8, 0);
    QTRY_VERIFY(allSettled());
    for (qsizetype k = 0; k < ids.size(); ++k)
        if (!std::any_of(settled.cbegin(), settled.cend(), [k](const QString& s) {
                return s.startsWith(QString::number(k) + QLatin1Char(' '));
            }))
            settled << QString::number(k) + QStringLiteral(" Unconfirmed");
    QCOMPARE(got, settled);
    QCOMPARE(QSet<quint64>(ids.cbegin(), ids.cend()).size(), ids.size());
}

void tst_DeliveryTracker::forgottenConnectionKnowsNothing()
{
    DeliveryTracker tracker;
    tracker.setConfirmWait(30);
    QSignalSpy settled(&tracker, &DeliveryTracker::commandSettled);
    const quint64 gone = tracker.commandSent(2, 1, 3, QStringLiteral("MQTT quillon/x/set"));
    tracker.commandSent(3, 1, 0);
    tracker.forget(2);
    // A command still waiting when its connection ends gets its final state then, and its
    // record still says what was asked and from where.
    QCOMPARE(settled.size(), 1);
    const auto record = settled.at(0).at(0).value<DeliveryTracker::Record>();
    QCOMPARE(record.id, gone);
    QCOMPARE(record.state, DeliveryTracker::State::Unconfirmed);
    QCOMPARE(record.connection, quint64(2));
    QCOMPARE(record.unit, 1);
    QCOMPARE(record.button, 3);
    QCOMPARE(record.origin, QStringLiteral("MQTT quillon/x/set"));
    QVERIFY(record.latest);
    QVERIFY(!tracker.status(2, 1));
    QVERIFY(!tracker.reportReceived(2, 1, DeliveryOutcome::Confirmed));
    QVERIFY(tracker.status(3, 1));
    QTRY_COMPARE(tracker.status(3, 1)->state, DeliveryTracker::State::Unconfirmed);
    QVERIFY(!tracker.status(2, 1));
}

void tst_DeliveryTracker::logLines_data()
{
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("line");
    QTest::newRow("confirmed") << 0 << QStringLiteral("→收到【FA01030200】报警器2执行成功");
    QTest::newRow("no answer") << 1 << QStringLiteral("→收到【FA01030201】报警器2无应答");
    QTest::newRow("wrong answer") << 2 << QStringLiteral("→收到【FA01030202】报警器2应答错误");
    QTest::newRow("not written") << 3 << QStringLiteral("→收到【FA01030203】报警器2未发送");
}

void tst_DeliveryTracker::logLines()
{
    QFETCH(int, outcome);
    QFETCH(QString, line);
    // After FA 01 03 come the unit, 02, and the outcome: outcome 2 gives FA01030202.
    const QString frame = QStringLiteral("FA0103020") + QString::number(outcome);
    QCOMPARE(DeliveryTracker::LogLine(frame, 2, DeliveryOutcome(outcome)), line);
}

void tst_DeliveryTracker::wrappedNumberFindsTheNewCommand_data()
{
    // The unit of a command that never gets a report and whose number comes round again after
    // 65 536 commands on the connection, the new one going to unit 1.
    QTest::addColumn<int>("oldUnit");
    QTest::addColumn<bool>("oldReportedLate"); // its report came after its wait, refused
    QTest::newRow("the old one went to another unit") << 2 << false;
    QTest::newRow("the old one went to unit 8") << 8 << false;
    QTest::newRow("the old one went to the same unit") << 1 << false;
    QTest::newRow("the old one's report came too late") << 2 << true;
}

void tst_DeliveryTracker::wrappedNumberFindsTheNewCommand()
{
    QFETCH(int, oldUnit);
    QFETCH(bool, oldReportedLate);
    constexpr quint64 CONNECTION = 1;
    constexpr int NUMBERS = 65536;
    DeliveryTracker tracker;
    tracker.setConfirmWait(50);
    QSignalSpy settled(&tracker, &DeliveryTracker::commandSettled);
    const quint64 old = tracker.commandSent(CONNECTION, oldUnit, 0); // number 0
    QTRY_COMPARE(settled.size(), 1);
    QCOMPARE(settled.at(0).at(0).value<DeliveryTracker::Record>().state,
             DeliveryTracker::State::Unconfirmed);
    if (oldReportedLate)
        QVERIFY(!tracker.reportReceived(CONNECTION, oldUnit, DeliveryOutcome::Confirmed, 0));
    // Numbers 1 to 65 535, each reported at once.
    for (int number = 1; number < NUMBERS; ++number) {
        tracker.commandSent(CONNECTION, 1, 0);
        QVERIFY(tracker.reportReceived(CONNECTION, 1, DeliveryOutcome::Confirmed, quint16(number)));
    }
    settled.clear();
    // Number 0 again: its report is this command's, whatever the old one's fate.
    const quint64 now = tracker.commandSent(CONNECTION, 1, 5);
    QVERIFY(now != old);
    QVERIFY(tracker.reportReceived(CONNECTION, 1, DeliveryOutcome::Confirmed, 0));
    QCOMPARE(settled.size(), 1);
    const auto record = settled.at(0).at(0).value<DeliveryTracker::Record>();
    QCOMPARE(record.id, now);
    QCOMPARE(record.state, DeliveryTracker::State::Confirmed);
    QCOMPARE(tracker.status(CONNECTION, 1)->state, DeliveryTracker::State::Confirmed);
    // The next wrap round: the old one's number answers nothing twice.
    QVERIFY(!tracker.reportReceived(CONNECTION, 1, DeliveryOutcome::Confirmed, 0));
}

// The confirm waits need an event loop, but no GUI.
QTEST_GUILESS_MAIN(tst_DeliveryTracker)
#include "tst_deliverytracker.moc"
