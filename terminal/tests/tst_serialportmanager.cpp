/*
 * Runs a SerialPortManager on fake serial ports and follows a row from its tick and texts, through
 * the opening of its port, to the bytes sent and received and the lines logged. Bench holds the
 * manager with the panel, text fields, log and port factory that it works on. Tests set rows up
 * with useRow(), open them with Comm_Open() or a timer round, and then compare the row's colour
 * mark with what the fake port recorded. The result of an opening is scripted by port number,
 * while a fake port is fetched by row. Timer rounds are called directly, so no test waits for the
 * clock.
 */
#include "activitylog.h"
#include "fakeserialport.h"
#include "fakeserialportfactory.h"
#include "serialportmanager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

using OpenError = SerialPort::OpenError;
// Lets OpenError be a column type in a test table, which QTest::addColumn() and QFETCH handle
// through the meta-type system.
Q_DECLARE_METATYPE(OpenError)

namespace {
const QString INVALID_PORT = QStringLiteral("无效的串口号，请选择其它的端口号！");
const QString IN_USE = QStringLiteral("已被占用，请使用其它的端口号！");
const QString OPENED = QStringLiteral("打开成功！");
// Nine bytes, so eighteen hex digits as text: an even count, which sending requires.
const QByteArray ALL_OFF = QByteArray::fromHex("0110001A0001000FD8");

// The terminal's pieces around the rows: the panel, the test panel's fields and the log.
struct Bench
{
    Bench()
    {
        // The members are built before this body runs, so the manager already sits on the panel
        // when the panel gets its size.
        panel.resize(361, 297);
        manager.CreatePorts(factory);
    }

    // Ticks the row as the operator does and gives it a port and a rate.
    void useRow(int row, const QString& port, const QString& rate = QStringLiteral("9600"))
    {
        // click() flips the tick, so it is made only on an unticked row; otherwise a second
        // useRow() for the same row would take it out of use.
        if (!manager.Chk_Com_Sel(row)->isChecked())
            manager.Chk_Com_Sel(row)->click();
        // setEditText() takes any text, in the list or not, so rows can also be given "COM3" or an
        // empty rate.
        manager.Comb_Com_Num(row)->setEditText(port);
        manager.Comb_Com_Bps(row)->setEditText(rate);
    }
    FakeSerialPort* port(int row) const { return factory.port(row); }
    QStringList logLines() const
    {
        // A line ends in CR LF, so "a\r\n" splits into "a" and an empty string. An empty log
        // splits into one empty string, and removing that leaves an empty list.
        QStringList lines = log.text().split(QStringLiteral("\r\n"));
        lines.removeLast(); // after the last CR LF
        return lines;
    }

    // The order of these members matters. The manager uses the panel, the fields and the log, so
    // it is built last and destroyed first. The window is built first and destroyed last, when the
    // children declared below it are already gone; in another order it would delete members that
    // it does not own.
    QWidget window;
    QWidget panel{&window};
    QLineEdit txtSend{&window};
    QLineEdit revData{&window};
    ActivityLog log{&window, ActivityLog::TERMINAL_LIMIT};
    FakeSerialPortFactory factory;
    SerialPortManager manager{&panel, &txtSend, &revData, log};
};

bool rowShown(const SerialPortManager& m, int row)
{
    // isHidden() and not isVisible(): the window is not shown in these tests, so isVisible() would
    // be false even for a row in use.
    return !m.Comb_Com_Num(row)->isHidden() && !m.Comb_Com_Bps(row)->isHidden() &&
           !m.Opt_Com_Sel(row)->isHidden() && !m.Lab_Com_Sta(row)->isHidden();
}

bool rowHidden(const SerialPortManager& m, int row)
{
    // Not the plain opposite of rowShown(): a row with only some of its controls hidden fails
    // both. The check box is left out, as it stays on show for a row not in use.
    return m.Comb_Com_Num(row)->isHidden() && m.Comb_Com_Bps(row)->isHidden() &&
           m.Opt_Com_Sel(row)->isHidden() && m.Lab_Com_Sta(row)->isHidden();
}

QStringList items(const QComboBox* box)
{
    QStringList list;
    for (int i = 0; i < box->count(); ++i)
        list << box->itemText(i);
    return list;
}
} // namespace

