#include "server/slotframer.h"

#include <QTest>

class tst_SlotFramer : public QObject
{
    Q_OBJECT
private slots:
    void gathersFrames_data();
    void gathersFrames();
    void keepsNoMoreThanOneFrameStart();
    void resetForgetsAPartialFrame();
};

void tst_SlotFramer::gathersFrames_data()
{
    // Hex pieces fed one after the other; the frames they complete, as hex; bytes kept after.
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<QStringList>("frames");
    QTest::addColumn<int>("pending");
    const auto list = [](std::initializer_list<const char*> texts) {
        QStringList result;
        for (const char* text : texts)
            result << QString::fromLatin1(text);
        return result;
    };
    QTest::newRow("whole") << list({"FA010103"}) << list({"FA010103"}) << 0;
    QTest::newRow("cut after FA01") << list({"FA01", "0103"}) << list({"FA010103"}) << 0;
    QTest::newRow("cut after FA") << list({"FA", "010103"}) << list({"FA010103"}) << 0;
    QTest::newRow("cut before the count") << list({"FA0101", "08"}) << list({"FA010108"}) << 0;
    QTest::newRow("byte by byte") << list({"FA", "01", "01", "02"}) << list({"FA010102"}) << 0;
    QTest::newRow("two in one piece")
        << list({"FA010101FA010102"}) << list({"FA010101", "FA010102"}) << 0;
    QTest::newRow("one and a half") << list({"FA010101FA01"}) << list({"FA010101"}) << 2;
    QTest::newRow("garbage before") << list({"00FF01FA010104"}) << list({"FA010104"}) << 0;
    QTest::newRow("garbage after") << list({"FA01010400"}) << list({"FA010104"}) << 0;
    QTest::newRow("FA twice") << list({"FAFA010105"}) << list({"FA010105"}) << 0;
    QTest::newRow("FA then other") << list({"FA02FA010105"}) << list({"FA010105"}) << 0;
    QTest::newRow("unknown kind") << list({"FA010203"}) << list({}) << 0;
    QTest::newRow("unknown kind, then frame")
        << list({"FA0102", "03FA010107"}) << list({"FA010107"}) << 0;
    // The unknown kind is FA: it starts the next frame, which must be kept.
    QTest::newRow("unknown kind FA starts the announcement")
        << list({"FA01FA010104"}) << list({"FA010104"}) << 0;
    QTest::newRow("unknown kind FA starts the announcement, cut before it")
        << list({"FA01", "FA010104"}) << list({"FA010104"}) << 0;
    QTest::newRow("unknown kind FA starts the announcement, cut inside it")
        << list({"FA01FA", "01", "0104"}) << list({"FA010104"}) << 0;
    QTest::newRow("unknown kind FA starts a report")
        << list({"FA01FA01030201"}) << list({"FA01030201"}) << 0;
    QTest::newRow("command frame") << list({"FA01010110001A0001000FD8"}) << list({"FA010101"}) << 0;
    QTest::newRow("report") << list({"FA01030200"}) << list({"FA01030200"}) << 0;
    QTest::newRow("report cut after the unit")
        << list({"FA010302", "01"}) << list({"FA01030201"}) << 0;
    QTest::newRow("report byte by byte")
        << list({"FA", "01", "03", "02", "03"}) << list({"FA01030203"}) << 0;
    QTest::newRow("report waits for its last byte") << list({"FA010302"}) << list({}) << 4;
    QTest::newRow("announcement, then report in one piece")
        << list({"FA010103FA01030200"}) << list({"FA010103", "FA01030200"}) << 0;
    QTest::newRow("report, then announcement cut")
        << list({"FA01030201FA01", "0105"}) << list({"FA01030201", "FA010105"}) << 0;
    QTest::newRow("report of unknown unit and outcome, passed over")
        << list({"FA0103FFFF"}) << list({}) << 0;
    QTest::newRow("report cut short, then a numbered one")
        << list({"FA010301", "FA01050001FA01030100"}) << list({"FA01050001FA01030100"}) << 0;
    QTest::newRow("health frame cut short, then a numbered report")
        << list({"FA010402FA01050001FA01030100"}) << list({"FA01050001FA01030100"}) << 0;
    QTest::newRow("health frame of an unknown state, then a health frame")
        << list({"FA010402FFFA01040201"}) << list({"FA01040201"}) << 0;
    QTest::newRow("health") << list({"FA01040201"}) << list({"FA01040201"}) << 0;
    QTest::newRow("health cut after its kind")
        << list({"FA0104", "0203"}) << list({"FA01040203"}) << 0;
    QTest::newRow("report, health and announcement in one piece")
        << list({"FA01030200FA01040101FA010102"}) << list({"FA01030200", "FA01040101", "FA010102"})
        << 0;
    QTest::newRow("numbered report")
        << list({"FA01050003FA01030200"}) << list({"FA01050003FA01030200"}) << 0;
    QTest::newRow("numbered report cut inside the number")
        << list({"FA010500", "03FA01030200"}) << list({"FA01050003FA01030200"}) << 0;
    QTest::newRow("numbered report whose number is FA 01, then announcement")
        << list({"FA0105FA01FA01030201FA010102"}) << list({"FA0105FA01FA01030201", "FA010102"})
        << 0;
    // A numbered report is taken only when it holds a report of a unit; else the search goes
    // on at the next start, so a report cut short never takes the next one's bytes.
    QTest::newRow("numbered report cut short, then a whole one")
        << list({"FA01050000FA010301", "FA01050001FA01030100"}) << list({"FA01050001FA01030100"})
        << 0;
    QTest::newRow("numbered report cut short, then a whole one, in one piece")
        << list({"FA01050000FA010301FA01050001FA01030100"}) << list({"FA01050001FA01030100"}) << 0;
    QTest::newRow("numbered report cut inside its report, then a whole one")
        << list({"FA01050000FA01", "FA01050001FA01030100"}) << list({"FA01050001FA01030100"}) << 0;
    QTest::newRow("numbered report cut after its number, then a health frame")
        << list({"FA01050000", "FA01040201FA010102"}) << list({"FA01040201", "FA010102"}) << 0;
    QTest::newRow("numbered report holding a health frame")
        << list({"FA01050001FA01040101"}) << list({"FA01040101"}) << 0;
    QTest::newRow("numbered report of unit 9")
        << list({"FA01050001FA01030900FA010102"}) << list({"FA010102"}) << 0;
    QTest::newRow("numbered report with an unknown outcome")
        << list({"FA01050001FA01030204FA010102"}) << list({"FA010102"}) << 0;
    QTest::newRow("numbered report waits for its report")
        << list({"FA01050003FA0103"}) << list({}) << 8;
    // Names frame: FA 01 06, two length bytes (7 bits each), then the zero-ended names.
    QTest::newRow("names") << list({"FA0106000A41000000000000000000"})
                           << list({"FA0106000A41000000000000000000"}) << 0;
    QTest::newRow("names cut inside the length") << list({"FA010600", "0A41000000000000000000"})
                                                 << list({"FA0106000A41000000000000000000"}) << 0;
    QTest::newRow("names wait for their body") << list({"FA0106000A4100"}) << list({}) << 7;
    QTest::newRow("names, then report in one piece")
        << list({"FA0106000A41000000000000000000FA01030200"})
        << list({"FA0106000A41000000000000000000", "FA01030200"}) << 0;
    QTest::newRow("announcement, then names byte by byte")
        << list({"FA010102FA", "01", "06", "00", "0A", "41", "00000000", "0000000000"})
        << list({"FA010102", "FA0106000A41000000000000000000"}) << 0;
    // A length no terminal sends (a byte of 0x80 or more, or more than nine whole names) is
    // skipped like an unknown kind, so it cannot hold back the frames after it.
    QTest::newRow("names with a length byte of 0x80 skipped")
        << list({"FA01068000FA010103"}) << list({"FA010103"}) << 0;
    QTest::newRow("names longer than any terminal sends skipped")
        << list({"FA01067F7FFA010103"}) << list({"FA010103"}) << 0;
    QTest::newRow("FA at the end waits") << list({"0000FA"}) << list({}) << 1;
    QTest::newRow("garbage only") << list({"0011223344"}) << list({}) << 0;
    QTest::newRow("empty") << list({""}) << list({}) << 0;
}

