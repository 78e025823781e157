/*
 * Exercises the serial-port rows engine on fake ports, so the checks run without hardware. A test
 * builds a fresh Bench, sets rows up with useRow, scripts what a COM number answers with
 * setOpenResult, and then calls Comm_Open, the round timer's handler or a fake port's receive
 * directly instead of waiting for real events. Results are read from three sides: the manager's
 * row state and texts, the lines the bench logged, and the calls the fakes recorded. Rows count
 * from 0 and select the fake, while setOpenResult takes the COM number, so the two must not be
 * mixed up.
 */
#include "fakeserialport.h"
#include "fakeserialportfactory.h"
#include "rowsbench.h"
#include "rowtable.h"
#include "terminal/serialportmanager.h"

#include <QSignalSpy>
#include <QTest>

using OpenError = SerialPort::OpenError;
// Lets the enum travel in a QVariant, which addColumn and QFETCH need for the data-driven open
// test. The macro has to stand at global scope, outside the namespace below.
Q_DECLARE_METATYPE(OpenError)

namespace {
// These texts are compared whole, both as error infos and as the tails of log lines, so a changed
// character or punctuation mark in the engine fails the tests.
const QString INVALID_PORT = QStringLiteral("无效的串口号，请选择其它的端口号！");
const QString IN_USE = QStringLiteral("已被占用，请使用其它的端口号！");
const QString OPENED = QStringLiteral("打开成功！");
// Nine bytes, written as 18 digits. The send tests feed the same digits as text and expect exactly
// these bytes at the fake port.
const QByteArray ALL_OFF = QByteArray::fromHex("0110001A0001000FD8");

// The rows engine on fake ports, with the lines it logs.
struct Bench : RowsBench<FakeSerialPortFactory>
{
    // Takes a row, not a COM number: a row set to COM7 is still found under its own row index.
    FakeSerialPort* port(int row) const { return factory.port(row); }
    QStringList logLines() const { return lines; }
};
} // namespace

// Qt Test runs the private slots as tests in the order declared. A slot whose name ends in _data
// fills the table for the slot of the same name, which then runs once per table row.
class tst_SerialPortManager : public QObject
{
    Q_OBJECT
private slots:
    void tickingShowsAndUntickingHidesTheRow();
    void rowsStartWithTheListsFirstEntries();
    void loadSetsRowsFromTheTable();
    void checkComNum_data();
    void checkComNum();
    void commOpenClassifiesFailures_data();
    void commOpenClassifiesFailures();
    void errInfoIsEmptyForOtherNumbers();
    void timerOpensTickedRedRowsAndLogs();
    void timerLogsPortAsNumber_data();
    void timerLogsPortAsNumber();
    void timerKeepsLoggingTwoRowsOnOnePort();
    void dataSendWritesWholeDigitPairs_data();
    void dataSendWritesWholeDigitPairs();
    void dataSendToClosedPortWritesNothing();
    void receivedBytesAppendAsHex();
    void revDataKeepsLastDigits();
    void lostDeviceIsClosedAndReopenedByTimer();
    void closingPorts();
    void sendingFlushesTheWrite();
    void endlessReplyKeepsOnlyTheLimit();
};

void tst_SerialPortManager::tickingShowsAndUntickingHidesTheRow()
{
    Bench b;
    QSignalSpy changed(&b.manager, &SerialPortManager::rowChanged);
    QVERIFY(changed.isValid());
    QVERIFY(!b.manager.row(2).shown);
    // The row starts unticked with port "1" and rate "4800", so tick, port and rate all move off
    // their starting values. That fits the count of three change signals expected below.
    b.useRow(2, QStringLiteral("7"), QStringLiteral("38400"));
    QVERIFY(b.manager.row(2).ticked && b.manager.row(2).shown);
    QVERIFY(!b.manager.row(1).shown);
    QCOMPARE(changed.count(), 3);
    QCOMPARE(changed.at(0).at(0).toInt(), 2);

    b.manager.Chk_Com_Sel_Click(2, false);
    QVERIFY(!b.manager.row(2).ticked && !b.manager.row(2).shown);
    // Ticking again after unticking must bring back the earlier texts: hiding a row does not reset
    // its port or rate.
    b.manager.Chk_Com_Sel_Click(2, true);
    QVERIFY(b.manager.row(2).shown);
    QCOMPARE(b.manager.row(2).portText, QStringLiteral("7"));
    QCOMPARE(b.manager.row(2).rateText, QStringLiteral("38400"));
    // Ticking is only a setting: no port is touched.
    QVERIFY(b.port(2)->openCalls().isEmpty());
    QCOMPARE(b.port(2)->closeCount(), 0);
}

