#include "terminal/deliverywatch.h"
#include "terminal/watchtimer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

namespace {
// A watch started now with this wait concludes once it is over, after every watch timer started
// before it with the same wait or a shorter one: the barrier that shows such a timer would have
// fired by then. True when it concluded.
bool LaterWatchConcludes(int wait)
{
    DeliveryWatch later(9);
    later.setWait(wait);
    QSignalSpy concluded(&later, &DeliveryWatch::concluded);
    later.start();
    return concluded.wait(10 * wait + 5000);
}
} // namespace

// The watch over a unit's port after a command: each way an answer can come, or not.
class tst_DeliveryWatch : public QObject
{
    Q_OBJECT
private slots:
    void concludes_data();
    void concludes();
    void bytesOutsideAWatchAreIgnored();
    void answersGoToTheOldestCommand_data();
    void answersGoToTheOldestCommand();
    void eachWaitCountsFromItsOwnWrite();
    void lostPortEndsEveryWaitOnce();
    void commandsPastTheirTimeEndTogether();
    void sharedTimerEndsWaitsInOrderOnce_data();
    void sharedTimerEndsWaitsInOrderOnce();
    void waitsOverEndWhenTheProgramWakesAnyway();
};

void tst_DeliveryWatch::concludes_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<int>("outcome");
    const QByteArray right = QByteArray::fromHex("0110001A0001200E");
    QTest::newRow("right answer") << QList<QByteArray>{right} << int(DeliveryOutcome::Confirmed);
    QTest::newRow("answer in two pieces")
        << QList<QByteArray>{right.first(3), right.sliced(3)} << int(DeliveryOutcome::Confirmed);
    QTest::newRow("no answer") << QList<QByteArray>{} << int(DeliveryOutcome::NoAnswer);
    QTest::newRow("wrong crc") << QList<QByteArray>{QByteArray::fromHex("0110001A0001200F")}
                               << int(DeliveryOutcome::WrongAnswer);
    QTest::newRow("half an answer")
        << QList<QByteArray>{right.first(4)} << int(DeliveryOutcome::WrongAnswer);
}

void tst_DeliveryWatch::concludes()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(int, outcome);
    DeliveryWatch watch(3);
    watch.setWait(50);
    QSignalSpy concluded(&watch, &DeliveryWatch::concluded);
    QVERIFY(concluded.isValid());
    watch.start();
    for (const QByteArray& piece : pieces)
        watch.feed(piece);
    QTRY_COMPARE(concluded.size(), 1);
    QCOMPARE(concluded.at(0).at(0).toInt(), 3);
    QCOMPARE(int(concluded.at(0).at(1).value<DeliveryOutcome>()), outcome);
    QVERIFY(!watch.watching());
    // Nothing more comes of it: the timer does not fire a second verdict.
    QVERIFY(LaterWatchConcludes(50));
    QCOMPARE(concluded.size(), 1);
}

void tst_DeliveryWatch::bytesOutsideAWatchAreIgnored()
{
    DeliveryWatch watch(1);
    watch.setWait(50);
    QSignalSpy concluded(&watch, &DeliveryWatch::concluded);
    watch.feed(QByteArray::fromHex("0110001A0001200E"));
    QVERIFY(LaterWatchConcludes(50));
    QCOMPARE(concluded.size(), 0);
    // A late answer to an earlier command is not carried into the next watch.
    watch.start();
    watch.feed(QByteArray::fromHex("0110001A"));
    QTRY_COMPARE(concluded.size(), 1);
    QCOMPARE(concluded.at(0).at(1).value<DeliveryOutcome>(), DeliveryOutcome::WrongAnswer);
}

namespace {
// One step of a unit's life after its commands: at a time in milliseconds from the first
// step, a command is written (empty bytes) or bytes arrive from the unit.
struct Step
{
    int at = 0;
    QByteArray bytes;
};
} // namespace
Q_DECLARE_METATYPE(QList<Step>)

