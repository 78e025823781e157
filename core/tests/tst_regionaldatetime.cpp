/*
 * Checks how a moment is written as text when the process runs under the C locale, and how the
 * time zone is taken out of a long time format. main() sets the environment before it creates and
 * runs the test object, because Qt derives the system locale from these variables. The zone test
 * names its locales itself and does not depend on that setting.
 */
#include "regionaldatetime.h"

#include <QDateTime>
#include <QLocale>
#include <QTest>

// Runs without regional settings (LC_ALL=C, set before the first locale query).
class tst_RegionalDateTime : public QObject
{
    Q_OBJECT
private slots:
    void withoutRegionalSettingsDatesStayShortAndNumeric_data();
    void withoutRegionalSettingsDatesStayShortAndNumeric();
    void longTimeDropsTheZone_data();
    void longTimeDropsTheZone();
};

void tst_RegionalDateTime::withoutRegionalSettingsDatesStayShortAndNumeric_data()
{
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<QString>("text");
    // Month, day and hour get no leading zero, minute and second do: 01:05:09 on 4 March becomes
    // 2026/3/4 1:05:09.
    QTest::newRow("single digits")
        << QDateTime(QDate(2026, 3, 4), QTime(1, 5, 9)) << "2026/3/4 1:05:09";
    QTest::newRow("two digits") << QDateTime(QDate(2026, 12, 22), QTime(23, 59, 58))
                                << "2026/12/22 23:59:58";
    // Midnight is hour 0 of the new day, neither 12 nor 24.
    QTest::newRow("midnight") << QDateTime(QDate(2027, 1, 1), QTime(0, 0, 0)) << "2027/1/1 0:00:00";
}

void tst_RegionalDateTime::withoutRegionalSettingsDatesStayShortAndNumeric()
{
    QFETCH(QDateTime, moment);
    QFETCH(QString, text);
    QCOMPARE(RegionalDateTime(moment), text);
}

void tst_RegionalDateTime::longTimeDropsTheZone_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("time");
    QTest::newRow("zh_CN, zone first") << "zh_CN"
                                       << "10:25:06";
    QTest::newRow("de_DE, zone last") << "de_DE"
                                      << "10:25:06";
    QTest::newRow("en_US, with AM/PM") << "en_US"
                                       << "10:25:06 AM";
    QTest::newRow("ja_JP, letters") << "ja_JP"
                                    << "10時25分06秒";
}

void tst_RegionalDateTime::longTimeDropsTheZone()
{
    QFETCH(QString, locale);
    QFETCH(QString, time);
    const QLocale l(locale);
    const QString format = LongTimeFormatWithoutZone(l.timeFormat(QLocale::LongFormat));
    QCOMPARE(l.toString(QTime(10, 25, 6), format), time);
    // Only the unquoted t is the zone; the one inside 'at' is literal text and stays. The blank
    // before the zone goes with it.
    QCOMPARE(LongTimeFormatWithoutZone(QStringLiteral("HH:mm 'at' t")),
             QStringLiteral("HH:mm 'at'"));
}

int main(int argc, char* argv[])
{
    qputenv("LC_ALL", "C");
    qputenv("LANG", "C");
    tst_RegionalDateTime test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_regionaldatetime.moc"