void tst_SerialPortManager::rowsStartWithTheListsFirstEntries()
{
    Bench b;
    for (int row = 0; row < SerialPortManager::ROW_COUNT; ++row) {
        QVERIFY(!b.manager.row(row).ticked);
        QCOMPARE(b.manager.row(row).portText, QStringLiteral("1"));
        QCOMPARE(b.manager.row(row).rateText, QStringLiteral("4800"));
        QVERIFY(!b.manager.isMarkGreen(row));
    }
    // With no row ticked the engine reports that nothing is in use, although the rows already hold
    // a port and a rate.
    QVERIFY(!b.manager.Check_Com_Num());
}

void tst_SerialPortManager::loadSetsRowsFromTheTable()
{
    Bench b;
    b.manager.loadRows(EdgeCaseRowTable());

    // Ticked and shown are checked apart because a loaded row can be ticked yet hidden, as row 3
    // is, whereas a click changes both together. QCOMPARE returns from the lambda only, so after a
    // mismatch the later rows are still checked.
    const auto expect = [&b](int row, bool ticked, bool shown, const char* port, const char* rate) {
        const SerialPortManager::Row& r = b.manager.row(row);
        QCOMPARE(r.ticked, ticked);
        QCOMPARE(r.shown, shown);
        QCOMPARE(r.portText, QString::fromLatin1(port));
        QCOMPARE(r.rateText, QString::fromLatin1(rate));
        QVERIFY(!r.green);
    };
    expect(0, true, true, "3", "9600");
    expect(1, false, false, "5", "4800");
    expect(2, true, true, "20", "115200");
    expect(3, true, false, "4", "9600");
    expect(7, true, true, "16", "38400");
    // Start-up opens nothing.
    for (int row = 0; row < SerialPortManager::ROW_COUNT; ++row)
        QVERIFY(b.port(row)->openCalls().isEmpty());
}

void tst_SerialPortManager::checkComNum_data()
{
    QTest::addColumn<QList<int>>("ticked");
    QTest::addColumn<bool>("inUse");
    QTest::newRow("no row") << QList<int>() << false;
    QTest::newRow("only row 7") << QList<int>{7} << true;
    // useRow gives both rows COM1 here, so the answer depends on the ticks and not on the ports
    // being distinct.
    QTest::newRow("rows 0 and 3") << QList<int>{0, 3} << true;
}

void tst_SerialPortManager::checkComNum()
{
    QFETCH(QList<int>, ticked);
    QFETCH(bool, inUse);
    Bench b;
    for (int row : ticked)
        b.useRow(row, QStringLiteral("1"));
    QCOMPARE(b.manager.Check_Com_Num(), inUse);
}

