#include "healthreport.h"
#include "hexcodec.h"
#include "linkprotocol.h"

#include <QTest>

using namespace HealthReport;

// The health frame the terminal sends, and what a server of the old rules makes of it.
class tst_HealthReport : public QObject
{
    Q_OBJECT
private slots:
    void frameRoundTrip_data();
    void frameRoundTrip();
    void frameRejectsWhatIsNotAHealthFrame_data();
    void frameRejectsWhatIsNotAHealthFrame();
    void unknownIsNeverSent();
    void oldServerRulesPassOverEveryFrame();
};

void tst_HealthReport::frameRoundTrip_data()
{
    QTest::addColumn<int>("unit");
    QTest::addColumn<int>("state");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("unit 1 open") << 1 << 0 << QByteArray::fromHex("FA01040100");
    QTest::newRow("unit 2 lost") << 2 << 1 << QByteArray::fromHex("FA01040201");
    QTest::newRow("unit 5 busy") << 5 << 2 << QByteArray::fromHex("FA01040502");
    QTest::newRow("unit 8 absent") << 8 << 3 << QByteArray::fromHex("FA01040803");
}

void tst_HealthReport::frameRoundTrip()
{
    QFETCH(int, unit);
    QFETCH(int, state);
    QFETCH(QByteArray, bytes);
    QCOMPARE(MakeFrame(unit, UnitHealth(state)), bytes);
    const std::optional<Report> report = ParseFrame(bytes);
    QVERIFY(report);
    QCOMPARE(report->unit, unit);
    QCOMPARE(int(report->health), state);
}

void tst_HealthReport::frameRejectsWhatIsNotAHealthFrame_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("delivery report") << QByteArray::fromHex("FA01030200");
    QTest::newRow("announcement") << QByteArray::fromHex("FA010103");
    QTest::newRow("unit 0") << QByteArray::fromHex("FA01040000");
    QTest::newRow("unit 9") << QByteArray::fromHex("FA01040900");
    QTest::newRow("unknown state byte") << QByteArray::fromHex("FA01040204");
    QTest::newRow("unknown is never on the wire") << QByteArray::fromHex("FA010402FF");
    QTest::newRow("one byte short") << QByteArray::fromHex("FA010402");
    QTest::newRow("one byte long") << QByteArray::fromHex("FA0104020000");
}

void tst_HealthReport::frameRejectsWhatIsNotAHealthFrame()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(!ParseFrame(bytes));
}

void tst_HealthReport::unknownIsNeverSent()
{
    QVERIFY(MakeFrame(3, UnitHealth::Unknown).isEmpty());
    QVERIFY(MakeFrame(0, UnitHealth::Open).isEmpty());
    QVERIFY(MakeFrame(9, UnitHealth::Lost).isEmpty());
}

void tst_HealthReport::oldServerRulesPassOverEveryFrame()
{
    for (int unit = 1; unit <= ALARM_UNIT_COUNT; ++unit) {
        for (const UnitHealth health :
             {UnitHealth::Open, UnitHealth::Lost, UnitHealth::Busy, UnitHealth::Absent}) {
            const QByteArray frame = MakeFrame(unit, health);
            const QString text = PMakeBinToStr(frame);
            // A server that takes each arrival as one text sees no announcement in it, alone or
            // joined to another health frame.
            QVERIFY2(!IsAnnounceStr(text), qPrintable(text));
            QVERIFY2(!IsAnnounceStr(text + text), qPrintable(text));
            // A server that frames by kind and drops unknown kinds looks for the next FA 01:
            // there is none inside the frame, so nothing of it ends up in a frame of its own.
            QVERIFY2(frame.indexOf(char(0xFA), 1) < 0, qPrintable(text));
        }
    }
}

QTEST_APPLESS_MAIN(tst_HealthReport)
#include "tst_healthreport.moc"
