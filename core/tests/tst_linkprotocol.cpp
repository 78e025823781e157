#include "hexcodec.h"
#include "linkprotocol.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace {
// CRC-16/MODBUS, computed here independently of the stored texts.
quint16 Crc16Modbus(const QByteArray& data)
{
    quint16 crc = 0xFFFF;
    for (const char c : data) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
    }
    return crc;
}
} // namespace

// Qt Test runs the private slots in order of declaration and calls a `_data` slot before its
// partner, so renaming one of a pair cuts the test off from its rows.
class tst_LinkProtocol : public QObject
{
    Q_OBJECT
private slots:
    void storedCommands_data();
    void storedCommands();
    void commandFrame_data();
    void commandFrame();
    void announcement_data();
    void announcement();
    void parseCommand_data();
    void parseCommand();
    void commandUnitOfBytesAsOfText_data();
    void commandUnitOfBytesAsOfText();
    void announceDecision_data();
    void announceDecision();
    void sendFrameOnConnectedSocketSendsAndLogs();
    void sendFrameOnClosedSocketDoesNothing();
};

// Ties each button index to its caption and mode byte. The modes do not follow the button order:
// button 1 sends 0x04 and button 4 sends 0x02, so reordering the table would switch on the wrong
// signal.
void tst_LinkProtocol::storedCommands_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("mode");
    QTest::newRow("0") << 0 << QStringLiteral("声音1+闪光") << 0x01;
    QTest::newRow("1") << 1 << QStringLiteral("声音2+闪光") << 0x04;
    QTest::newRow("2") << 2 << QStringLiteral("声音1") << 0x03;
    QTest::newRow("3") << 3 << QStringLiteral("声音2") << 0x05;
    QTest::newRow("4") << 4 << QStringLiteral("闪光") << 0x02;
    QTest::newRow("5") << 5 << QStringLiteral("全关闭") << 0x00;
}

void tst_LinkProtocol::storedCommands()
{
    QFETCH(int, button);
    QFETCH(QString, caption);
    QFETCH(int, mode);
    const AlarmCommand& command = AlarmCommands()[size_t(button)];
    QCOMPARE(command.caption, caption);
    QCOMPARE(int(command.mode), mode);
    const QByteArray frame = PMakeStrToBin(command.storedText);
    QCOMPARE(command.storedText.size(), 18);
    QCOMPARE(frame.size(), 9);
    QCOMPARE(frame.left(6), QByteArray::fromHex("0110001A0001"));
    QCOMPARE(quint8(frame.at(6)), quint8(mode));
    const quint16 crc = Crc16Modbus(frame.left(7));
    QCOMPARE(quint8(frame.at(7)), quint8(crc & 0xFF)); // low byte first
    QCOMPARE(quint8(frame.at(8)), quint8(crc >> 8));
}

// The expected bytes are the three-byte head FA 01 and unit, followed by the nine stored bytes.
// The two "all off" rows differ in the unit byte alone, since the inner frame and its CRC do not
// depend on the unit.
void tst_LinkProtocol::commandFrame_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<int>("button");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("unit 8, sound 1 + flash")
        << "8" << 0 << QByteArray::fromHex("FA01080110001A000101CE18");
    QTest::newRow("unit 3, all off") << "3" << 5 << QByteArray::fromHex("FA01030110001A0001000FD8");
    QTest::newRow("unit 2, all off") << "2" << 5 << QByteArray::fromHex("FA01020110001A0001000FD8");
}

void tst_LinkProtocol::commandFrame()
{
    QFETCH(QString, unit);
    QFETCH(int, button);
    QFETCH(QByteArray, bytes);
    const QString text = Make_Command_Str(unit, button);
    // Six digits of head plus the 18 stored ones.
    QCOMPARE(text.size(), 24);
    QCOMPARE(PMakeStrToBin(text), bytes);
}