// A table row describes one opening of row 0: the texts entered, what COM3 answers, what happened
// before, and the class, message and mark expected. Class 0 is a fresh success, 1 to 4 are
// failures, and 5 means the row's port was already open.
void tst_SerialPortManager::commOpenClassifiesFailures_data()
{
    QTest::addColumn<QString>("portText");
    QTest::addColumn<QString>("rateText");
    // Applies to COM3 alone. Cases that say None and still fail are therefore turned down for
    // their texts or for a port already held, not by a scripted answer.
    QTest::addColumn<OpenError>("bench"); // what the bench's COM3 does when opened
    QTest::addColumn<QString>("before");  // "": nothing; "row1": row 1 holds COM3; "self": open
    QTest::addColumn<int>("errorClass");
    QTest::addColumn<QString>("info");
    QTest::addColumn<bool>("green");

    const OpenError none = OpenError::None;
    QTest::newRow("opens") << "3"
                           << "9600" << none << "" << 0 << "" << true;
    // The port text need not be a clean whole number to open. The case checks the class and the
    // settings, not which COM number the text became.
    QTest::newRow("blanks and a half") << " 2.5"
                                       << "9600" << none << "" << 0 << "" << true;
    QTest::newRow("no such port") << "3"
                                  << "9600" << OpenError::InvalidPort << "" << 1 << INVALID_PORT
                                  << false;
    // Text that does not start with a number counts as an invalid port, the same class as a port
    // that does not exist.
    QTest::newRow("text without number") << "COM3"
                                         << "9600" << none << "" << 1 << INVALID_PORT << false;
    QTest::newRow("held by another program")
        << "3"
        << "9600" << OpenError::AlreadyOpen << "" << 2 << IN_USE << false;
    // The fake is scripted to succeed, so the conflict comes from row 1 holding COM3. It must end
    // in the same class 2 as a port held by another program.
    QTest::newRow("held by another row") << "3"
                                         << "9600" << none << "row1" << 2 << IN_USE << false;
    QTest::newRow("device not open") << "3"
                                     << "9600" << OpenError::DeviceNotOpen << "" << 3
                                     << QStringLiteral("设备没有打开    ！") << false;
    QTest::newRow("other failure")
        << "3"
        << "9600" << OpenError::Other << "" << 4 << QStringLiteral("打开时其它错误！") << false;
    // 32768 is one more than the largest signed 16-bit value, 32767. It lands in class 4, not in
    // class 1 with the invalid port numbers.
    QTest::newRow("number outside 16 bits")
        << "32768"
        << "9600" << none << "" << 4 << QStringLiteral("打开时其它错误！") << false;
    // This case and the next two keep a valid port that would open, so the unusable rate alone
    // leads to class 4.
    QTest::newRow("empty rate") << "3"
                                << "" << none << "" << 4 << QStringLiteral("打开时其它错误！")
                                << false;
    QTest::newRow("letters as rate")
        << "3"
        << "abc" << none << "" << 4 << QStringLiteral("打开时其它错误！") << false;
    QTest::newRow("zero rate") << "3"
                               << "0" << none << "" << 4 << QStringLiteral("打开时其它错误！")
                               << false;
    // Class 5 is not a success of this call, yet the port stays open and the mark stays green,
    // which is why green is true here.
    QTest::newRow("already open on this row")
        << "3"
        << "9600" << none << "self" << 5 << QStringLiteral("通信正常！") << true;
}

void tst_SerialPortManager::commOpenClassifiesFailures()
{
    QFETCH(QString, portText);
    QFETCH(QString, rateText);
    QFETCH(OpenError, bench);
    QFETCH(QString, before);
    QFETCH(int, errorClass);
    QFETCH(QString, info);
    QFETCH(bool, green);

    Bench b;
    b.useRow(0, portText, rateText);
    if (before == QLatin1String("row1")) {
        b.useRow(1, QStringLiteral("3"));
        QCOMPARE(b.manager.Comm_Open(1), SerialPortManager::CLASS_OPEN);
    } else if (before == QLatin1String("self")) {
        QCOMPARE(b.manager.Comm_Open(0), SerialPortManager::CLASS_OPEN);
    }
    // Scripted after the preparing opens above, so that those always meet a working port and only
    // the call under test sees the scripted answer.
    b.factory.setOpenResult(3, bench);

    QCOMPARE(int(b.manager.Comm_Open(0)), errorClass);
    QCOMPARE(SerialPortManager::Comm_Err_Info(qint16(errorClass)), info);
    QCOMPARE(b.manager.isMarkGreen(0), green);
    // One flag serves for both the mark and the port: in these cases a row is green exactly when
    // its port is open.
    QCOMPARE(b.port(0)->isOpen(), green);
    // The open port of class 5 is left alone.
    QCOMPARE(b.port(0)->closeCount(), 0);
    // The rate text goes into the settings unchanged, so "9600" becomes "9600,n,8,1". The check is
    // limited to class 0 because last() needs at least one recorded call, and a refused text may
    // leave none.
    if (errorClass == 0)
        QCOMPARE(b.port(0)->openCalls().last().settings, rateText + QStringLiteral(",n,8,1"));
    if (before == QLatin1String("row1"))
        QVERIFY(b.port(1)->isOpen());
}

