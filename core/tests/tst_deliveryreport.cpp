#include "deliveryreport.h"
#include "modbuscrc.h"

#include <QTest>

using namespace DeliveryReport;

namespace {
// The CRC of some hex bytes as the two bytes a unit sends after them, low byte first.
QByteArray CrcOf(const char* hex)
{
    const quint16 crc = Crc16Modbus(QByteArray::fromHex(hex));
    return QByteArray{char(crc & 0xFF), char(crc >> 8)};
}
} // namespace

// The delivery frame the terminal sends and its check of an alarm unit's answer.
class tst_DeliveryReport : public QObject
{
    Q_OBJECT
private slots:
    void crcMatchesTheStoredCommands();
    void frameRoundTrip_data();
    void frameRoundTrip();
    void numberedFrame_data();
    void numberedFrame();
    void frameRejectsWhatIsNotADeliveryFrame_data();
    void frameRejectsWhatIsNotADeliveryFrame();
    void replyVerdict_data();
    void replyVerdict();
    void outcomeAtTimeout_data();
    void outcomeAtTimeout();
};

void tst_DeliveryReport::crcMatchesTheStoredCommands()
{
    // The units' own acknowledgement and a stored command frame: CRC low byte first.
    QCOMPARE(Crc16Modbus(QByteArray::fromHex("0110001A0001")), quint16(0x0E20));
    // On the wire this command ends in CE 18: CE is the low byte of 0x18CE, 18 the high one.
    QCOMPARE(Crc16Modbus(QByteArray::fromHex("0110001A000101")), quint16(0x18CE));
}

void tst_DeliveryReport::frameRoundTrip_data()
{
    QTest::addColumn<int>("unit");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QByteArray>("bytes");
    // The layout is FA 01 03, the unit, then the outcome's number: unit 2 with outcome 0 ends in
    // 02 00.
    QTest::newRow("unit 2 confirmed") << 2 << 0 << QByteArray::fromHex("FA01030200");
    QTest::newRow("unit 1 no answer") << 1 << 1 << QByteArray::fromHex("FA01030101");
    QTest::newRow("unit 8 wrong answer") << 8 << 2 << QByteArray::fromHex("FA01030802");
    QTest::newRow("unit 5 not written") << 5 << 3 << QByteArray::fromHex("FA01030503");
}

void tst_DeliveryReport::frameRoundTrip()
{
    QFETCH(int, unit);
    QFETCH(int, outcome);
    QFETCH(QByteArray, bytes);
    QCOMPARE(MakeFrame(unit, DeliveryOutcome(outcome)), bytes);
    const std::optional<Report> report = ParseFrame(bytes);
    // Has to hold before the lines below dereference the optional; a failed QVERIFY returns from
    // the slot.
    QVERIFY(report);
    QCOMPARE(report->unit, unit);
    QCOMPARE(int(report->outcome), outcome);
}

void tst_DeliveryReport::numberedFrame_data()
{
    QTest::addColumn<int>("sequence");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("first command") << 0 << QByteArray::fromHex("FA01050000FA01030200");
    // FA 01 05, the number high byte first, then the five bytes of the plain report: 258 is 0102
    // in hex.
    QTest::newRow("number 258") << 258 << QByteArray::fromHex("FA01050102FA01030200");
    // Numbers that look like a frame start still leave the report whole for any reader.
    QTest::newRow("number FA 01") << 0xFA01 << QByteArray::fromHex("FA0105FA01FA01030200");
    // Here two FA bytes meet, the number's last and the report's first, and the report must start
    // at the second.
    QTest::newRow("number 01 FA") << 0x01FA << QByteArray::fromHex("FA010501FAFA01030200");
    QTest::newRow("highest") << 0xFFFF << QByteArray::fromHex("FA0105FFFFFA01030200");
}

