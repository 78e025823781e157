#include "latesttext.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

class tst_LatestText : public QObject
{
    Q_OBJECT
private slots:
    void loneTextShowsAtOnce();
    void burstShowsFirstAndLatestOnly();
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

QTEST_MAIN(tst_LatestText)
#include "tst_latesttext.moc"