void tst_SerialPortManager::errInfoIsEmptyForOtherNumbers()
{
    // 0 and 6 sit just outside the classes 1 to 5 that have a text; -1 and 32767 stand for values
    // far from them.
    for (qint16 c : {qint16(0), qint16(6), qint16(-1), qint16(32767)})
        QCOMPARE(SerialPortManager::Comm_Err_Info(c), QString());
}

void tst_SerialPortManager::timerOpensTickedRedRowsAndLogs()
{
    Bench b;
    QCOMPARE(b.manager.Tmr_Com_Round().interval(), 5000);
    QVERIFY(!b.manager.Tmr_Com_Round().isActive());
    // Starting and stopping are checked on the timer object itself. The rounds below are run by
    // calling the handler, so the test does not wait five seconds for each.
    b.manager.startComRound();
    QVERIFY(b.manager.Tmr_Com_Round().isActive());
    QVERIFY(!b.manager.Tmr_Com_Round().isSingleShot());
    b.manager.stopComRound();
    QVERIFY(!b.manager.Tmr_Com_Round().isActive());

    b.useRow(0, QStringLiteral("1"));
    b.useRow(2, QStringLiteral("5"));
    b.useRow(4, QStringLiteral("4"));
    b.manager.Chk_Com_Sel_Click(4, false); // set up, then no longer in use
    b.factory.setOpenResult(5, OpenError::InvalidPort);
    // The log counts units from 1, so row 2 appears as 报警器3, while COM5 is the port number entered
    // for it.
    const QString row2 = QStringLiteral("◆报警器3串口号【COM5】") + INVALID_PORT;

    b.manager.Tmr_Com_Round_Timer();
    QCOMPARE(b.logLines(), QStringList({QStringLiteral("◆报警器1串口号【COM1】") + OPENED, row2}));
    QVERIFY(b.manager.isMarkGreen(0));
    QVERIFY(!b.manager.isMarkGreen(2));

    // Two more rounds add two more failure lines for row 2, because a row that is not green is
    // tried and logged again in each round. Row 0 is green and adds none, which gives four lines
    // in total.
    b.manager.Tmr_Com_Round_Timer();
    b.manager.Tmr_Com_Round_Timer();
    QCOMPARE(b.logLines(),
             QStringList({QStringLiteral("◆报警器1串口号【COM1】") + OPENED, row2, row2, row2}));
    // A green row is left alone; a row not in use is never opened.
    QCOMPARE(b.port(0)->openCalls().size(), 1);
    QVERIFY(b.port(0)->isOpen());
    QVERIFY(b.port(4)->openCalls().isEmpty());
    QCOMPARE(b.port(2)->openCalls().size(), 3);
}

// The log shows the number read from the port text, not the text itself: "03" becomes COM3 and
// "COM3" becomes COM0. 99999 is logged in full although it is too large to open.
void tst_SerialPortManager::timerLogsPortAsNumber_data()
{
    QTest::addColumn<QString>("portText");
    QTest::addColumn<QString>("line");
    QTest::newRow("leading zero") << "03" << QStringLiteral("◆报警器1串口号【COM3】打开成功！");
    QTest::newRow("blank before") << " 3" << QStringLiteral("◆报警器1串口号【COM3】打开成功！");
    QTest::newRow("no number") << "COM3" << QStringLiteral("◆报警器1串口号【COM0】") + INVALID_PORT;
    QTest::newRow("outside 16 bits")
        << "99999" << QStringLiteral("◆报警器1串口号【COM99999】打开时其它错误！");
}

