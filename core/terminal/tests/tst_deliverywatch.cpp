#include "deliverywatch.h"

#include <QSignalSpy>
#include <QTest>

// The watch over a unit's port after a command: each way an answer can come, or not.
class tst_DeliveryWatch : public QObject
{
    Q_OBJECT
private slots:
    void concludes_data();
    void concludes();
    void bytesOutsideAWatchAreIgnored();
    void aNewCommandEndsTheEarlierWatch();
    void lostPortEndsTheWatchOnce();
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
    QTest::qWait(100);
    QCOMPARE(concluded.size(), 1);
}

void tst_DeliveryWatch::bytesOutsideAWatchAreIgnored()
{
    DeliveryWatch watch(1);
    watch.setWait(50);
    QSignalSpy concluded(&watch, &DeliveryWatch::concluded);
    watch.feed(QByteArray::fromHex("0110001A0001200E"));
    QTest::qWait(100);
    QCOMPARE(concluded.size(), 0);
    // A late answer to an earlier command is not carried into the next watch.
    watch.start();
    watch.feed(QByteArray::fromHex("0110001A"));
    QTRY_COMPARE(concluded.size(), 1);
    QCOMPARE(concluded.at(0).at(1).value<DeliveryOutcome>(), DeliveryOutcome::WrongAnswer);
}

void tst_DeliveryWatch::aNewCommandEndsTheEarlierWatch()
{
    DeliveryWatch watch(2);
    watch.setWait(5000);
    QSignalSpy concluded(&watch, &DeliveryWatch::concluded);
    watch.start();
    watch.start();
    QCOMPARE(concluded.size(), 1);
    QCOMPARE(concluded.at(0).at(1).value<DeliveryOutcome>(), DeliveryOutcome::NoAnswer);
    watch.feed(QByteArray::fromHex("0110001A0001200E"));
    QCOMPARE(concluded.size(), 2);
    QCOMPARE(concluded.at(1).at(1).value<DeliveryOutcome>(), DeliveryOutcome::Confirmed);
}

void tst_DeliveryWatch::lostPortEndsTheWatchOnce()
{
    DeliveryWatch watch(4);
    watch.setWait(5000);
    QSignalSpy concluded(&watch, &DeliveryWatch::concluded);
    watch.finish(); // nothing watched: no verdict
    QCOMPARE(concluded.size(), 0);
    watch.start();
    watch.finish();
    watch.finish();
    QCOMPARE(concluded.size(), 1);
    QCOMPARE(concluded.at(0).at(1).value<DeliveryOutcome>(), DeliveryOutcome::NoAnswer);
}

QTEST_GUILESS_MAIN(tst_DeliveryWatch)
#include "tst_deliverywatch.moc"