void tst_LinkProtocol::announcement_data()
{
    QTest::addColumn<QList<int>>("units");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("1 2 3") << QList<int>{1, 2, 3} << "FA010103" << QByteArray::fromHex("FA010103");
    QTest::newRow("only 5") << QList<int>{5} << "FA010105" << QByteArray::fromHex("FA010105");
    // The announcement carries the highest ticked unit number, not how many are ticked: units 1
    // and 5 give 05, not 02.
    QTest::newRow("1 and 5 names highest")
        << QList<int>{1, 5} << "FA010105" << QByteArray::fromHex("FA010105");
    QTest::newRow("only 8") << QList<int>{8} << "FA010108" << QByteArray::fromHex("FA010108");
    // With nothing ticked the text ends in a single 0, seven digits in all. The conversion must
    // still turn that lone digit into a whole byte 00, or the frame would be one byte short.
    QTest::newRow("none") << QList<int>{} << "FA01010" << QByteArray::fromHex("FA010100");
}

void tst_LinkProtocol::announcement()
{
    QFETCH(QList<int>, units);
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    std::array<bool, ALARM_UNIT_COUNT> ticks{};
    // Units count from 1 and the array from 0, so a row may hold only 1 to ALARM_UNIT_COUNT; a 0
    // would wrap to a huge index.
    for (int u : units)
        ticks[size_t(u - 1)] = true;
    QCOMPARE(Make_Announce_Str(ticks), text);
    QCOMPARE(PMakeStrToBin(text), bytes);
}

// A command is FA01 in upper case, two decimal digits for the unit, then whatever follows as
// payload, even nothing or a second frame.
void tst_LinkProtocol::parseCommand_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isCommand");
    QTest::addColumn<int>("unit");
    QTest::addColumn<QString>("payload");
    QTest::newRow("unit 2") << "FA01020110001A000101CE18" << true << 2 << "0110001A000101CE18";
    QTest::newRow("unit 8") << "FA01080110001A0001000FD8" << true << 8 << "0110001A0001000FD8";
    QTest::newRow("FA02 is not a command") << "FA02020110001A000101CE18" << false << 0 << "";
    QTest::newRow("lower case is not a command") << "fa01020110" << false << 0 << "";
    QTest::newRow("two frames: unit of the first, the rest as payload")
        << "FA01020110001A000101CE18FA01030110001A0001000FD8" << true << 2
        << "0110001A000101CE18FA01030110001A0001000FD8";
    // The digits are read as decimal, so "10" is unit 10 and not 16. The next row shows that the
    // parser does not check the range: unit 0 comes back as a value, and callers must test it.
    QTest::newRow("unit 10 read whole") << "FA011001" << true << 10 << "01";
    QTest::newRow("unit 00 read as 0") << "FA010001" << true << 0 << "01";
    QTest::newRow("no payload") << "FA0103" << true << 3 << "";
    QTest::newRow("header only is not a command") << "FA01" << false << 0 << "";
    QTest::newRow("one unit digit is not a command") << "FA010" << false << 0 << "";
    QTest::newRow("unit 1A is not a command") << "FA011A0110001A000101CE18" << false << 0 << "";
    QTest::newRow("unit 0A is not a command") << "FA010A0110001A000101CE18" << false << 0 << "";
    QTest::newRow("unit with a blank is not a command")
        << "FA01 10110001A000101CE18" << false << 0 << "";
}

void tst_LinkProtocol::parseCommand()
{
    QFETCH(QString, text);
    QFETCH(bool, isCommand);
    QFETCH(int, unit);
    QFETCH(QString, payload);
    const auto parsed = Parse_Command_Str(text);
    QCOMPARE(parsed.has_value(), isCommand);
    // Refused texts have no unit or payload to compare, so those columns do not matter in their
    // rows.
    if (parsed) {
        QCOMPARE(parsed->unit, unit);
        QCOMPARE(parsed->payload, payload);
    }
}