void tst_SerialPortManager::timerLogsPortAsNumber()
{
    QFETCH(QString, portText);
    QFETCH(QString, line);
    Bench b;
    b.useRow(0, portText);
    b.manager.Tmr_Com_Round_Timer();
    QCOMPARE(b.logLines(), QStringList{line});
}

void tst_SerialPortManager::timerKeepsLoggingTwoRowsOnOnePort()
{
    Bench b;
    b.useRow(0, QStringLiteral("3"));
    b.useRow(1, QStringLiteral("3"));
    // Rows are handled in ascending order, so row 0 takes COM3 in the first round and keeps it.
    // Row 1 stays red and logs the conflict in both rounds, giving one success line and two
    // conflict lines.
    b.manager.Tmr_Com_Round_Timer();
    b.manager.Tmr_Com_Round_Timer();
    const QString row1 = QStringLiteral("◆报警器2串口号【COM3】") + IN_USE;
    QCOMPARE(b.logLines(),
             QStringList({QStringLiteral("◆报警器1串口号【COM3】") + OPENED, row1, row1}));
    QVERIFY(b.port(0)->isOpen());
    QVERIFY(!b.port(1)->isOpen());
    QVERIFY(b.manager.isMarkGreen(0));
    QVERIFY(!b.manager.isMarkGreen(1));
}

// Outer blanks and letter case are tolerated. Anything else wrong stops the whole text: 17 digits
// send nothing, not the first eight bytes, and a blank in the middle is not skipped.
void tst_SerialPortManager::dataSendWritesWholeDigitPairs_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("blanks around") << " 0110001A0001000FD8 " << ALL_OFF;
    QTest::newRow("lower case") << "0110001a0001000fd8" << ALL_OFF;
    QTest::newRow("odd digits") << "0110001A0001000FD" << QByteArray();
    QTest::newRow("not hex") << "0110001G0001000FD8" << QByteArray();
    QTest::newRow("blank inside") << "01 10" << QByteArray();
    QTest::newRow("empty") << "" << QByteArray();
}

void tst_SerialPortManager::dataSendWritesWholeDigitPairs()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, written);
    Bench b;
    // Three open rows, with the middle one sending, so a write that reached a neighbour would
    // show.
    for (int row = 0; row < 3; ++row) {
        b.useRow(row, QString::number(row + 1));
        QCOMPARE(b.manager.Comm_Open(row), SerialPortManager::CLASS_OPEN);
    }
    b.manager.setSendText(text);
    b.manager.Comm_Data_Send(1);
    // An empty expectation means no write call at all, which differs from one write of zero bytes.
    QCOMPARE(b.port(1)->writes(), written.isEmpty() ? QList<QByteArray>() : QList{written});
    QVERIFY(b.port(0)->writes().isEmpty());
    QVERIFY(b.port(2)->writes().isEmpty());
    // Sending must not tidy up the field: the text keeps its blanks and its lower-case letters.
    QCOMPARE(b.manager.sendText(), text);
}

void tst_SerialPortManager::dataSendToClosedPortWritesNothing()
{
    Bench b;
    b.useRow(0, QStringLiteral("1"));
    b.useRow(1, QStringLiteral("2"));
    QCOMPARE(b.manager.Comm_Open(0), SerialPortManager::CLASS_OPEN);
    // The text is a valid command, so only the row can be the reason that nothing is written. Row
    // 0 is open to show that the bytes are not diverted to a port that could take them.
    b.manager.setSendText(QString::fromLatin1(ALL_OFF.toHex()));
    b.manager.Comm_Data_Send(1); // ticked, never opened
    b.manager.Comm_Data_Send(5); // not in use
    b.manager.Comm_Data_Send(8); // no such row
    b.manager.Comm_Data_Send(-1);
    for (int row = 0; row < SerialPortManager::ROW_COUNT; ++row)
        QVERIFY2(b.port(row)->writes().isEmpty(), qPrintable(QString::number(row)));
}

