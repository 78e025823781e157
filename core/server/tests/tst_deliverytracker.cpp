#include "deliverytracker.h"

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
    void onlyTheLatestCommandCounts();
    void forgottenConnectionKnowsNothing();
    void logLines_data();
    void logLines();
};

void tst_DeliveryTracker::reportSetsTheState_data()
{
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("line");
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
    tracker.commandSent(7, 2);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(DeliveryTracker::PanelLine(2, *tracker.status(7, 2)),
             QStringLiteral("报警器2：等待应答……"));
    QVERIFY(tracker.reportReceived(7, 2, DeliveryOutcome(outcome)));
    QCOMPARE(changed.size(), 2);
    const DeliveryTracker::Status status = *tracker.status(7, 2);
    if (line.contains(QLatin1String("%1")))
        line = line.arg(status.when.toString(QStringLiteral("HH:mm:ss")));
    QCOMPARE(DeliveryTracker::PanelLine(2, status), line);
}

void tst_DeliveryTracker::silentTerminalIsUnconfirmed()
{
    DeliveryTracker tracker;
    tracker.setConfirmWait(50);
    QSignalSpy changed(&tracker, &DeliveryTracker::statusChanged);
    tracker.commandSent(1, 3);
    QTRY_COMPARE(changed.size(), 2);
    QCOMPARE(DeliveryTracker::PanelLine(3, *tracker.status(1, 3)),
             QStringLiteral("报警器3：终端未确认"));

    // A confirmed command is not turned into "unconfirmed" by its own wait running out.
    tracker.commandSent(1, 4);
    QVERIFY(tracker.reportReceived(1, 4, DeliveryOutcome::Confirmed));
    QTest::qWait(100);
    QCOMPARE(tracker.status(1, 4)->state, DeliveryTracker::State::Confirmed);
}

void tst_DeliveryTracker::reportForAnotherConnectionOrUnitIsIgnored()
{
    DeliveryTracker tracker;
    tracker.commandSent(5, 2);
    // The slot changed hands: the new connection's report says nothing of the old command.
    QVERIFY(!tracker.reportReceived(6, 2, DeliveryOutcome::Confirmed));
    QVERIFY(!tracker.reportReceived(5, 3, DeliveryOutcome::Confirmed));
    QCOMPARE(tracker.status(5, 2)->state, DeliveryTracker::State::Waiting);
    QVERIFY(!tracker.status(6, 2));
}

void tst_DeliveryTracker::onlyTheLatestCommandCounts()
{
    DeliveryTracker tracker;
    tracker.commandSent(1, 2);
    tracker.commandSent(1, 2);
    // The first report answers the older command.
    QVERIFY(!tracker.reportReceived(1, 2, DeliveryOutcome::NoAnswer));
    QCOMPARE(tracker.status(1, 2)->state, DeliveryTracker::State::Waiting);
    QVERIFY(tracker.reportReceived(1, 2, DeliveryOutcome::Confirmed));
    QCOMPARE(tracker.status(1, 2)->state, DeliveryTracker::State::Confirmed);
    // A surplus report changes nothing.
    QVERIFY(!tracker.reportReceived(1, 2, DeliveryOutcome::WrongAnswer));
    QCOMPARE(tracker.status(1, 2)->state, DeliveryTracker::State::Confirmed);
}

void tst_DeliveryTracker::forgottenConnectionKnowsNothing()
{
    DeliveryTracker tracker;
    tracker.setConfirmWait(30);
    tracker.commandSent(2, 1);
    tracker.commandSent(3, 1);
    tracker.forget(2);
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
    const QString frame = QStringLiteral("FA0103020") + QString::number(outcome);
    QCOMPARE(DeliveryTracker::LogLine(frame, 2, DeliveryOutcome(outcome)), line);
}

QTEST_GUILESS_MAIN(tst_DeliveryTracker)
#include "tst_deliverytracker.moc"