class tst_SerialPortManager : public QObject
{
    Q_OBJECT
private slots:
    void rowsAreBuiltInsideThePanelBody();
    void tickingShowsAndUntickingHidesTheRow();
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
    void linkAndTestModeHelpers();
};

void tst_SerialPortManager::rowsAreBuiltInsideThePanelBody()
{
    Bench b;
    // The top 23 pixels of the panel are not for rows, which leaves a body 297 - 23 = 274 pixels
    // high.
    const QRect body(0, 23, 361, 297 - 23);
    // Controls must start strictly below the lowest one of the row before. For row 0 the limit is
    // the body's top, 23, so its controls start at 24 or lower.
    int lastBottom = body.top();
    for (int row = 0; row < SerialPortManager::ROW_COUNT; ++row) {
        const QString n = QString::number(row);
        QCOMPARE(b.manager.Chk_Com_Sel(row)->objectName(), QStringLiteral("Chk_Com_Sel_") + n);
        QCOMPARE(b.manager.Comb_Com_Num(row)->objectName(), QStringLiteral("Comb_Com_Num_") + n);
        QCOMPARE(b.manager.Comb_Com_Bps(row)->objectName(), QStringLiteral("Comb_Com_Bps_") + n);
        QCOMPARE(b.manager.Lab_Com_Sta(row)->objectName(), QStringLiteral("Lab_Com_Sta_") + n);
        QCOMPARE(b.manager.Opt_Com_Sel(row)->objectName(), QStringLiteral("Opt_Com_Sel_") + n);
        // Object names count rows from 0 and captions count from 1: row 0 is captioned as number
        // 1.
        QCOMPARE(b.manager.Chk_Com_Sel(row)->text(), QStringLiteral("报警器%1串口号").arg(row + 1));
        QVERIFY(b.manager.Opt_Com_Sel(row)->text().isEmpty());
        QVERIFY(b.manager.Comb_Com_Num(row)->isEditable());
        QVERIFY(b.manager.Comb_Com_Bps(row)->isEditable());
        // Listed from left to right; the loop below relies on this order when it compares
        // neighbours.
        const QList<QWidget*> controls = {b.manager.Chk_Com_Sel(row), b.manager.Comb_Com_Num(row),
                                          b.manager.Comb_Com_Bps(row), b.manager.Lab_Com_Sta(row),
                                          b.manager.Opt_Com_Sel(row)};
        int bottom = 0;
        for (int c = 0; c < controls.size(); ++c) {
            QCOMPARE(controls[c]->parentWidget(), &b.panel);
            QVERIFY2(body.contains(controls[c]->geometry()), qPrintable(controls[c]->objectName()));
            QVERIFY2(controls[c]->geometry().top() > lastBottom,
                     qPrintable(controls[c]->objectName()));
            // QRect::right() is left + width - 1, so after a control at x 10 with width 20 the
            // next may start from 29 on.
            if (c > 0)
                QVERIFY(controls[c]->x() >= controls[c - 1]->geometry().right());
            bottom = std::max(bottom, controls[c]->geometry().bottom());
        }
        // Moved on only after the whole row, so controls are held against the row above and not
        // against others in their own row.
        lastBottom = bottom;
        QVERIFY(!b.manager.isMarkGreen(row));
        QCOMPARE(b.manager.Lab_Com_Sta(row)->palette().color(QPalette::Window), QColor(255, 0, 0));
    }
    QStringList headings;
    // The status labels carry no text, so leaving out empty labels keeps just the column headings.
    for (const QLabel* label : b.panel.findChildren<QLabel*>()) {
        if (!label->text().isEmpty())
            headings << label->text();
    }
    QCOMPARE(headings, QStringList({QStringLiteral("串口号设置"), QStringLiteral("波特率"),
                                    QStringLiteral("状态"), QStringLiteral("测试选择")}));
}