void tst_SerialPortManager::receivedBytesAppendAsHex()
{
    Bench b;
    b.useRow(0, QStringLiteral("1"));
    b.useRow(3, QStringLiteral("4"));
    b.manager.Comm_Open(0);
    b.manager.Comm_Open(3);

    // Bytes become two upper-case digits each, with leading zeros kept: 01, 0A and FF give
    // "010AFF". One text collects the arrivals of all rows, with no separator between them.
    b.port(0)->receive(QByteArray::fromHex("010AFF"));
    QCOMPARE(b.manager.revData(), QStringLiteral("010AFF"));
    b.port(0)->receive(QByteArray::fromHex("1020"));
    QCOMPARE(b.manager.revData(), QStringLiteral("010AFF1020"));

    // A lone byte waits for the next arrival to be shown, on whichever port; the watch over an
    // answer has it at once, so no byte is left in the port for a later answer.
    QSignalSpy read(&b.manager, &SerialPortManager::bytesRead);
    b.port(3)->receive(QByteArray::fromHex("7E"));
    QCOMPARE(b.manager.revData(), QStringLiteral("010AFF1020"));
    QCOMPARE(read.size(), 1);
    QCOMPARE(read.at(0).at(1).toByteArray(), QByteArray::fromHex("7E"));
    // The second byte releases the held one, so the text gains 7E00 at once, while bytesRead
    // carries just the new 00. A listener that joined the signals would therefore see no byte
    // twice.
    b.port(3)->receive(QByteArray::fromHex("00"));
    QCOMPARE(b.manager.revData(), QStringLiteral("010AFF10207E00"));
    QCOMPARE(read.size(), 2);
    QCOMPARE(read.at(1).at(1).toByteArray(), QByteArray::fromHex("00"));
    QCOMPARE(b.port(3)->bytesAvailable(), 0);
    // A lone byte on a port that closes is never shown with the next opening's bytes.
    b.port(0)->receive(QByteArray::fromHex("55"));
    // Closing has to discard the held 55. If it were kept, the next arrival would add 550102
    // instead of 0102.
    b.manager.closeRowPort(0);
    b.manager.Comm_Open(0);
    b.port(0)->receive(QByteArray::fromHex("0102"));
    QCOMPARE(b.manager.revData(), QStringLiteral("010AFF10207E000102"));
}

void tst_SerialPortManager::revDataKeepsLastDigits()
{
    Bench b;
    b.useRow(0, QStringLiteral("1"));
    b.manager.Comm_Open(0);
    // One byte short of half the limit, that is limit - 2 digits. The next two bytes add four
    // digits, which is two over the limit, so one leading pair is dropped and limit - 4 ones
    // remain before ABCD.
    QByteArray first(SerialPortManager::REV_DATA_LIMIT / 2 - 1, '\x11');
    b.port(0)->receive(first);
    b.port(0)->receive(QByteArray::fromHex("ABCD"));
    const int limit = SerialPortManager::REV_DATA_LIMIT;
    QCOMPARE(b.manager.revData(), QString(limit - 4, QLatin1Char('1')) + QStringLiteral("ABCD"));

    // The oldest digits go, in whole pairs.
    b.port(0)->receive(QByteArray::fromHex("EF12"));
    QCOMPARE(b.manager.revData(),
             QString(limit - 8, QLatin1Char('1')) + QStringLiteral("ABCDEF12"));
    b.port(0)->receive(QByteArray::fromHex("3456"));
    QCOMPARE(b.manager.revData().size(), limit);
    QVERIFY(b.manager.revData().endsWith(QStringLiteral("11ABCDEF123456")));
}

