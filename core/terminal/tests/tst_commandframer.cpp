#include "terminal/commandframer.h"

#include <QTest>

namespace {
// Both frames are 24 hex digits, 12 bytes, and begin with FA01. The cuts in the rows count digits,
// not bytes: left(10) ends after byte 5, left(7) in the middle of byte 4.
const QString UNIT2_SOUND1 = QStringLiteral("FA01020110001A000101CE18");
const QString UNIT3_OFF = QStringLiteral("FA01030110001A0001000FD8");
} // namespace

class tst_CommandFramer : public QObject
{
    Q_OBJECT
private slots:
    void cutsArrivalsIntoWholeCommands_data();
    void cutsArrivalsIntoWholeCommands();
    void resetDropsKeptPiece();
};

void tst_CommandFramer::cutsArrivalsIntoWholeCommands_data()
{
    QTest::addColumn<QStringList>("arrivals");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QString>("pending");

    QTest::newRow("one frame") << QStringList{UNIT2_SOUND1} << QStringList{UNIT2_SOUND1} << "";
    QTest::newRow("two frames joined")
        << QStringList{UNIT2_SOUND1 + UNIT3_OFF} << QStringList{UNIT2_SOUND1, UNIT3_OFF} << "";
    QTest::newRow("frame cut in two") << QStringList{UNIT2_SOUND1.left(10), UNIT2_SOUND1.mid(10)}
                                      << QStringList{UNIT2_SOUND1} << "";
    QTest::newRow("cut inside the start bytes")
        << QStringList{"F", "A0", UNIT2_SOUND1.mid(3)} << QStringList{UNIT2_SOUND1} << "";
    QTest::newRow("frame and a half") << QStringList{UNIT2_SOUND1 + UNIT3_OFF.left(7)}
                                      << QStringList{UNIT2_SOUND1} << UNIT3_OFF.left(7);
    QTest::newRow("half then the rest and another")
        << QStringList{UNIT3_OFF.left(7), UNIT3_OFF.mid(7) + UNIT2_SOUND1}
        << QStringList{UNIT3_OFF, UNIT2_SOUND1} << "";
    QTest::newRow("kept piece dropped by a new frame")
        << QStringList{UNIT3_OFF.left(12), UNIT2_SOUND1} << QStringList{UNIT2_SOUND1} << "";
    QTest::newRow("not a command is ignored")
        << QStringList{"FA02020110001A000101CE18"} << QStringList{} << "";
    QTest::newRow("junk then a frame")
        << QStringList{"0102", UNIT2_SOUND1} << QStringList{UNIT2_SOUND1} << "";
    QTest::newRow("short FA01 kept") << QStringList{"FA0102"} << QStringList{} << "FA0102";
    QTest::newRow("junk and a frame in one arrival")
        << QStringList{"0102" + UNIT2_SOUND1} << QStringList{UNIT2_SOUND1} << "";
    QTest::newRow("frame, junk and a frame in one arrival")
        << QStringList{UNIT2_SOUND1 + "01FA02" + UNIT3_OFF} << QStringList{UNIT2_SOUND1, UNIT3_OFF}
        << "";
    QTest::newRow("junk, then a frame cut after its first byte")
        << QStringList{"0102FA", UNIT2_SOUND1.mid(2)} << QStringList{UNIT2_SOUND1} << "";
    // A false start right before a frame does not take the frame's start with it.
    QTest::newRow("lone FA right before a frame")
        << QStringList{"FA" + UNIT2_SOUND1} << QStringList{UNIT2_SOUND1} << "";
    QTest::newRow("junk ending in FA right before a frame, then another")
        << QStringList{"01FA" + UNIT2_SOUND1 + "FA" + UNIT3_OFF}
        << QStringList{UNIT2_SOUND1, UNIT3_OFF} << "";
    QTest::newRow("junk ending in the first start byte kept")
        << QStringList{"0102FA"} << QStringList{} << "FA";
    QTest::newRow("start digits off the byte boundary are no frame")
        << QStringList{"1" + UNIT2_SOUND1 + "0"} << QStringList{} << "";
}

void tst_CommandFramer::cutsArrivalsIntoWholeCommands()
{
    QFETCH(QStringList, arrivals);
    QFETCH(QStringList, commands);
    QFETCH(QString, pending);
    CommandFramer framer;
    QStringList got;
    for (const QString& arrival : arrivals)
        got += framer.feed(arrival);
    QCOMPARE(got, commands);
    QCOMPARE(framer.pending(), pending);

    // The link cuts the bytes themselves by the same rules, where every cut is between bytes.
    for (const QString& arrival : arrivals) {
        // An odd number of digits ends inside a byte and has no exact byte form, so such a row
        // ends here, with the text framer already checked.
        if (arrival.size() % 2 != 0)
            return;
    }
    CommandByteFramer bytes;
    QByteArrayList gotBytes;
    for (const QString& arrival : arrivals)
        gotBytes += bytes.feed(QByteArray::fromHex(arrival.toLatin1()));
    QByteArrayList commandBytes;
    for (const QString& command : commands)
        commandBytes << QByteArray::fromHex(command.toLatin1());
    QCOMPARE(gotBytes, commandBytes);
    QCOMPARE(bytes.pending(), QByteArray::fromHex(pending.toLatin1()));
}

void tst_CommandFramer::resetDropsKeptPiece()
{
    CommandFramer framer;
    QVERIFY(framer.feed(UNIT2_SOUND1.left(9)).isEmpty());
    // Nine digits are pending here; without the reset the next 15 would make up the 24 of a frame.
    framer.reset();
    // The rest of the old connection's frame must not complete anything.
    QVERIFY(framer.feed(UNIT2_SOUND1.mid(9)).isEmpty());
    QCOMPARE(framer.pending(), QString());
}

QTEST_APPLESS_MAIN(tst_CommandFramer)
#include "tst_commandframer.moc"