void tst_SerialPortManager::tickingShowsAndUntickingHidesTheRow()
{
    Bench b;
    QVERIFY(rowHidden(b.manager, 2));
    b.useRow(2, QStringLiteral("7"), QStringLiteral("38400"));
    QVERIFY(rowShown(b.manager, 2));
    // A tick on one row must not bring up its neighbour.
    QVERIFY(rowHidden(b.manager, 1));

    b.manager.Chk_Com_Sel(2)->click();
    QVERIFY(rowHidden(b.manager, 2));
    // The check box itself has to stay, or the operator could not tick the row again.
    QVERIFY(!b.manager.Chk_Com_Sel(2)->isHidden());

    b.manager.Chk_Com_Sel(2)->click();
    QVERIFY(rowShown(b.manager, 2));
    // Hiding a row does not clear it: the port and rate typed before are still there after the
    // third click.
    QCOMPARE(b.manager.Comb_Com_Num(2)->currentText(), QStringLiteral("7"));
    QCOMPARE(b.manager.Comb_Com_Bps(2)->currentText(), QStringLiteral("38400"));
    // Ticking is only a setting: no port is touched.
    QVERIFY(b.port(2)->openCalls().isEmpty());
    QCOMPARE(b.port(2)->closeCount(), 0);
}

void tst_SerialPortManager::loadSetsRowsFromTheTable()
{
    Bench b;
    std::array<ComPortSetting, SerialPortManager::ROW_COUNT> table{};
    // The first member is text: "1" puts the row in use and "0" does not.
    for (ComPortSetting& s : table)
        s = {QStringLiteral("0"), 1, 9600};
    table[0] = {QStringLiteral("1"), 3, 9600};
    table[1] = {QStringLiteral("0"), 5, 4800};
    table[2] = {QStringLiteral("1"), 20, 115200}; // both outside the lists
    table[7] = {QStringLiteral("1"), 16, 38400};
    // Loading twice must not grow the lists.
    b.manager.LoadRows(table);
    b.manager.LoadRows(table);

    const QStringList ports = {"1", "2",  "3",  "4",  "5",  "6",  "7",  "8",
                               "9", "10", "11", "12", "13", "14", "15", "16"};
    const QStringList rates = {"4800", "9600", "38400"};
    for (int row = 0; row < SerialPortManager::ROW_COUNT; ++row) {
        // Also true for row 2: its 20 and 115200 become the current text without being added to
        // the lists.
        QCOMPARE(items(b.manager.Comb_Com_Num(row)), ports);
        QCOMPARE(items(b.manager.Comb_Com_Bps(row)), rates);
        QVERIFY(!b.manager.Chk_Com_Sel(row)->isHidden());
        QVERIFY(!b.manager.isMarkGreen(row));
    }
    QVERIFY(b.manager.Chk_Com_Sel(0)->isChecked());
    QVERIFY(rowShown(b.manager, 0));
    QCOMPARE(b.manager.Comb_Com_Num(0)->currentText(), QStringLiteral("3"));
    QCOMPARE(b.manager.Comb_Com_Bps(0)->currentText(), QStringLiteral("9600"));

    QVERIFY(!b.manager.Chk_Com_Sel(1)->isChecked());
    QVERIFY(rowHidden(b.manager, 1));
    // A row not in use still takes its port and rate from the table, so they are there when it is
    // ticked later.
    QCOMPARE(b.manager.Comb_Com_Num(1)->currentText(), QStringLiteral("5"));
    QCOMPARE(b.manager.Comb_Com_Bps(1)->currentText(), QStringLiteral("4800"));

    QVERIFY(rowShown(b.manager, 2));
    QCOMPARE(b.manager.Comb_Com_Num(2)->currentText(), QStringLiteral("20"));
    QCOMPARE(b.manager.Comb_Com_Bps(2)->currentText(), QStringLiteral("115200"));

    QVERIFY(rowShown(b.manager, 7));
    QCOMPARE(b.manager.Comb_Com_Bps(7)->currentText(), QStringLiteral("38400"));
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
    // Both rows get port 1 in the test and the answer is still true, just as for row 7 alone: it
    // tells whether a row is in use, not whether two ports clash.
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

void tst_SerialPortManager::commOpenClassifiesFailures_data()
{
    QTest::addColumn<QString>("portText");
    QTest::addColumn<QString>("rateText");
    QTest::addColumn<OpenError>("bench"); // what the bench's COM3 does when opened
    QTest::addColumn<QString>("before");  // "": nothing; "row1": row 1 holds COM3; "self": open
    // The class that Comm_Open() must return, while info is the text for that class. Classes 0 and
    // 5 leave the row green, the others leave it red.
    QTest::addColumn<int>("errorClass");
    QTest::addColumn<QString>("info");
    QTest::addColumn<bool>("green");

    const OpenError none = OpenError::None;
    QTest::newRow("opens") << "3"
                           << "9600" << none << "" << 0 << "" << true;
    QTest::newRow("blanks and a half") << " 2.5"
                                       << "9600" << none << "" << 0 << "" << true;
    QTest::newRow("no such port") << "3"
                                  << "9600" << OpenError::InvalidPort << "" << 1 << INVALID_PORT
                                  << false;
    // The fake COM3 would open here, but text that starts with letters has no number to open, so
    // the row ends as an invalid port.
    QTest::newRow("text without number") << "COM3"
                                         << "9600" << none << "" << 1 << INVALID_PORT << false;
    QTest::newRow("held by another program")
        << "3"
        << "9600" << OpenError::AlreadyOpen << "" << 2 << IN_USE << false;
    // The script for COM3 says None: what makes row 0 fail is that row 1 opened the port first.
    // The class is the same as for a port held by another program.
    QTest::newRow("held by another row") << "3"
                                         << "9600" << none << "row1" << 2 << IN_USE << false;
    QTest::newRow("device not open") << "3"
                                     << "9600" << OpenError::DeviceNotOpen << "" << 3
                                     << QStringLiteral("设备没有打开    ！") << false;
    QTest::newRow("other failure")
        << "3"
        << "9600" << OpenError::Other << "" << 4 << QStringLiteral("打开时其它错误！") << false;
    // 32767 is the largest signed 16-bit number, so 32768 is the first one beyond it. It gives
    // class 4, not the invalid port of class 1.
    QTest::newRow("number outside 16 bits")
        << "32768"
        << "9600" << none << "" << 4 << QStringLiteral("打开时其它错误！") << false;
    // An empty rate, letters and 0 all end in class 4, although the port itself would have opened.
    QTest::newRow("empty rate") << "3"
                                << "" << none << "" << 4 << QStringLiteral("打开时其它错误！")
                                << false;
    QTest::newRow("letters as rate")
        << "3"
        << "abc" << none << "" << 4 << QStringLiteral("打开时其它错误！") << false;
    QTest::newRow("zero rate") << "3"
                               << "0" << none << "" << 4 << QStringLiteral("打开时其它错误！")
                               << false;
    // Comm_Open() on a row that is already open does not open it again; it answers 5 and the row
    // stays green.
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
    // Set after the preparing opens above, which have to succeed whatever this row scripts for
    // COM3.
    b.factory.setOpenResult(3, bench);

    QCOMPARE(int(b.manager.Comm_Open(0)), errorClass);
    QCOMPARE(SerialPortManager::Comm_Err_Info(qint16(errorClass)), info);
    QCOMPARE(b.manager.isMarkGreen(0), green);
    QCOMPARE(b.manager.Lab_Com_Sta(0)->palette().color(QPalette::Window),
             green ? QColor(0, 255, 0) : QColor(255, 0, 0));
    QCOMPARE(b.port(0)->isOpen(), green);
    // The open port of class 5 is left alone.
    QCOMPARE(b.port(0)->closeCount(), 0);
    // The rate is joined to no parity, eight data bits and one stop bit: 9600 gives "9600,n,8,1".
    if (errorClass == 0)
        QCOMPARE(b.port(0)->openCalls().last().settings, rateText + QStringLiteral(",n,8,1"));
    // The failed attempt of row 0 must not take COM3 away from row 1.
    if (before == QLatin1String("row1"))
        QVERIFY(b.port(1)->isOpen());
}

void tst_SerialPortManager::errInfoIsEmptyForOtherNumbers()
{
    // 0 is success, 6 is one past the last class with a text, and the other two lie at or beyond
    // the ends of any sensible range; none of them may give a stray message.
    for (qint16 c : {qint16(0), qint16(6), qint16(-1), qint16(32767)})
        QCOMPARE(SerialPortManager::Comm_Err_Info(c), QString());
}

void tst_SerialPortManager::timerOpensTickedRedRowsAndLogs()
{
    Bench b;
    QCOMPARE(b.manager.Tmr_Com_Round().interval(), 5000);
    // Building the manager does not start the rounds; that takes StartComRound().
    QVERIFY(!b.manager.Tmr_Com_Round().isActive());
    b.manager.StartComRound();
    QVERIFY(b.manager.Tmr_Com_Round().isActive());
    // It has to repeat, because a red row is tried again in every round.
    QVERIFY(!b.manager.Tmr_Com_Round().isSingleShot());
    b.manager.StopComRound();
    QVERIFY(!b.manager.Tmr_Com_Round().isActive());

    b.useRow(0, QStringLiteral("1"));
    b.useRow(2, QStringLiteral("5"));
    b.useRow(4, QStringLiteral("4"));
    b.manager.Chk_Com_Sel(4)->click(); // set up, then no longer in use
    // COM5 belongs to row 2, so that row stays red until the end of the test.
    b.factory.setOpenResult(5, OpenError::InvalidPort);
    const QString row2 = QStringLiteral("◆报警器3串口号【COM5】") + INVALID_PORT;

    // The timer was stopped above, so the rounds made by hand here are the only ones and the log
    // lines can be counted exactly.
    b.manager.Tmr_Com_Round_Timer();
    QCOMPARE(b.logLines(), QStringList({QStringLiteral("◆报警器1串口号【COM1】") + OPENED, row2}));
    QVERIFY(b.manager.isMarkGreen(0));
    QVERIFY(!b.manager.isMarkGreen(2));

    // Two more rounds add two lines, both from row 2. Row 0 is green by now and logs nothing more.
    b.manager.Tmr_Com_Round_Timer();
    b.manager.Tmr_Com_Round_Timer();
    QCOMPARE(b.logLines(),
             QStringList({QStringLiteral("◆报警器1串口号【COM1】") + OPENED, row2, row2, row2}));
    // A green row is left alone; a row not in use is never opened.
    QCOMPARE(b.port(0)->openCalls().size(), 1);
    QVERIFY(b.port(0)->isOpen());
    QVERIFY(b.port(4)->openCalls().isEmpty());
    // One attempt in each of the three rounds.
    QCOMPARE(b.port(2)->openCalls().size(), 3);
}

void tst_SerialPortManager::timerLogsPortAsNumber_data()
{
    QTest::addColumn<QString>("portText");
    QTest::addColumn<QString>("line");
    // The line shows the number that was read and not the typed text, so "03" and " 3" both appear
    // as COM3.
    QTest::newRow("leading zero") << "03" << QStringLiteral("◆报警器1串口号【COM3】打开成功！");
    QTest::newRow("blank before") << " 3" << QStringLiteral("◆报警器1串口号【COM3】打开成功！");
    // Without a number at the front the text reads as 0, which is why "COM3" is logged as COM0.
    QTest::newRow("no number") << "COM3" << QStringLiteral("◆报警器1串口号【COM0】") + INVALID_PORT;
    // Too large to open, yet logged in full. A value wrapped to 16 bits would show as another
    // number, 99999 - 65536 = 34463.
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
    // A round takes the rows in order, so row 0 gets COM3 and row 1 then finds it in use.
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

void tst_SerialPortManager::dataSendWritesWholeDigitPairs_data()
{
    QTest::addColumn<QString>("text");
    // An empty value means that no write may happen at all, not that an empty one is made.
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("blanks around") << " 0110001A0001000FD8 " << ALL_OFF;
    QTest::newRow("lower case") << "0110001a0001000fd8" << ALL_OFF;
    // Seventeen digits leave one without a partner. The whole text is refused; the eight full
    // pairs before it are not sent either.
    QTest::newRow("odd digits") << "0110001A0001000FD" << QByteArray();
    QTest::newRow("not hex") << "0110001G0001000FD8" << QByteArray();
    // Blanks are dropped only at the ends; one between the digits refuses the text.
    QTest::newRow("blank inside") << "01 10" << QByteArray();
    QTest::newRow("empty") << "" << QByteArray();
}

void tst_SerialPortManager::dataSendWritesWholeDigitPairs()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, written);
    Bench b;
    // The rows on both sides of row 1 are open too, so bytes sent to a wrong neighbour would be
    // noticed.
    for (int row = 0; row < 3; ++row) {
        b.useRow(row, QString::number(row + 1));
        QCOMPARE(b.manager.Comm_Open(row), SerialPortManager::CLASS_OPEN);
    }
    b.txtSend.setText(text);
    b.manager.Comm_Data_Send(1);
    QCOMPARE(b.port(1)->writes(), written.isEmpty() ? QList<QByteArray>() : QList{written});
    QVERIFY(b.port(0)->writes().isEmpty());
    QVERIFY(b.port(2)->writes().isEmpty());
    // Sending leaves the field as typed, outer blanks included, so the same text can be sent
    // again.
    QCOMPARE(b.txtSend.text(), text);
}

