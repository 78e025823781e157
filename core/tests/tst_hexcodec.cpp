/*
 * Pins down with tables how hex text becomes bytes and bytes become hex text, how hex text becomes
 * a decimal string, and how a number is read from the front of typed text. A test slot runs once
 * for each row that its _data() partner adds. Odd input is expected to give a result and not an
 * error: empty text, for example, becomes no bytes, 0 or the string 0, depending on the function.
 */
#include "hexcodec.h"
#include "leadingnumber.h"

#include <QTest>

class tst_HexCodec : public QObject
{
    Q_OBJECT
private slots:
    void strToBin_data();
    void strToBin();
    void binToStrRoundTripsDigitPairs_data();
    void binToStrRoundTripsDigitPairs();
    void binToStr_data();
    void binToStr();
    void strHexToStr_data();
    void strHexToStr();
    void leadingNumber_data();
    void leadingNumber();
    void decimalText_data();
    void decimalText();
};

void tst_HexCodec::strToBin_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("plain") << "FA0103" << QByteArray::fromHex("FA0103");
    QTest::newRow("lower case") << "fa0103" << QByteArray::fromHex("FA0103");
    QTest::newRow("blanks") << "fa 01 03" << QByteArray::fromHex("FA0103");
    // A separator ends a pair, so the single digits become bytes of their own: FA, 01, 03.
    QTest::newRow("dashes cut pairs") << "FA-1-3" << QByteArray::fromHex("FA0103");
    QTest::newRow("lone digits") << "F A" << QByteArray::fromHex("0F0A");
    // Digits pair up from the left and the last one is left over: AB and 0C, not 0A and BC.
    QTest::newRow("odd run ends in lone digit") << "ABC" << QByteArray::fromHex("AB0C");
    QTest::newRow("odd 123") << "123" << QByteArray::fromHex("1203");
    // G acts as a separator, which leaves the 1 alone as 01.
    QTest::newRow("non digit G") << "G1" << QByteArray::fromHex("01");
    QTest::newRow("announce without unit") << "FA01010" << QByteArray::fromHex("FA010100");
    QTest::newRow("stored command")
        << "0110001A000101CE18" << QByteArray::fromHex("0110001A000101CE18");
    QTest::newRow("separated singles") << "1 2 3" << QByteArray::fromHex("010203");
    QTest::newRow("double separator") << "12  34" << QByteArray::fromHex("1234");
    // The middle character is a full-width 2, no hex digit here: it only cuts the 1 from the 3.
    QTest::newRow("non-ASCII separates") << QStringLiteral("1２3") << QByteArray::fromHex("0103");
    QTest::newRow("empty") << "" << QByteArray();
    QTest::newRow("no digit") << "xyz" << QByteArray();
}

void tst_HexCodec::strToBin()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(PMakeStrToBin(text), bytes);
    // A lone digit fills a whole byte, so half the length would be too low a bound: 1 2 3 has five
    // characters and gives three bytes.
    QVERIFY(PMakeStrToBin(text).size() <= text.size());
}

void tst_HexCodec::binToStrRoundTripsDigitPairs_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("command") << "fa01080110001a000101ce18";
    QTest::newRow("announce") << "FA010103";
    QTest::newRow("one byte") << "0a";
}

void tst_HexCodec::binToStrRoundTripsDigitPairs()
{
    QFETCH(QString, text);
    // Holds only for unbroken digit pairs: F A would come back as 0F0A. The output is in capitals,
    // hence toUpper().
    QCOMPARE(PMakeBinToStr(PMakeStrToBin(text)), text.toUpper());
}

void tst_HexCodec::binToStr_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("announce") << QByteArray::fromHex("FA010108") << "FA010108";
    QTest::newRow("leading zero") << QByteArray::fromHex("0A") << "0A";
    QTest::newRow("extremes") << QByteArray::fromHex("00FF") << "00FF";
    QTest::newRow("empty") << QByteArray() << "";
}

void tst_HexCodec::binToStr()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(PMakeBinToStr(bytes), text);
}

