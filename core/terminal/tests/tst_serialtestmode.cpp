/*
 * Checks the serial test mode on top of the real rows engine, with fake ports underneath. Choosing
 * a row enters the mode and opens that row's port, a command button sends a fixed frame to it, and
 * closing the mode closes the port. The mode and the engine share the send text, the received text
 * and the green marks, so the tests look at both objects, at the log lines and at the bytes the
 * fakes recorded. The outcome of an opening must be scripted before the row is chosen, because the
 * opening happens within that call.
 */
#include "fakeserialport.h"
#include "fakeserialportfactory.h"
#include "terminal/serialportmanager.h"
#include "terminal/serialtestmode.h"

#include <QSignalSpy>
#include <QTest>

using OpenError = SerialPort::OpenError;
// Needed at global scope so that the failure column can hold the enum in a QVariant.
Q_DECLARE_METATYPE(OpenError)

namespace {
// The state text is this wording alone; the log line puts ◆ in front of it.
const QString OPENED = QStringLiteral("串口COM1打开成功！");
const QString FAILED_7 = QStringLiteral("串口COM7打开失败，请尝试其他串口号！");

// The test mode on the rows engine with fake ports: unit 1 on COM1, unit 3 on COM7.
struct Bench
{
    Bench()
    {
        rows.createPorts(ports);
        // Rows are ticked and given valid settings first, so a failed opening can only come from
        // the scripted answer. Row 6 also ends up on COM7, since 6 + 1 = 7, but the tests choose
        // rows 0 and 2 only.
        for (int row = 0; row < SerialPortManager::ROW_COUNT; ++row) {
            rows.Chk_Com_Sel_Click(row, true);
            rows.setPortText(row, QString::number(row == 2 ? 7 : row + 1));
            rows.setRateText(row, QStringLiteral("9600"));
        }
        QObject::connect(&mode, &SerialTestMode::logLine,
                         [this](const QString& line) { lines.append(line); });
    }

    // The order of these members matters: mode is built on rows and must come after it, and lines
    // is filled through the connection made in the constructor.
    FakeSerialPortFactory ports;
    SerialPortManager rows;
    SerialTestMode mode{rows};
    QStringList lines;
};
} // namespace

class tst_SerialTestMode : public QObject
{
    Q_OBJECT
private slots:
    void startsInactive();
    void enteringOpensThePortUnderTest_data();
    void enteringOpensThePortUnderTest();
    void commandButtonsSendTheirFrames_data();
    void commandButtonsSendTheirFrames();
    void closingClosesThePortAndKeepsTheTexts();
    void sendingBeforeAnyEntryGoesToRowZero();
};

void tst_SerialTestMode::startsInactive()
{
    Bench b;
    QVERIFY(!b.mode.isActive());
    QVERIFY(!b.mode.isSendShown());
    QVERIFY(b.mode.stateText().isEmpty());
    QVERIFY(b.mode.rowUnderTestText().isEmpty());
}

void tst_SerialTestMode::enteringOpensThePortUnderTest_data()
{
    QTest::addColumn<int>("row");
    // Only COM7 is scripted, so the success case uses row 0 on COM1 and the failures use row 2.
    QTest::addColumn<OpenError>("failure"); // what COM7 does
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("opened");
    const QString entered = QStringLiteral("◆进入串口测试模式");
    QTest::newRow("opens") << 0 << OpenError::None
                           << QStringList{entered, QStringLiteral("◆尝试打开串口号COM1……"),
                                          QStringLiteral("◆") + OPENED}
                           << true;
    const QStringList failedLines = {entered, QStringLiteral("◆尝试打开串口号COM7……"),
                                     QStringLiteral("◆") + FAILED_7};
    // Three different causes lead to the same lines: the test mode reports that the port failed,
    // not why.
    QTest::newRow("missing port") << 2 << OpenError::InvalidPort << failedLines << false;
    QTest::newRow("held by another program") << 2 << OpenError::AlreadyOpen << failedLines << false;
    QTest::newRow("device gone") << 2 << OpenError::DeviceNotOpen << failedLines << false;
}

void tst_SerialTestMode::enteringOpensThePortUnderTest()
{
    QFETCH(int, row);
    QFETCH(OpenError, failure);
    QFETCH(QStringList, lines);
    QFETCH(bool, opened);
    Bench b;
    b.ports.setOpenResult(7, failure);
    QSignalSpy changed(&b.mode, &SerialTestMode::changed);
    QVERIFY(changed.isValid());

    b.mode.Opt_Com_Sel_Click(row);
    QVERIFY(b.mode.isActive());
    QVERIFY(changed.count() >= 1);
    QCOMPARE(b.lines, lines);
    // The state text equals the last log line without its leading ◆, which mid(1) removes.
    QCOMPARE(b.mode.stateText(), lines.last().mid(1));
    QCOMPARE(b.mode.isSendShown(), opened);
    QCOMPARE(b.ports.port(row)->isOpen(), opened);
    QCOMPARE(b.rows.isMarkGreen(row), opened);
    // The text holds the row counted from 0, so unit 3 reads as "2".
    QCOMPARE(b.mode.rowUnderTestText(), QString::number(row));
}

