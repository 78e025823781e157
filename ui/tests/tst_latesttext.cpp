#include "latesttext.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

class tst_LatestText : public QObject
{
    Q_OBJECT
private slots:
    void loneTextShowsAtOnce();
    void burstShowsFirstAndLatestOnly();
    void steadyStreamShowsLessOftenAndEndsOnTheLast();
    void catchingUpDropsTheWaitingText();
};

void tst_LatestText::loneTextShowsAtOnce()
{
    QLineEdit edit;
    LatestText latest(&edit);
    latest.show(QStringLiteral("0110001A0001000FD8"));
    QCOMPARE(edit.text(), QStringLiteral("0110001A0001000FD8"));
    // Once the interval is over the next one shows at once again.
    QTest::qWait(LatestText::INTERVAL * 3);
    latest.show(QStringLiteral("0110001A000101CE18"));
    QCOMPARE(edit.text(), QStringLiteral("0110001A000101CE18"));
}

void tst_LatestText::burstShowsFirstAndLatestOnly()
{
    QLineEdit edit;
    auto* latest = new LatestText(&edit); // goes with the field
    QSignalSpy changes(&edit, &QLineEdit::textChanged);
    for (int k = 0; k < 1000; ++k)
        latest->show(QString::number(k));
    QCOMPARE(edit.text(), QStringLiteral("0"));
    // Nothing is lost at the end: the last text of the burst is what stays.
    QTRY_COMPARE(edit.text(), QStringLiteral("999"));
    QCOMPARE(changes.count(), 2);
}

void tst_LatestText::steadyStreamShowsLessOftenAndEndsOnTheLast()
{
    QLineEdit edit;
    LatestText latest(&edit);
    QSignalSpy changes(&edit, &QLineEdit::textChanged);
    // 400 texts a second, as the send field sees them at 400 frames a second.
    constexpr int COUNT = 400;
    int sent = 0;
    QTimer source;
    source.setInterval(5);
    connect(&source, &QTimer::timeout, this, [&] {
        for (int k = 0; k < 2 && sent < COUNT; ++k)
            latest.show(QString::number(++sent));
    });
    QElapsedTimer took;
    took.start();
    source.start();
    QTRY_COMPARE_WITH_TIMEOUT(sent, COUNT, 20000);
    source.stop();
    const qint64 most = took.elapsed() / LatestText::FAST_INTERVAL + 4;
    QVERIFY2(changes.count() <= most,
             qPrintable(QStringLiteral("%1 > %2").arg(changes.count()).arg(most)));
    QTRY_COMPARE(edit.text(), QString::number(COUNT));
}

void tst_LatestText::catchingUpDropsTheWaitingText()
{
    QLineEdit edit;
    LatestText latest(&edit);
    latest.show(QStringLiteral("first"));
    latest.show(QStringLiteral("waiting")); // within the interval: it waits
    QCOMPARE(edit.text(), QStringLiteral("first"));
    // The field catching up on what the rows hold now: at once, and no older text after it.
    latest.showAtOnce(QStringLiteral("caught up"));
    QCOMPARE(edit.text(), QStringLiteral("caught up"));
    QSignalSpy changes(&edit, &QLineEdit::textChanged);
    QTest::qWait(LatestText::INTERVAL * 3);
    QCOMPARE(edit.text(), QStringLiteral("caught up"));
    QCOMPARE(changes.count(), 0);
    // A stream goes on from there as before.
    latest.show(QStringLiteral("next"));
    QTRY_COMPARE(edit.text(), QStringLiteral("next"));
}

QTEST_MAIN(tst_LatestText)
#include "tst_latesttext.moc"