void tst_SerialPortManager::dataSendToClosedPortWritesNothing()
{
    Bench b;
    b.useRow(0, QStringLiteral("1"));
    b.useRow(1, QStringLiteral("2"));
    // Row 0 is open so that a send which fell back to some open port would be caught.
    QCOMPARE(b.manager.Comm_Open(0), SerialPortManager::CLASS_OPEN);
    // The digits are valid, so only the state of the row can prevent the write. toHex() gives
    // lower case, which sending accepts.
    b.txtSend.setText(QString::fromLatin1(ALL_OFF.toHex()));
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

    b.port(0)->receive(QByteArray::fromHex("010AFF"));
    // Each byte becomes two upper-case digits with its leading zero kept, and later arrivals are
    // added without a separator.
    QCOMPARE(b.revData.text(), QStringLiteral("010AFF"));
    b.port(0)->receive(QByteArray::fromHex("1020"));
    QCOMPARE(b.revData.text(), QStringLiteral("010AFF1020"));

    // A lone byte waits for the next arrival, on whichever port.
    b.port(3)->receive(QByteArray::fromHex("7E"));
    QCOMPARE(b.revData.text(), QStringLiteral("010AFF1020"));
    // The lone byte stays unread in the port's own buffer, so the next arrival reads both together
    // as 7E00.
    QCOMPARE(b.port(3)->bytesAvailable(), 1);
    b.port(3)->receive(QByteArray::fromHex("00"));
    QCOMPARE(b.revData.text(), QStringLiteral("010AFF10207E00"));
    QCOMPARE(b.port(3)->bytesAvailable(), 0);
}