void tst_DeliveryWatch::answersGoToTheOldestCommand_data()
{
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<QList<int>>("outcomes"); // in the order of the commands
    const QByteArray right = QByteArray::fromHex("0110001A0001200E");
    const QByteArray command; // a write: no bytes from the unit
    QTest::newRow("two at once, only the first acknowledged")
        << QList<Step>{{0, command}, {0, command}, {20, right}} << QList<int>{0, 1};
    QTest::newRow("50 ms apart, each acknowledged after 100 ms")
        << QList<Step>{{0, command}, {50, command}, {100, right}, {150, right}} << QList<int>{0, 0};
    QTest::newRow("five in one read, each acknowledged 20 ms after the one before")
        << QList<Step>{{0, command}, {0, command}, {0, command}, {0, command}, {0, command},
                       {20, right},  {40, right},  {60, right},  {80, right},  {100, right}}
        << QList<int>{0, 0, 0, 0, 0};
    QTest::newRow("two answers in one piece")
        << QList<Step>{{0, command}, {0, command}, {30, right + right}} << QList<int>{0, 0};
    QTest::newRow("7 bytes, then the last one 50 ms later")
        << QList<Step>{{0, command}, {10, right.first(7)}, {60, right.sliced(7)}} << QList<int>{0};
    QTest::newRow("a stray byte 300 ms before the write")
        << QList<Step>{{0, QByteArray::fromHex("0E")}, {300, command}, {320, right}}
        << QList<int>{0};
    QTest::newRow("a wrong answer, then a right one")
        << QList<Step>{{0, command},
                       {0, command},
                       {20, QByteArray::fromHex("0110001A0001200F")},
                       {40, right}}
        << QList<int>{2, 0};
    QTest::newRow("half an answer, then nothing for the second")
        << QList<Step>{{0, command}, {0, command}, {20, right.first(4)}} << QList<int>{2, 1};
}

void tst_DeliveryWatch::answersGoToTheOldestCommand()
{
    QFETCH(QList<Step>, steps);
    QFETCH(QList<int>, outcomes);
    DeliveryWatch watch(2);
    QSignalSpy concluded(&watch, &DeliveryWatch::concluded);
    QElapsedTimer clock;
    clock.start();
    quint16 sequence = 10;
    for (const Step& step : std::as_const(steps)) {
        const qint64 left = step.at - clock.elapsed();
        if (left > 0)
            QTest::qWait(int(left));
        if (step.bytes.isEmpty())
            watch.start(sequence++);
        else
            watch.feed(step.bytes);
    }
    QTRY_COMPARE(concluded.size(), outcomes.size());
    QList<int> got;
    for (qsizetype k = 0; k < concluded.size(); ++k) {
        got << int(concluded.at(k).at(1).value<DeliveryOutcome>());
        // Each verdict names its own command.
        QCOMPARE(concluded.at(k).at(2).value<quint16>(), quint16(10 + k));
    }
    QCOMPARE(got, outcomes);
    QVERIFY(!watch.watching());
}

void tst_DeliveryWatch::eachWaitCountsFromItsOwnWrite()
{
    constexpr int WAIT = 300;
    constexpr int LATER = 200;
    DeliveryWatch watch(1);
    watch.setWait(WAIT);
    QElapsedTimer clock;
    QList<qint64> at;
    connect(&watch, &DeliveryWatch::concluded, this, [&] { at << clock.elapsed(); });
    clock.start();
    watch.start(0);
    QTest::qWait(LATER);
    const qint64 secondWritten = clock.elapsed();
    watch.start(1);
    QCOMPARE(watch.waitingCount(), 2);
    QTRY_COMPARE(at.size(), 2);
    // Neither ends before its own wait is over, the second not with the first.
    QVERIFY2(at[0] >= WAIT, qPrintable(QString::number(at[0])));
    QVERIFY2(at[1] >= secondWritten + WAIT, qPrintable(QString::number(at[1])));
}