// Rows for all 256 unit bytes, so that the digits A to F are met in both halves of the byte. The
// counter is an int because an 8-bit one would wrap at 0xFF and never end the loop.
void tst_LinkProtocol::commandUnitOfBytesAsOfText_data()
{
    QTest::addColumn<QByteArray>("head"); // FA 01 and the unit byte, or less
    QTest::newRow("FA 01 alone") << QByteArray::fromHex("FA01");
    QTest::newRow("FA 02") << QByteArray::fromHex("FA0203");
    QTest::newRow("01 FA") << QByteArray::fromHex("01FA03");
    for (int unit = 0; unit <= 0xFF; ++unit)
        QTest::addRow("unit byte %02X", unit) << QByteArray::fromHex("FA01") + char(unit);
}

// CommandUnit works on raw bytes and has to agree with the way through the text, giving 0 for
// anything that is no command or names a unit out of range. Byte 08 gives 8, while 1A is no
// decimal number and gives 0. Each head is tried bare and with a payload, as the payload must not
// change the answer.
void tst_LinkProtocol::commandUnitOfBytesAsOfText()
{
    QFETCH(QByteArray, head);
    for (const QByteArray& frame : {head, head + QByteArray::fromHex("0110001A000101CE18")}) {
        const std::optional<ParsedCommand> parsed = Parse_Command_Str(PMakeBinToStr(frame));
        const int unit =
            parsed && parsed->unit >= 1 && parsed->unit <= ALARM_UNIT_COUNT ? parsed->unit : 0;
        QCOMPARE(CommandUnit(frame), unit);
    }
}

// An announcement is exactly four bytes beginning FA 01 01. The count is expected without a
// leading zero, "3" for the byte 03.
void tst_LinkProtocol::announceDecision_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("isAnnouncement");
    QTest::addColumn<QString>("count");
    QTest::newRow("three units") << QByteArray::fromHex("FA010103") << true << "3";
    QTest::newRow("no unit") << QByteArray::fromHex("FA010100") << true << "0";
    QTest::newRow("eight units") << QByteArray::fromHex("FA010108") << true << "8";
    QTest::newRow("five bytes") << QByteArray::fromHex("FA01010300") << false << "";
    QTest::newRow("command marker") << QByteArray::fromHex("FA010203") << false << "";
    QTest::newRow("cut short") << QByteArray::fromHex("FA0101") << false << "";
}

void tst_LinkProtocol::announceDecision()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, isAnnouncement);
    QFETCH(QString, count);
    const QString text = PMakeBinToStr(bytes);
    QCOMPARE(IsAnnounceStr(text), isAnnouncement);
    if (isAnnouncement)
        QCOMPARE(AnnouncedCount(text), count);
}

void tst_LinkProtocol::sendFrameOnConnectedSocketSendsAndLogs()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    QVERIFY(client.waitForConnected(5000));
    // The connection can stand before the server object has noticed it; the retry runs the event
    // loop until it has.
    QTRY_VERIFY(server.hasPendingConnections());
    // The server owns this socket and deletes it with itself.
    QTcpSocket* peer = server.nextPendingConnection();

    // The blanks at both ends must not reach the wire: 24 digits give the 12 bytes awaited below.
    const QString text = QStringLiteral(" FA01020110001A0001000FD8 ");
    QVERIFY(SendFrame(&client, text));
    // Flushed by the call itself: nothing waits for the event loop on our side.
    QCOMPARE(client.bytesToWrite(), qint64(0));
    QTRY_COMPARE(peer->bytesAvailable(), qint64(12));
    QCOMPARE(peer->readAll(), QByteArray::fromHex("FA01020110001A0001000FD8"));
    // Logged with the text as passed, untrimmed.
    QCOMPARE(SentFrameLine(text), QStringLiteral("←发送【 FA01020110001A0001000FD8 】指令"));
}

// An unconnected socket and a null one both yield false, so callers can pass a slot's socket
// without testing it first.
void tst_LinkProtocol::sendFrameOnClosedSocketDoesNothing()
{
    QTcpSocket closed;
    QVERIFY(!SendFrame(&closed, QStringLiteral("FA010103")));
    QVERIFY(!SendFrame(nullptr, QStringLiteral("FA010103")));
}

// Gives the sockets a core application with an event loop but needs no display.
QTEST_GUILESS_MAIN(tst_LinkProtocol)
#include "tst_linkprotocol.moc"