void tst_SerialPortManager::revDataKeepsLastDigits()
{
    Bench b;
    b.useRow(0, QStringLiteral("1"));
    b.manager.Comm_Open(0);
    // LIMIT / 2 - 1 bytes make LIMIT - 2 digits, all ones. The two bytes that follow bring it to
    // LIMIT + 2, so the oldest pair must go, which leaves LIMIT - 4 ones and ABCD.
    QByteArray first(SerialPortManager::REV_DATA_LIMIT / 2 - 1, '\x11');
    b.port(0)->receive(first);
    b.port(0)->receive(QByteArray::fromHex("ABCD"));
    const int limit = SerialPortManager::REV_DATA_LIMIT;
    QCOMPARE(b.revData.text(), QString(limit - 4, QLatin1Char('1')) + QStringLiteral("ABCD"));

    // The oldest digits go, in whole pairs.
    b.port(0)->receive(QByteArray::fromHex("EF12"));
    // Four new digits push out four ones: LIMIT - 8 ones and eight other digits make LIMIT again.
    QCOMPARE(b.revData.text(), QString(limit - 8, QLatin1Char('1')) + QStringLiteral("ABCDEF12"));
    b.port(0)->receive(QByteArray::fromHex("3456"));
    QCOMPARE(b.revData.text().size(), limit);
    QVERIFY(b.revData.text().endsWith(QStringLiteral("11ABCDEF123456")));
}

