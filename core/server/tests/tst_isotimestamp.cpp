#include "server/isotimestamp.h"

#include <QTest>
#include <QTimeZone>

// The hub's timestamps against Qt's own ISO text, through one formatter whose kept date and
// offset must follow every change of day, offset and kind of time.
class tst_IsoTimestamp : public QObject
{
    Q_OBJECT
private slots:
    void sameTextAsQt_data();
    void sameTextAsQt();
};

namespace {
QDateTime At(const char* utc, int offset)
{
    const QDateTime moment = QDateTime::fromString(QString::fromLatin1(utc), Qt::ISODateWithMs);
    return QDateTime::fromMSecsSinceEpoch(moment.toMSecsSinceEpoch(), Qt::OffsetFromUTC, offset);
}
} // namespace

void tst_IsoTimestamp::sameTextAsQt_data()
{
    QTest::addColumn<QList<QDateTime>>("moments"); // formatted in turn by one formatter
    const int east8 = 8 * 3600;
    QTest::newRow("one day, then the next")
        << QList<QDateTime>{At("2027-01-03T23:59:59.999Z", 0), At("2027-01-04T00:00:00.000Z", 0),
                            At("2027-01-04T00:00:00.001Z", 0)};
    QTest::newRow("the local day changes before UTC's") << QList<QDateTime>{
        At("2027-01-03T15:59:59.998Z", east8), At("2027-01-03T16:00:00.002Z", east8)};
    QTest::newRow("offset west with half an hour, then UTC of the same moment") << QList<QDateTime>{
        At("2027-03-01T02:15:07.050Z", -(3 * 3600 + 1800)), At("2027-03-01T02:15:07.050Z", 0),
        QDateTime::fromMSecsSinceEpoch(At("2027-03-01T02:15:07.050Z", 0).toMSecsSinceEpoch(),
                                       Qt::UTC)};
    QTest::newRow("a leap day and the start of a year") << QList<QDateTime>{
        At("2028-02-29T12:00:00.000Z", east8), At("2028-12-31T16:30:00.000Z", east8)};
    QTest::newRow("before 1970") << QList<QDateTime>{At("1969-12-31T23:59:59.500Z", 0),
                                                     At("1969-12-31T23:59:59.500Z", 60)};
    QTest::newRow("years of other than four digits, then one of four")
        << QList<QDateTime>{QDateTime(QDate(999, 5, 1), QTime(1, 2, 3, 4), Qt::UTC),
                            QDateTime(QDate(12000, 5, 1), QTime(1, 2, 3, 4), Qt::UTC),
                            QDateTime(QDate(2027, 5, 1), QTime(1, 2, 3, 4), Qt::UTC)};
    QTest::newRow("local time and a zone")
        << QList<QDateTime>{QDateTime(QDate(2027, 7, 1), QTime(9, 8, 7, 6), Qt::LocalTime),
                            QDateTime(QDate(2027, 7, 1), QTime(9, 8, 7, 6),
                                      QTimeZone(QByteArrayLiteral("Europe/Berlin"))),
                            QDateTime(QDate(2027, 12, 1), QTime(9, 8, 7, 6),
                                      QTimeZone(QByteArrayLiteral("Europe/Berlin")))};
    QTest::newRow("no moment") << QList<QDateTime>{QDateTime(), At("2027-01-03T10:00:00.000Z", 0)};
}

void tst_IsoTimestamp::sameTextAsQt()
{
    QFETCH(QList<QDateTime>, moments);
    IsoTimestamp timestamp;
    for (int round = 0; round < 2; ++round)
        for (const QDateTime& moment : moments)
            QCOMPARE(timestamp.text(moment), moment.toString(Qt::ISODateWithMs).toLatin1());
}

QTEST_APPLESS_MAIN(tst_IsoTimestamp)
#include "tst_isotimestamp.moc"