void tst_DeliveryWatch::lostPortEndsEveryWaitOnce()
{
    DeliveryWatch watch(4);
    watch.setWait(5000);
    QSignalSpy concluded(&watch, &DeliveryWatch::concluded);
    watch.finish(); // nothing watched: no verdict
    QCOMPARE(concluded.size(), 0);
    watch.start(3);
    watch.feed(QByteArray::fromHex("0110"));
    watch.start(4);
    watch.finish();
    watch.finish();
    QCOMPARE(concluded.size(), 2);
    QCOMPARE(concluded.at(0).at(1).value<DeliveryOutcome>(), DeliveryOutcome::WrongAnswer);
    QCOMPARE(concluded.at(1).at(1).value<DeliveryOutcome>(), DeliveryOutcome::NoAnswer);
    QVERIFY(!watch.watching());
    // An answer after the port went away belongs to no command.
    watch.feed(QByteArray::fromHex("0110001A0001200E"));
    QVERIFY(LaterWatchConcludes(0));
    QCOMPARE(concluded.size(), 2);
}

void tst_DeliveryWatch::commandsPastTheirTimeEndTogether()
{
    // A flood to a silent unit: the commands whose wait is over end together, not one a turn
    // behind ever more arriving ones.
    constexpr int COMMANDS = DeliveryWatch::ENDED_PER_TURN + 100;
    constexpr int WAIT = 20;
    DeliveryWatch watch(2);
    watch.setWait(WAIT);
    QSignalSpy concluded(&watch, &DeliveryWatch::concluded);
    QList<int> togetherAt; // the conclusions so far each time concludingTogether comes
    connect(&watch, &DeliveryWatch::concludingTogether, this,
            [&](bool starting) { togetherAt << (starting ? 1 : -1) * int(concluded.size()); });
    for (int k = 0; k < COMMANDS; ++k)
        watch.start(quint16(k));
    QTest::qSleep(WAIT + 30); // the loop busy elsewhere while the waits run out
    QElapsedTimer limit;
    limit.start();
    while (concluded.isEmpty() && limit.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    // As many as a turn ends, the rest on the next.
    QCOMPARE(concluded.size(), DeliveryWatch::ENDED_PER_TURN);
    QTRY_COMPARE(concluded.size(), COMMANDS);
    for (int k = 0; k < COMMANDS; ++k) {
        QCOMPARE(concluded.at(k).at(1).value<DeliveryOutcome>(), DeliveryOutcome::NoAnswer);
        QCOMPARE(concluded.at(k).at(2).value<quint16>(), quint16(k));
    }
    QVERIFY(!watch.watching());
    // Told before the first and after the last of them.
    QCOMPARE(togetherAt, (QList<int>{0, -DeliveryWatch::ENDED_PER_TURN,
                                     DeliveryWatch::ENDED_PER_TURN, -COMMANDS}));
}

void tst_DeliveryWatch::sharedTimerEndsWaitsInOrderOnce_data()
{
    // Eight units' watches on one timer. Each step: at a time in milliseconds from the first,
    // a command written to each of these units (in this order, in one turn); a unit of -n
    // answers its command right away, one of 100 + n has its watch cancelled by the receiver of
    // the first verdict of that turn. Then the verdicts: the units in the order their waits end,
    // and how many wake-ups ended more than one wait (each such a group told once).
    QTest::addColumn<QList<int>>("at");
    QTest::addColumn<QList<QList<int>>>("units");
    QTest::addColumn<QList<int>>("ends");
    QTest::addColumn<int>("groups");
    QTest::newRow("eight in one turn, one wake-up")
        << QList<int>{0} << QList<QList<int>>{{1, 2, 3, 4, 5, 6, 7, 8}}
        << QList<int>{1, 2, 3, 4, 5, 6, 7, 8} << 1;
    QTest::newRow("written in another order, ended in that order")
        << QList<int>{0} << QList<QList<int>>{{5, 1, 8, 3}} << QList<int>{5, 1, 8, 3} << 1;
    QTest::newRow("two turns far apart, a wake-up each")
        << QList<int>{0, 200} << QList<QList<int>>{{3, 1, 2}, {6, 4}} << QList<int>{3, 1, 2, 6, 4}
        << 2;
    QTest::newRow("answered ones leave the others' wait as it was")
        << QList<int>{0} << QList<QList<int>>{{1, -2, 3, -4}} << QList<int>{1, 3} << 1;
    QTest::newRow("one left alone: no group")
        << QList<int>{0} << QList<QList<int>>{{-1, 2, -3}} << QList<int>{2} << 0;
    QTest::newRow("a receiver cancels one that ends with it")
        << QList<int>{0} << QList<QList<int>>{{1, 102, 3}} << QList<int>{1, 3} << 1;
}

void tst_DeliveryWatch::sharedTimerEndsWaitsInOrderOnce()
{
    QFETCH(QList<int>, at);
    QFETCH(QList<QList<int>>, units);
    QFETCH(QList<int>, ends);
    QFETCH(int, groups);
    constexpr int WAIT = 300;
    const QByteArray right = QByteArray::fromHex("0110001A0001200E");
    WatchTimer timer;
    std::vector<std::unique_ptr<DeliveryWatch>> watches;
    QList<int> ended;
    QList<qint64> late; // of each verdict: milliseconds past its own wait
    QList<qint64> writtenAt(9, -1);
    QList<int> cancelled;
    int started = 0;
    bool inGroup = false;
    QElapsedTimer clock;
    clock.start();
    connect(&timer, &WatchTimer::endingTogether, this, [&](bool starting) {
        QCOMPARE(inGroup, !starting);
        inGroup = starting;
        if (starting)
            ++started;
    });
    for (int unit = 1; unit <= 8; ++unit) {
        watches.push_back(std::make_unique<DeliveryWatch>(unit, &timer));
        watches.back()->setWait(WAIT);
        connect(watches.back().get(), &DeliveryWatch::concluded, this,
                [&](int u, DeliveryOutcome outcome) {
                    if (outcome != DeliveryOutcome::NoAnswer)
                        return;
                    ended << u;
                    late << clock.elapsed() - writtenAt[u] - WAIT;
                    for (const int c : std::as_const(cancelled))
                        watches[size_t(c - 1)]->cancel();
                    cancelled.clear();
                });
    }
    for (qsizetype step = 0; step < at.size(); ++step) {
        if (const qint64 left = at[step] - clock.elapsed(); left > 0)
            QTest::qWait(int(left));
        for (const int code : units[step]) {
            const int unit = code < 0 ? -code : code > 100 ? code - 100 : code;
            DeliveryWatch& watch = *watches[size_t(unit - 1)];
            writtenAt[unit] = clock.elapsed();
            watch.start(quint16(unit));
            if (code < 0)
                watch.feed(right);
            if (code > 100)
                cancelled << unit;
        }
    }
    QTRY_COMPARE(ended.size(), ends.size());
    // Nothing ends twice, nor anything more later.
    QTest::qWait(WAIT + 100);
    QCOMPARE(ended, ends);
    QCOMPARE(started, groups);
    QVERIFY(!inGroup);
    // None before its own wait; late at most by the gathering and a loaded machine's delay.
    for (const qint64 l : std::as_const(late))
        QVERIFY2(l >= 0, qPrintable(QString::number(l)));
    for (const auto& watch : watches)
        QVERIFY(!watch->watching());
}

void tst_DeliveryWatch::waitsOverEndWhenTheProgramWakesAnyway()
{
    // The loop busy elsewhere past one wait but not the other: woken for something else, the
    // program ends the one that is over there and then, before its timer, and only that one; an
    // answer after its wait is no answer.
    WatchTimer timer;
    DeliveryWatch over(1, &timer);
    DeliveryWatch running(2, &timer);
    over.setWait(50);
    running.setWait(5000);
    QList<int> ended;
    for (DeliveryWatch* w : {&over, &running})
        connect(w, &DeliveryWatch::concluded, this, [&](int unit, DeliveryOutcome outcome) {
            ended << unit * (outcome == DeliveryOutcome::NoAnswer ? 1 : -1);
        });
    over.start(1);
    running.start(2);
    timer.endOverdue(); // nothing over yet
    QVERIFY(ended.isEmpty());
    QTest::qSleep(80);
    timer.endOverdue();
    QCOMPARE(ended, QList<int>{1});
    over.feed(QByteArray::fromHex("0110001A0001200E"));
    QVERIFY(running.watching());
    QTest::qWait(100);
    QCOMPARE(ended, QList<int>{1});
}

QTEST_GUILESS_MAIN(tst_DeliveryWatch)
#include "tst_deliverywatch.moc"