void tst_SerialPortManager::lostDeviceIsClosedAndReopenedByTimer()
{
    Bench b;
    b.useRow(0, QStringLiteral("1"));
    b.useRow(1, QStringLiteral("2"));
    b.manager.Tmr_Com_Round_Timer();
    QVERIFY(b.manager.isMarkGreen(0));
    QVERIFY(b.manager.isMarkGreen(1));

    // Scripted before the loss, so an attempt to reopen COM1 fails for as long as the device is
    // away.
    b.factory.setOpenResult(1, OpenError::InvalidPort); // unplugged
    b.port(0)->loseDevice();
    QVERIFY(!b.port(0)->isOpen());
    // The row turns red at the loss itself, without waiting for a round; that is what makes the
    // next round try it again.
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
    // Row 1 was green through the later rounds, so its one opening is from the first.
    QCOMPARE(b.port(1)->openCalls().size(), 1);
}

void tst_SerialPortManager::linkAndTestModeHelpers()
{
    Bench b;
    QSignalSpy test(&b.manager, &SerialPortManager::testRequested);
    // A spy that failed to connect would stay empty, and the counts below would say nothing about
    // the signal.
    QVERIFY(test.isValid());
    for (int row = 0; row < 3; ++row) {
        b.useRow(row, QString::number(row + 1));
        b.manager.Comm_Open(row);
    }

    b.manager.CloseRowPort(1);
    // Closing one row leaves the ports and marks of its neighbours alone.
    QVERIFY(!b.port(1)->isOpen());
    QVERIFY(!b.manager.isMarkGreen(1));
    QVERIFY(b.port(0)->isOpen() && b.port(2)->isOpen());
    QVERIFY(b.manager.isMarkGreen(0) && b.manager.isMarkGreen(2));

    // Row 1 is closed already and the rows from 3 on were never opened, so this also covers
    // closing what is not open.
    b.manager.CloseAllPorts();
    for (int row = 0; row < SerialPortManager::ROW_COUNT; ++row) {
        QVERIFY(!b.port(row)->isOpen());
        QVERIFY(!b.manager.isMarkGreen(row));
    }

    // Applies to all rows, in use or not, and to each control that the operator can work.
    b.manager.SetRowsEnabled(false);
    for (int row = 0; row < SerialPortManager::ROW_COUNT; ++row) {
        QVERIFY(!b.manager.Chk_Com_Sel(row)->isEnabled());
        QVERIFY(!b.manager.Comb_Com_Num(row)->isEnabled());
        QVERIFY(!b.manager.Comb_Com_Bps(row)->isEnabled());
        QVERIFY(!b.manager.Opt_Com_Sel(row)->isEnabled());
    }
    b.manager.SetRowsEnabled(true);
    QVERIFY(b.manager.Opt_Com_Sel(2)->isEnabled());

    // Only a click that ticks the test box asks for test mode.
    b.manager.Opt_Com_Sel(2)->click();
    QCOMPARE(test.size(), 1);
    // The signal carries the row, counted from 0.
    QCOMPARE(test.at(0).at(0).toInt(), 2);
    b.manager.Opt_Com_Sel(2)->click();
    QCOMPARE(test.size(), 1);
}

QTEST_MAIN(tst_SerialPortManager)
#include "tst_serialportmanager.moc"