// The frames share their first six bytes and differ in the last three. The seventh byte does not
// follow the button order: buttons 0 to 5 carry 01, 04, 03, 05, 02 and 00.
void tst_SerialTestMode::commandButtonsSendTheirFrames_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("frame");
    QTest::newRow("声音1+闪光") << 0 << QStringLiteral("0110001A000101CE18");
    QTest::newRow("声音2+闪光") << 1 << QStringLiteral("0110001A0001040E1B");
    QTest::newRow("声音1") << 2 << QStringLiteral("0110001A0001034FD9");
    QTest::newRow("声音2") << 3 << QStringLiteral("0110001A000105CFDB");
    QTest::newRow("闪光") << 4 << QStringLiteral("0110001A0001028E19");
    QTest::newRow("全关闭") << 5 << QStringLiteral("0110001A0001000FD8");
}

void tst_SerialTestMode::commandButtonsSendTheirFrames()
{
    QFETCH(int, button);
    QFETCH(QString, frame);
    Bench b;
    b.mode.Opt_Com_Sel_Click(2);
    QVERIFY(b.ports.port(2)->isOpen());
    // Drops the lines logged on entering, so the comparison below covers the button alone.
    b.lines.clear();

    b.mode.Com_Sg_Send_Click(button);
    QCOMPARE(b.rows.sendText(), frame);
    QCOMPARE(b.lines,
             QStringList{QStringLiteral("←向串口COM7发送数据【") + frame + QStringLiteral("】")});
    QCOMPARE(b.ports.port(2)->writes(), QList<QByteArray>{QByteArray::fromHex(frame.toLatin1())});
    QCOMPARE(b.ports.port(2)->flushedWrites(), 1);
    for (int row : {0, 1, 3, 4, 5, 6, 7})
        QVERIFY(b.ports.port(row)->writes().isEmpty());
}

void tst_SerialTestMode::closingClosesThePortAndKeepsTheTexts()
{
    Bench b;
    b.mode.Opt_Com_Sel_Click(0);
    b.mode.Com_Sg_Send_Click(5);
    b.ports.port(0)->receive(QByteArray::fromHex("010AFF"));
    QCOMPARE(b.rows.revData(), QStringLiteral("010AFF"));
    b.lines.clear();

    b.mode.Cmd_CloseTest_Click();
    QVERIFY(!b.mode.isActive());
    QVERIFY(!b.ports.port(0)->isOpen());
    QVERIFY(!b.rows.isMarkGreen(0));
    QCOMPARE(b.lines, QStringList{QStringLiteral("◆串口测试模式已关闭")});
    // What the test left stays for the next one to overwrite.
    QCOMPARE(b.mode.stateText(), OPENED);
    QVERIFY(b.mode.isSendShown());
    QCOMPARE(b.mode.rowUnderTestText(), QStringLiteral("0"));
    QCOMPARE(b.rows.sendText(), QStringLiteral("0110001A0001000FD8"));
    QCOMPARE(b.rows.revData(), QStringLiteral("010AFF"));

    // The next entry fails on purpose: it must replace the state text and hide the send part,
    // while the received text survives even a new test.
    b.ports.setOpenResult(7, OpenError::InvalidPort);
    b.mode.Opt_Com_Sel_Click(2);
    QCOMPARE(b.mode.stateText(), FAILED_7);
    QVERIFY(!b.mode.isSendShown());
    QCOMPARE(b.rows.revData(), QStringLiteral("010AFF"));
}

void tst_SerialTestMode::sendingBeforeAnyEntryGoesToRowZero()
{
    // The hidden row field is empty, which reads as row 0; its port is closed, so nothing goes.
    Bench b;
    b.mode.Com_Sg_Send_Click(4);
    QCOMPARE(b.rows.sendText(), QStringLiteral("0110001A0001028E19"));
    // The sending line is logged although the port is closed, so this line in the log does not
    // prove that bytes went out.
    QCOMPARE(b.lines, QStringList{QStringLiteral("←向串口COM1发送数据【0110001A0001028E19】")});
    QVERIFY(b.ports.port(0)->writes().isEmpty());
}

QTEST_GUILESS_MAIN(tst_SerialTestMode)
#include "tst_serialtestmode.moc"