void tst_DeliveryReport::numberedFrame()
{
    QFETCH(int, sequence);
    QFETCH(QByteArray, bytes);
    QCOMPARE(MakeSequencedFrame(2, DeliveryOutcome::Confirmed, quint16(sequence)), bytes);
    const std::optional<Report> report = ParseFrame(bytes);
    QVERIFY(report);
    QCOMPARE(report->unit, 2);
    QCOMPARE(report->outcome, DeliveryOutcome::Confirmed);
    QCOMPARE(report->sequence, std::optional<quint16>(quint16(sequence)));
    // The plain report at its end: what a server that knows no numbers reads.
    QCOMPARE(PlainPart(bytes).toByteArray(), QByteArray::fromHex("FA01030200"));
    // Without its first five bytes the frame is a plain report, which parses but carries no
    // number.
    QVERIFY(!ParseFrame(bytes.sliced(5))->sequence);
    // A broken report behind the number is no report.
    QByteArray broken = bytes;
    // Index 8 is the report's unit byte, after five bytes of number and FA 01 03; 9 lies past the
    // last unit.
    broken[8] = char(9);
    QVERIFY(!ParseFrame(broken));
    // Unit 0 yields no bytes at all instead of a frame the parser would refuse.
    QVERIFY(MakeSequencedFrame(0, DeliveryOutcome::Confirmed, 1).isEmpty());
}

void tst_DeliveryReport::frameRejectsWhatIsNotADeliveryFrame_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("announcement") << QByteArray::fromHex("FA010103");
    // The length is right and the last two bytes would pass as unit 3, outcome 0, so the third
    // byte alone must have it refused.
    QTest::newRow("announcement and one byte") << QByteArray::fromHex("FA01010300");
    QTest::newRow("unit 0") << QByteArray::fromHex("FA01030000");
    QTest::newRow("unit 9") << QByteArray::fromHex("FA01030900");
    // Outcomes run from 0 to 3, so 4 is the first value refused.
    QTest::newRow("unknown outcome") << QByteArray::fromHex("FA01030204");
    QTest::newRow("wrong start") << QByteArray::fromHex("FB01030200");
    QTest::newRow("one byte short") << QByteArray::fromHex("FA010302");
    // Refused whole, not read up to its fifth byte.
    QTest::newRow("one byte long") << QByteArray::fromHex("FA0103020000");
}

void tst_DeliveryReport::frameRejectsWhatIsNotADeliveryFrame()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(!ParseFrame(bytes));
}

void tst_DeliveryReport::replyVerdict_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("verdict");
    const int incomplete = int(ReplyVerdict::Incomplete);
    const int confirmed = int(ReplyVerdict::Confirmed);
    const int wrong = int(ReplyVerdict::Wrong);
    QTest::newRow("right answer") << QByteArray::fromHex("0110001A0001200E") << confirmed;
    QTest::newRow("first piece") << QByteArray::fromHex("0110001A") << incomplete;
    QTest::newRow("nothing") << QByteArray() << incomplete;
    QTest::newRow("wrong crc") << QByteArray::fromHex("0110001A0001200F") << wrong;
    QTest::newRow("crc bytes swapped") << QByteArray::fromHex("0110001A00010E20") << wrong;
    QTest::newRow("wrong register")
        << QByteArray::fromHex("0110001B0001") + CrcOf("0110001B0001") << wrong;
    QTest::newRow("wrong address")
        << QByteArray::fromHex("0210001A0001") + CrcOf("0210001A0001") << wrong;
    QTest::newRow("exception reply") << QByteArray::fromHex("0190028D0000FFFF") << wrong;
    QTest::newRow("right answer and more") << QByteArray::fromHex("0110001A0001200E00") << wrong;
}

void tst_DeliveryReport::replyVerdict()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, verdict);
    QCOMPARE(int(CheckReply(reply)), verdict);
}

void tst_DeliveryReport::outcomeAtTimeout_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("outcome");
    QTest::newRow("nothing") << QByteArray() << int(DeliveryOutcome::NoAnswer);
    // CheckReply() calls these four bytes Incomplete; at the end of the wait they are a wrong
    // answer, and NoAnswer is left for an empty reply.
    QTest::newRow("half an answer")
        << QByteArray::fromHex("0110001A") << int(DeliveryOutcome::WrongAnswer);
    QTest::newRow("right answer") << QByteArray::fromHex("0110001A0001200E")
                                  << int(DeliveryOutcome::Confirmed);
    QTest::newRow("noise") << QByteArray::fromHex("00FF00FF00FF00FF00")
                           << int(DeliveryOutcome::WrongAnswer);
}

void tst_DeliveryReport::outcomeAtTimeout()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, outcome);
    QCOMPARE(int(OutcomeAtTimeout(reply)), outcome);
}

// Runs without an application object, as nothing here needs an event loop.
QTEST_APPLESS_MAIN(tst_DeliveryReport)
#include "tst_deliveryreport.moc"