void tst_SlotFramer::gathersFrames()
{
    QFETCH(QStringList, pieces);
    QFETCH(QStringList, frames);
    QFETCH(int, pending);
    // One framer serves all pieces of a row, so that leftovers carry over between feeds, but each
    // row starts with a fresh one.
    SlotFramer framer;
    QStringList got;
    // Frames are gathered in order across all feeds. toHex() gives lower case, hence toUpper() to
    // match the table.
    for (const QString& piece : std::as_const(pieces))
        for (const QByteArray& frame : framer.feed(QByteArray::fromHex(piece.toLatin1())))
            got << QString::fromLatin1(frame.toHex().toUpper());
    QCOMPARE(got, frames);
    QCOMPARE(framer.pendingBytes(), pending);
}

// Bounds the memory: however much garbage comes in, only a possible frame start may stay behind.
void tst_SlotFramer::keepsNoMoreThanOneFrameStart()
{
    SlotFramer framer;
    // A long run of bytes without a frame, ending in a frame's first bytes.
    QByteArray flood(100000, char(0x55));
    flood += QByteArray::fromHex("FA0101");
    QVERIFY(framer.feed(flood).isEmpty());
    // The limit is strict, because a frame that had reached full length would have been handed out
    // already.
    QVERIFY(framer.pendingBytes() < LinkFrame::LONGEST_SERVER_FRAME_BYTES);
    // The one missing byte completes FA 01 01 03, which proves that the three-byte tail outlived
    // the dropping of the 100000 bytes before it.
    const QList<QByteArray> frames = framer.feed(QByteArray::fromHex("03"));
    QCOMPARE(frames, QList<QByteArray>{QByteArray::fromHex("FA010103")});
}

void tst_SlotFramer::resetForgetsAPartialFrame()
{
    SlotFramer framer;
    QVERIFY(framer.feed(QByteArray::fromHex("FA01")).isEmpty());
    framer.reset();
    QCOMPARE(framer.pendingBytes(), 0);
    // Without the reset these two bytes would complete FA 01 01 03; on their own they contain no
    // FA and yield nothing.
    QVERIFY(framer.feed(QByteArray::fromHex("0103")).isEmpty());
}

QTEST_GUILESS_MAIN(tst_SlotFramer)
#include "tst_slotframer.moc"