void tst_SerialPortManager::lostDeviceIsClosedAndReopenedByTimer()
{
    Bench b;
    b.useRow(0, QStringLiteral("1"));
    b.useRow(1, QStringLiteral("2"));
    b.manager.Tmr_Com_Round_Timer();
    QVERIFY(b.manager.isMarkGreen(0));
    QVERIFY(b.manager.isMarkGreen(1));

    // Scripted before the loss, so that the next round's attempt to reopen fails as it would with
    // the device gone. The already open port is not affected by it.
    b.factory.setOpenResult(1, OpenError::InvalidPort); // unplugged
    // The loss alone closes the port and clears the mark, without waiting for a round. The cleared
    // mark is what makes the timer try this row again.
    b.port(0)->loseDevice();
    QVERIFY(!b.port(0)->isOpen());
    QVERIFY(!b.manager.isMarkGreen(0));
    QVERIFY(b.manager.isMarkGreen(1));
    QVERIFY(b.port(1)->isOpen());

    b.manager.Tmr_Com_Round_Timer();
    QCOMPARE(b.logLines().last(), QStringLiteral("◆报警器1串口号【COM1】") + INVALID_PORT);
    b.factory.setOpenResult(1, OpenError::None); // plugged in again
    b.manager.Tmr_Com_Round_Timer();
    QCOMPARE(b.logLines().last(), QStringLiteral("◆报警器1串口号【COM1】") + OPENED);
    QVERIFY(b.port(0)->isOpen());
    QVERIFY(b.manager.isMarkGreen(0));
    // Row 1 was opened once and never again: another row's loss and recovery must not disturb it.
    QCOMPARE(b.port(1)->openCalls().size(), 1);
}

void tst_SerialPortManager::closingPorts()
{
    Bench b;
    for (int row = 0; row < 3; ++row) {
        b.useRow(row, QString::number(row + 1));
        b.manager.Comm_Open(row);
    }

    b.manager.closeRowPort(1);
    QVERIFY(!b.port(1)->isOpen());
    QVERIFY(!b.manager.isMarkGreen(1));
    QVERIFY(b.port(0)->isOpen() && b.port(2)->isOpen());
    QVERIFY(b.manager.isMarkGreen(0) && b.manager.isMarkGreen(2));

    // Row 1 is already closed and the rows from 3 on were never opened, so closeAll must also cope
    // with ports that have nothing to close.
    b.manager.closeAll();
    for (int row = 0; row < SerialPortManager::ROW_COUNT; ++row) {
        QVERIFY(!b.port(row)->isOpen());
        QVERIFY(!b.manager.isMarkGreen(row));
    }
}

void tst_SerialPortManager::sendingFlushesTheWrite()
{
    Bench b;
    b.useRow(0, QStringLiteral("1"));
    QCOMPARE(b.manager.Comm_Open(0), SerialPortManager::CLASS_OPEN);
    QVERIFY(b.manager.Comm_Data_Send(0, QString::fromLatin1(ALL_OFF.toHex())));
    QCOMPARE(b.port(0)->writes(), QList<QByteArray>{ALL_OFF});
    // The write has to be flushed within the call, so the bytes do not wait in the port's buffer
    // for the event loop.
    QCOMPARE(b.port(0)->flushedWrites(), 1);
    // Sending with a text leaves the send field alone.
    QCOMPARE(b.manager.sendText(), QString());
}

void tst_SerialPortManager::endlessReplyKeepsOnlyTheLimit()
{
    Bench b;
    b.useRow(0, QStringLiteral("1"));
    b.manager.Comm_Open(0);
    QSignalSpy shown(&b.manager, &SerialPortManager::revDataChanged);
    QVERIFY(shown.isValid());
    // Four times the limit in bytes is eight times the limit in digits, all in one arrival, so the
    // cut has to work within a single read and not just between reads.
    const QByteArray big(SerialPortManager::REV_DATA_LIMIT * 4, '\x5A');
    b.port(0)->receive(big);
    b.port(0)->receive(QByteArray::fromHex("0102"));
    QCOMPARE(b.manager.revData().size(), SerialPortManager::REV_DATA_LIMIT);
    QVERIFY(b.manager.revData().endsWith(QStringLiteral("5A0102")));
    // One signal per arrival, however much is cut, and the signal carries the shortened text and
    // not the whole arrival.
    QCOMPARE(shown.count(), 2);
    QCOMPARE(shown.last().at(0).toString(), b.manager.revData());
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc include below is
// required because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(tst_SerialPortManager)
#include "tst_serialportmanager.moc"
