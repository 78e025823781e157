/*
 * Checks the date and time texts produced under the C locale. main() sets the environment and then
 * runs the test class directly, without an application object. The _data slot fills a table, and
 * Qt Test calls the slot of the same name once for each row.
 */
#include "regionaldatetime.h"

#include <QDateTime>
#include <QTest>

// Runs without regional settings (LC_ALL=C, set before the first locale query).
class tst_RegionalDateTime : public QObject
{
    Q_OBJECT
private slots:
    void withoutRegionalSettingsDatesStayShortAndNumeric_data();
    void withoutRegionalSettingsDatesStayShortAndNumeric();
};

void tst_RegionalDateTime::withoutRegionalSettingsDatesStayShortAndNumeric_data()
{
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<QString>("general");
    QTest::addColumn<QString>("longTime");
    // Both expected texts are equal in each row, because the two functions fall back to the same
    // patterns under the C locale.
    QTest::newRow("single digits")
        << QDateTime(QDate(2026, 3, 4), QTime(1, 5, 9)) << "2026/3/4 1:05:09"
        << "2026/3/4 1:05:09";
    QTest::newRow("two digits") << QDateTime(QDate(2026, 12, 22), QTime(23, 59, 58))
                                << "2026/12/22 23:59:58"
                                << "2026/12/22 23:59:58";
    // Hour 0 must stay a single 0, neither 12 nor 00.
    QTest::newRow("midnight") << QDateTime(QDate(2027, 1, 1), QTime(0, 0, 0)) << "2027/1/1 0:00:00"
                              << "2027/1/1 0:00:00";
}

void tst_RegionalDateTime::withoutRegionalSettingsDatesStayShortAndNumeric()
{
    // QFETCH finds a column by the variable's name, so name and type must match addColumn.
    QFETCH(QDateTime, moment);
    QFETCH(QString, general);
    QFETCH(QString, longTime);
    QCOMPARE(RegionalGeneralDateTime(moment), general);
    QCOMPARE(RegionalDateLongTime(moment), longTime);
}

int main(int argc, char* argv[])
{
    // LC_ALL takes precedence over LANG and the other LC_ variables.
    qputenv("LC_ALL", "C");
    qputenv("LANG", "C");
    tst_RegionalDateTime test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_regionaldatetime.moc"