void tst_HexCodec::strHexToStr_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("decimal");
    QTest::newRow("08") << "08"
                        << "8";
    QTest::newRow("00") << "00"
                        << "0";
    QTest::newRow("FF") << "FF"
                        << "255";
    QTest::newRow("lower a") << "a"
                             << "10";
    QTest::newRow("inner blank") << "0 1"
                                 << "1";
    // Unlike in PMakeStrToBin(), a blank does not part the digits: this is FF, 255.
    QTest::newRow("blank between F F") << "F F"
                                       << "255";
    // A character that is no digit counts as 0 but holds its place: 1 * 16 + 0 = 16.
    QTest::newRow("non digit keeps place") << "1G"
                                           << "16";
    QTest::newRow("tab is not dropped") << "1\t"
                                        << "16";
    QTest::newRow("empty") << ""
                           << "0";
    QTest::newRow("twelve digits") << "FFFFFFFFFFFF"
                                   << "281474976710655";
    // This is 2^64 - 1, which a double cannot hold exactly.
    QTest::newRow("sixteen digits exact") << "FFFFFFFFFFFFFFFF"
                                          << "18446744073709551615";
    // A 1 and 256 zeros in hex is 16^256 = 2^1024, just past the largest double, so the digits
    // cannot come from floating point.
    QTest::newRow("beyond a double's range written in full")
        << "1" + QString(256, QLatin1Char('0'))
        << "17976931348623159077293051907890247336179769789423065727343008115773267580550096313270"
           "84773224075360211201138798713933576587897688144166224928474306394741243777678934248654"
           "85276302219601246094119453082952085005768838150682342462881473913110540827237163350510"
           "684586298239947245938479716304835356329624224137216";
}

void tst_HexCodec::strHexToStr()
{
    QFETCH(QString, text);
    QFETCH(QString, decimal);
    QCOMPARE(StrHexToStr(text), decimal);
}

void tst_HexCodec::leadingNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("number");
    QTest::addColumn<double>("whole");
    QTest::newRow("plain") << "50000" << 50000.0 << 50000.0;
    QTest::newRow("letters after") << "50000abc" << 50000.0 << 50000.0;
    QTest::newRow("leading blanks") << "  3" << 3.0 << 3.0;
    // Blanks are skipped between digits too, so 1 and 2 join to 12.
    QTest::newRow("inner blanks skipped") << " 1 2" << 12.0 << 12.0;
    QTest::newRow("leading zero") << "03" << 3.0 << 3.0;
    QTest::newRow("no number") << "COM3" << 0.0 << 0.0;
    QTest::newRow("empty") << "" << 0.0 << 0.0;
    // A tie goes to the even neighbour: 2.5 to 2 and 3.5 to 4, while 2.51 is no tie and goes to 3.
    QTest::newRow("half to even down") << "2.5" << 2.5 << 2.0;
    QTest::newRow("half to even up") << "3.5" << 3.5 << 4.0;
    QTest::newRow("above half") << "2.51" << 2.51 << 3.0;
    QTest::newRow("negative") << "-7" << -7.0 << -7.0;
    QTest::newRow("second point stops") << "1.2.3" << 1.2 << 1.0;
    QTest::newRow("exponent") << "1e3x" << 1000.0 << 1000.0;
    // An exponent counts only when digits follow the e; otherwise the number ends before it.
    QTest::newRow("dangling exponent") << "12e" << 12.0 << 12.0;
    QTest::newRow("sign alone") << "-" << 0.0 << 0.0;
}

void tst_HexCodec::leadingNumber()
{
    QFETCH(QString, text);
    QFETCH(double, number);
    QFETCH(double, whole);
    // QCOMPARE allows doubles a small relative difference, so 1.2 need not match to the last bit.
    QCOMPARE(LeadingNumber(text), number);
    QCOMPARE(LeadingWholeNumber(text), whole);
}

void tst_HexCodec::decimalText_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("rate") << "9600"
                          << "9600";
    QTest::newRow("letters dropped") << "50000abc"
                                     << "50000";
    QTest::newRow("fraction kept, not rounded") << "50000.5"
                                                << "50000.5";
    QTest::newRow("empty") << ""
                           << "0";
    // The sign of a zero is dropped.
    QTest::newRow("negative zero") << "-0"
                                   << "0";
}

void tst_HexCodec::decimalText()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    // The text passes through a double, which loses the trailing letters; the fraction stays
    // because LeadingNumber() does not round.
    QCOMPARE(DecimalText(LeadingNumber(typed)), stored);
}

QTEST_APPLESS_MAIN(tst_HexCodec)
#include "tst_hexcodec.moc"
