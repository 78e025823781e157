#include "accessibility.h"
#include "activitylog.h"
#include "adapterpanel.h"
#include "alarmpanel.h"
#include "alertwindow.h"
#include "allbytesread.h"
#include "cuttexts.h"
#include "deliveryreport.h"
#include "desktopnotifier.h"
#include "fakeadaptersource.h"
#include "fakebrokerclient.h"
#include "fakeprocessexit.h"
#include "faketraybackend.h"
#include "freeloopbackport.h"
#include "nameframe.h"
#include "scriptedmessageboxes.h"
#include "server/mqtthub.h"
#include "servershortcuts.h"
#include "serverwindow.h"
#include "terminalgrid.h"
#include "trayicon.h"
#include "unnamedcontrols.h"
#include "widgets/xpcontainer.h"

#include <QAccessible>
#include <QComboBox>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTreeWidget>
#include <memory>
#include <vector>

using Box = ScriptedMessageBoxes::Box;
using Icon = MessageBoxes::Icon;
using Buttons = MessageBoxes::Buttons;
using Answer = MessageBoxes::Answer;

namespace {
// The clients connect over loopback, not to this address. It is the text that the address field
// and the log lines on starting and stopping the listener must show.
const QString ADAPTER_IP = QStringLiteral("192.168.1.10");

// The first field is the name that ends the start-up log line (◆网卡选择eth0), the second the address
// shown, the third the mask that the font size test expects in its field.
const AdapterRecord ADAPTER{QStringLiteral("eth0"), ADAPTER_IP, QStringLiteral("255.255.255.0"),
                            QStringLiteral("192.168.1.1")};

quint16 FreePort()
{
    return FreeLoopbackPort();
}

// The desktop's notification service, noting each note as "summary|body".
class FakeNotifier : public DesktopNotifier
{
public:
    bool available() const override { return m_available; }
    void notify(const QString& summary, const QString& body, bool urgent) override
    {
        notes << summary + QLatin1Char('|') + body;
        allUrgent = allUrgent && urgent;
    }
    bool m_available = true;
    QStringList notes;
    bool allUrgent = true;
};

// A window after start-up, with scripted boxes and a fake exit.
struct Server
{
    ScriptedMessageBoxes boxes;
    FakeProcessExit exit;
    FakeAdapterSource adapters;
    FakeTrayBackend trayBackend;
    FakeNotifier notifier;
    ServerWindow window{adapters, &trayBackend, nullptr, &notifier};

    Server()
    {
        adapters.setRecords({ADAPTER});
        window.formLoad(false);
        window.show();
    }

    // The log ends its lines with CR LF, so a plain split would leave an empty piece at the end.
    // Skipping empty parts turns "a\r\nb\r\n" into {a, b}, and last() is then the newest line.
    QStringList logLines()
    {
        return window.log().text().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
    // A cell that has no item yet reads as an empty string, the same as a cell whose text was
    // cleared.
    QString cell(int row, int column) { return window.Grid_Mach()->cellText(row, column); }
    // Gives the five columns as one value, so a whole row can be compared with an expected list or
    // saved and compared again later.
    QStringList row(int r)
    {
        QStringList cells;
        for (int c = 0; c < TerminalGrid::COLUMN_COUNT; ++c)
            cells << cell(r, c);
        return cells;
    }
    // Trimmed so that blanks around the address in its field do not count as a difference.
    QString shownIp() { return window.adapters().Txt_NIC_IP()->text().trimmed(); }
    // Exactly one tray icon, with the picture of the state.
    bool trayShows(TrayState state)
    {
        const QSize size(16, 16);
        // QIcon has no comparison of its own, so both icons are drawn at one size and compared
        // pixel by pixel. The count is tested first: with no icon shown, the picture is not looked
        // at.
        return trayBackend.iconsShown() == 1 &&
               trayBackend.currentIcon().pixmap(size).toImage() ==
                   TrayIcon::stateIcon(Program::Server, state).pixmap(size).toImage();
    }

    bool listen()
    {
        const quint16 port = FreePort();
        window.Txt_NIC_Port()->setText(QString::number(port));
        window.Cmd_NIC_Listen()->click();
        return window.connections().isListening() && window.connections().listeningPort() == port;
    }
    quint16 port() { return window.connections().listeningPort(); }

    // Clicks the middle of the row's address cell with press and release events, so the click
    // passes through TerminalGrid's own mouse handling and its Click signal. The events are
    // delivered directly, which is why callers can check the panel on the next line. Row 0 is
    // allowed and hits the header.
    void clickRow(int row)
    {
        TerminalGrid* grid = window.Grid_Mach();
        const QRect cellRect = grid->visualItemRect(grid->item(row, TerminalGrid::ADDRESS));
        // The target is the viewport, not the grid: the cells are drawn there, and visualItemRect
        // gives its rectangle in viewport coordinates.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellRect.center());
    }
};

// Milliseconds the loop runs for an event that must not come where nothing later can show it
// would have: after a socket's last event, or where any later frame would change what is checked.
constexpr int NOTHING_LATER_WAIT = 50;

// A terminal stand-in on loopback.
std::unique_ptr<QTcpSocket> ConnectClient(quint16 port)
{
    auto client = std::make_unique<QTcpSocket>();
    client->connectToHost(QHostAddress::LocalHost, port);
    return client;
}

// A terminal stand-in accepted into the given row. Empty when it did not get there.
std::unique_ptr<QTcpSocket> ConnectIntoRow(Server& s, int row)
{
    auto client = ConnectClient(s.port());
    if (!QTest::qWaitFor([&] {
            return s.cell(row, TerminalGrid::ADDRESS) == QStringLiteral("127.0.0.1") &&
                   client->state() == QAbstractSocket::ConnectedState;
        }))
        return {};
    return client;
}

// A terminal stand-in accepted into the given row that announced count units, 0 to 9, once
// the grid shows them. Empty when it did not get there.
std::unique_ptr<QTcpSocket> AnnouncedIntoRow(Server& s, int row, int count)
{
    auto client = ConnectIntoRow(s, row);
    if (!client)
        return {};
    client->write(QByteArray::fromHex("FA01010" + QByteArray::number(count)));
    if (!QTest::qWaitFor(
            [&] { return s.cell(row, TerminalGrid::ALARM_COUNT) == QString::number(count); }))
        return {};
    return client;
}

// A terminal that announced 2 units, picked in the alarm panel, then gone from row 1.
// Empty when a step did not happen.
std::unique_ptr<QTcpSocket> PickDisconnectedTerminal(Server& s)
{
    auto terminal = ConnectClient(s.port());
    if (!QTest::qWaitFor([&] { return terminal->state() == QAbstractSocket::ConnectedState; }))
        return {};
    terminal->write(QByteArray::fromHex("FA010102"));
    if (!QTest::qWaitFor(
            [&] { return s.cell(1, TerminalGrid::ALARM_COUNT) == QStringLiteral("2"); }))
        return {};
    s.clickRow(1);
    if (s.window.alarms().Fram_SG1()->isHidden())
        return {};
    terminal->disconnectFromHost();
    if (!QTest::qWaitFor([&] { return s.cell(1, TerminalGrid::ADDRESS).isEmpty(); }))
        return {};
    return terminal;
}
// A terminal in row 1 that announced eight units, picked in the alarm panel.
// Empty when a step did not happen.
std::unique_ptr<QTcpSocket> PickTerminalOfEight(Server& s)
{
    if (!s.listen())
        return {};
    auto terminal = AnnouncedIntoRow(s, 1, 8);
    if (!terminal)
        return {};
    s.clickRow(1);
    if (s.window.alarms().Fram_SG1()->isHidden())
        return {};
    return terminal;
}

// What a screen reader gets for a cell of the grid.
QString CellName(TerminalGrid* grid, int row, int column)
{
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(grid);
    if (!table || !table->tableInterface())
        return QStringLiteral("<no table>");
    QAccessibleInterface* cell = table->tableInterface()->cellAt(row, column);
    return cell ? cell->text(QAccessible::Name) : QStringLiteral("<no cell>");
}
} // namespace

class tst_ServerWindow : public QObject
{
    Q_OBJECT
private slots:
    void startsIdleWithGridAndHiddenPanel();
    void startsWithoutAdapterButCannotListen();
    void controlsStandInsideTheirPanels();
    void secondCopyIsRefusedAndEnds();
    void listeningStartsWithLineAndGreenTray();
    void listeningFails_data();
    void listeningFails();
    void terminalsTakeTheLowestFreeSlot();
    void eleventhTerminalIsClosedAndTableUnchanged();
    void announcementFillsAlarmCount_data();
    void announcementFillsAlarmCount();
    void gridClickShowsTheEnginesPick();
    void clickBesideTheCellsPicksTheSelectedRow();
    void commandPressSendsFrameToPickedTerminal();
    void commandPressAfterDisconnectDoesNothing();
    void commandPressReachesTerminalThatTookThePickedSlot();
    void stopKeepsRowsAndClosesTerminals();
    void commandStateShowsInPanelAndLog_data();
    void commandStateShowsInPanelAndLog();
    void commandStateFollowsPickedUnitAndRow();
    void closeRequest_data();
    void closeRequest();
    void controlsTellAScreenReaderTheirNames_data();
    void controlsTellAScreenReaderTheirNames();
    void everyShownControlHasAName();
    void gridCellsTellTheirColumnAndText();
    void gridHeadersTellTheirCaptions();
    void textsShowWholeAtDesktopFontSizes_data();
    void textsShowWholeAtDesktopFontSizes();
    void tabLeavesTheGridAndArrowsMoveInside_data();
    void tabLeavesTheGridAndArrowsMoveInside();
    void keyOnTheHighlightedRowPicksIt_data();
    void keyOnTheHighlightedRowPicksIt();
    void unitToggledByAnAssistiveTechnologyIsAddressed_data();
    void unitToggledByAnAssistiveTechnologyIsAddressed();
    void unitHealthShowsByColourAndName_data();
    void unitHealthShowsByColourAndName();
    void healthMarksFollowThePickedTerminal();
    void allUnitsOptionSendsToEveryUnitAndSumsUp();
    void pressReachesMqtt_data();
    void pressReachesMqtt();
    void tlsRowNamesItsCertificate();
    void namesShowInTheUnitOptionsAndThePickedRow();
    void unitLostReachesTheOperatorEveryWay_data();
    void unitLostReachesTheOperatorEveryWay();
    void alertStaysUntilAcknowledged_data();
    void alertStaysUntilAcknowledged();
    void alertsAndAcknowledgementsAreSaidToAScreenReader();
    void everyAlertAcknowledgedAtOnce_data();
    void everyAlertAcknowledgedAtOnce();
    void gridMarksEveryTerminalWithAFault();
    void alertWindowOpensFromTrayMenuAndShortcut();
    void returnPressesAFocusedButton_data();
    void returnPressesAFocusedButton();
    void highlightFollowsTheKeyboardCursor();
    void healthMarksDifferBeyondColour();
    void brokerLostIsAnAlertUntilItIsBack();
    void alertWindowFollowsTheDesktopFontSize_data();
    void alertWindowFollowsTheDesktopFontSize();
};

void tst_ServerWindow::startsIdleWithGridAndHiddenPanel()
{
    Server s;
    QCOMPARE(s.window.windowTitle(), QStringLiteral("QuillonV1.0"));
    QCOMPARE(s.window.Cmd_NIC_Listen()->text(), QStringLiteral("开始侦听"));
    QCOMPARE(s.window.Txt_NIC_Port()->text(), QStringLiteral("50000"));
    QVERIFY(!s.window.connections().isListening());
    // One header row and ten slots: Grid_Mach_Format(10) sets 10 + 1 rows.
    QCOMPARE(s.window.Grid_Mach()->rowCount(), 11);
    QCOMPARE(s.window.Grid_Mach()->columnCount(), 5);
    QCOMPARE(s.row(0), (QStringList{QStringLiteral("序号"), QStringLiteral("联接时间"),
                                    QStringLiteral("终端IP"), QStringLiteral("端口"),
                                    QStringLiteral("报警器个数")}));
    // Only the row number is filled in; an empty initializer is an empty string and matches a
    // cleared cell.
    for (int r = 1; r <= 10; ++r)
        QCOMPARE(s.row(r), (QStringList{QString::number(r), {}, {}, {}, {}}));
    // Exact pixel widths. The 33 of the first column holds only because the grid lowers the
    // header's least section size, which could otherwise widen the column with a larger font.
    const QList<int> widths{33, 120, 80, 40, 80};
    for (int c = 0; c < 5; ++c)
        QCOMPARE(s.window.Grid_Mach()->columnWidth(c), widths[c]);
    // The ten sockets exist from the start-up on, before anything listens, so code may ask for the
    // socket of a free slot and gets one that is unconnected.
    for (int i = 1; i <= 10; ++i) {
        QVERIFY(s.window.connections().Winsock_Svr(i));
        QCOMPARE(s.window.connections().Winsock_Svr(i)->state(), QAbstractSocket::UnconnectedState);
    }
    QVERIFY(s.window.alarms().Fram_SG1()->isHidden());
    // The two hidden fields carry the panel's state as text. This one is the picked slot, with 0
    // for none; the other is the addressed unit, which starts at 1 and becomes 0 when all units
    // are addressed.
    QCOMPARE(s.window.alarms().Txt_Sock_Num()->text(), QStringLiteral("0"));
    QCOMPARE(s.window.alarms().Cmd_Sg_Num()->text(), QStringLiteral("1"));
    QVERIFY(s.window.alarms().Txt_Sock_Num()->isHidden());
    QVERIFY(s.window.alarms().Cmd_Sg_Num()->isHidden());
    // Button b belongs to entry b of the command table, so the index of a button is also the index
    // of its command.
    for (int b = 0; b < 6; ++b)
        QCOMPARE(s.window.alarms().Com_Sg_Send(b)->text(), AlarmCommands()[size_t(b)].caption);
    QVERIFY(s.trayShows(TrayState::Idle));
    QCOMPARE(s.trayBackend.currentTip(), ApplicationTitle(Program::Server));
    QCOMPARE(s.shownIp(), ADAPTER_IP);
    // Compares the whole log: choosing the adapter is the one thing the start-up reports.
    QCOMPARE(s.logLines(), QStringList{QStringLiteral("◆网卡选择eth0")});
    QVERIFY(s.window.Cmd_NIC_Listen()->isEnabled());
    QVERIFY(s.boxes.boxes().isEmpty());
    QVERIFY(!s.window.windowIcon().isNull());
}

void tst_ServerWindow::startsWithoutAdapterButCannotListen()
{
    ScriptedMessageBoxes boxes;
    FakeProcessExit exit;
    FakeAdapterSource adapters;
    FakeTrayBackend trayBackend;
    ServerWindow window(adapters, &trayBackend);
    QVERIFY(window.formLoad(false));
    QCOMPARE(boxes.boxes().size(), 1);
    QCOMPARE(boxes.boxes().at(0).text,
             QStringLiteral(" 未找到可用的网卡，请检查网卡口是否正常工作？ "));
    QVERIFY(!window.Cmd_NIC_Listen()->isEnabled());
    // The rest of the start-up still ran.
    QCOMPARE(window.Grid_Mach()->rowCount(), 11);
    QVERIFY(window.connections().Winsock_Svr(10));
    QCOMPARE(trayBackend.iconsShown(), 1);
    QVERIFY(!exit.exited());
}

void tst_ServerWindow::controlsStandInsideTheirPanels()
{
    Server s;
    // The panels and the controls placed in them: in the window or in a panel.
    QList<QWidget*> placed;
    for (QWidget* widget : s.window.findChildren<QWidget*>()) {
        QWidget* parent = widget->parentWidget();
        if (parent == &s.window || qobject_cast<XPContainer*>(parent))
            placed << widget;
    }
    QVERIFY(placed.size() > 30);
    // The hidden fields hold state only; Fram_SG1 is hidden until a terminal is picked. The
    // line on the last command is a label that names no field: it stands clear of everything.
    QLabel* stateLine = s.window.alarms().labSgState();
    QVERIFY(placed.contains(stateLine));
    const auto takesPlace = [&](const QWidget* widget) {
        return (!qobject_cast<const QLabel*>(widget) || widget == stateLine) &&
               (!widget->isHidden() || widget == s.window.alarms().Fram_SG1());
    };
    for (QWidget* widget : std::as_const(placed)) {
        const QWidget* parent = widget->parentWidget();
        QVERIFY2(parent->rect().contains(widget->geometry()),
                 qPrintable(widget->objectName() + QStringLiteral(" leaves its panel")));
        if (!takesPlace(widget))
            continue;
        // Labels may touch the field they name; controls never cover each other.
        for (QWidget* other : std::as_const(placed)) {
            if (other == widget || other->parentWidget() != parent || !takesPlace(other))
                continue;
            QVERIFY2(!widget->geometry().intersects(other->geometry()),
                     qPrintable(widget->objectName() + QStringLiteral(" covers ") +
                                other->objectName()));
        }
    }
    // The named controls the end-to-end tests click are all there, in their panels.
    for (const QString& name : {QStringLiteral("Txt_NIC_Port"), QStringLiteral("Cmd_NIC_Listen"),
                                QStringLiteral("Grid_Mach"), QStringLiteral("Cmd_Exit"),
                                QStringLiteral("Fram_SG1"), QStringLiteral("Fram_SG2"),
                                QStringLiteral("Opt_Sg_Num_8"), QStringLiteral("Com_Sg_Send_5"),
                                QStringLiteral("Txt_System_Info"), QStringLiteral("Lab_Sg_State")})
        QVERIFY2(s.window.findChild<QWidget*>(name), qPrintable(name));
    // In Fram_SG1, below the buttons, in the panel's font; its longest text fits in one line.
    XPContainer* frame = s.window.alarms().Fram_SG1();
    QCOMPARE(stateLine->parentWidget(), frame);
    QVERIFY(!stateLine->isHidden());
    QCOMPARE(stateLine->font(), frame->font());
    QVERIFY(stateLine->geometry().top() >= s.window.alarms().Com_Sg_Send(5)->geometry().bottom());
    // One pixel of the frame's border is left free on every side.
    QVERIFY(frame->rect().adjusted(1, 1, -1, -1).contains(stateLine->geometry()));
    const QFontMetrics metrics(stateLine->font());
    QVERIFY2(metrics.height() <= stateLine->height(),
             qPrintable(QString::number(metrics.height())));
    const QString longest = QStringLiteral("报警器8：未发送（串口未打开）");
    QVERIFY(metrics.horizontalAdvance(longest) <= stateLine->contentsRect().width());
    QCOMPARE(stateLine->text(), QString());
}

void tst_ServerWindow::secondCopyIsRefusedAndEnds()
{
    ScriptedMessageBoxes boxes;
    FakeProcessExit exit;
    FakeAdapterSource adapters;
    adapters.setRecords({ADAPTER});
    FakeTrayBackend trayBackend;
    ServerWindow window(adapters, &trayBackend);
    QVERIFY(!window.formLoad(true));
    QCOMPARE(boxes.boxes().size(), 1);
    const Box box = boxes.boxes().at(0);
    QCOMPARE(box.text, QStringLiteral("服务器端软件已运行！"));
    QCOMPARE(box.title, QStringLiteral("出错提示"));
    QCOMPARE(box.icon, Icon::Stop);
    QCOMPARE(box.buttons, Buttons::Ok);
    QVERIFY(exit.exited());
    // Nothing else of the start-up ran.
    QCOMPARE(trayBackend.iconsShown(), 0);
    QVERIFY(window.log().text().isEmpty());
    QCOMPARE(window.Grid_Mach()->rowCount(), 0);
    QVERIFY(!window.connections().Winsock_Svr(1));
}

void tst_ServerWindow::listeningStartsWithLineAndGreenTray()
{
    Server s;
    QVERIFY(s.listen());
    const QString line = QStringLiteral("◆设备[") + ADAPTER_IP + QStringLiteral("：") +
                         QString::number(s.port()) + QStringLiteral("]开始侦听");
    QCOMPARE(s.logLines().last(), line);
    QCOMPARE(s.window.Cmd_NIC_Listen()->text(), QStringLiteral("停止侦听"));
    QVERIFY(!s.window.Txt_NIC_Port()->isEnabled());
    QVERIFY(!s.window.adapters().Cmd_NIC_Fresh()->isEnabled());
    QVERIFY(!s.window.adapters().Combo_NIC_Select()->isEnabled());
    QVERIFY(s.trayShows(TrayState::Running));
    QCOMPARE(s.trayBackend.currentTip(), TrayIcon::versionTip(Program::Server));
    QVERIFY(s.boxes.boxes().isEmpty());

    auto client = ConnectClient(s.port());
    QTRY_COMPARE(client->state(), QAbstractSocket::ConnectedState);
}

void tst_ServerWindow::listeningFails_data()
{
    // Which port texts fail is the engine's table; the window shows one failure.
    QTest::addColumn<QString>("portText"); // empty: a port another program holds
    QTest::newRow("port in use") << QString();
}

void tst_ServerWindow::listeningFails()
{
    QFETCH(QString, portText);
    Server s;
    // Declared for the whole test, so the port stays taken until the end.
    QTcpServer holder;
    if (portText.isEmpty()) {
        // Port 0 lets the system choose, and the number it chose then goes into the window's
        // field. The holder listens on all IPv4 addresses.
        QVERIFY(holder.listen(QHostAddress::AnyIPv4, 0));
        portText = QString::number(holder.serverPort());
    }
    s.window.Txt_NIC_Port()->setText(portText);
    s.window.Cmd_NIC_Listen()->click();

    QCOMPARE(s.boxes.boxes().size(), 1);
    const Box box = s.boxes.boxes().at(0);
    QCOMPARE(box.text, QStringLiteral("    网络端口号打开失败！   "));
    QCOMPARE(box.title, QStringLiteral("错误提示"));
    QCOMPARE(box.icon, Icon::Stop);
    QCOMPARE(box.buttons, Buttons::Ok);
    QCOMPARE(s.logLines().last(), QStringLiteral("◆设备的网络端口号打开失败"));
    // A failed start must not leave a start line in the log as well as the failure line.
    QVERIFY(!s.window.log().text().contains(QStringLiteral("开始侦听")));
    QCOMPARE(s.window.Cmd_NIC_Listen()->text(), QStringLiteral("开始侦听"));
    QVERIFY(s.window.Txt_NIC_Port()->isEnabled());
    QVERIFY(s.window.adapters().Cmd_NIC_Fresh()->isEnabled());
    QVERIFY(s.window.adapters().Combo_NIC_Select()->isEnabled());
    QVERIFY(!s.window.connections().isListening());
    QVERIFY(s.trayShows(TrayState::Idle));
    QCOMPARE(s.trayBackend.currentTip(), TrayIcon::versionTip(Program::Server));

    // The server stays usable: a good port listens next time.
    QVERIFY(s.listen());
}

void tst_ServerWindow::terminalsTakeTheLowestFreeSlot()
{
    Server s;
    QVERIFY(s.listen());
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    for (int slot = 1; slot <= 3; ++slot) {
        clients.push_back(ConnectClient(s.port()));
        QTRY_COMPARE(s.cell(slot, TerminalGrid::ADDRESS), QStringLiteral("127.0.0.1"));
        QTRY_COMPARE(clients.back()->state(), QAbstractSocket::ConnectedState);
        QCOMPARE(s.cell(slot, TerminalGrid::PORT), QString::number(clients.back()->localPort()));
        QVERIFY(!s.cell(slot, TerminalGrid::CONNECTED_AT).isEmpty());
        QCOMPARE(s.window.Grid_Mach()->currentRow(), slot);
        QCOMPARE(s.logLines().last(), QStringLiteral("◆终端设备[127.0.0.1]请求联接......"));
    }
    const QStringList row1 = s.row(1);
    const QStringList row3 = s.row(3);

    clients[1]->disconnectFromHost();
    QTRY_COMPARE(s.row(2), (QStringList{QStringLiteral("2"), {}, {}, {}, {}}));
    QCOMPARE(s.logLines().last(), QStringLiteral("◆终端设备[127.0.0.1]成功关闭。"));
    QCOMPARE(s.row(1), row1);
    QCOMPARE(s.row(3), row3);

    auto next = ConnectClient(s.port());
    QTRY_COMPARE(s.cell(2, TerminalGrid::ADDRESS), QStringLiteral("127.0.0.1"));
    QTRY_COMPARE(next->state(), QAbstractSocket::ConnectedState);
    QCOMPARE(s.cell(2, TerminalGrid::PORT), QString::number(next->localPort()));
    QCOMPARE(s.cell(4, TerminalGrid::ADDRESS), QString());
}

void tst_ServerWindow::eleventhTerminalIsClosedAndTableUnchanged()
{
    Server s;
    QVERIFY(s.listen());
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    // Ten terminals that announced: a silent one would make room for the newcomer.
    for (int slot = 1; slot <= 10; ++slot) {
        clients.push_back(AnnouncedIntoRow(s, slot, 1));
        QVERIFY(clients.back());
    }
    QStringList before;
    for (int r = 0; r <= 10; ++r)
        before << s.row(r);
    const QString logBefore = s.window.log().text();

    auto eleventh = ConnectClient(s.port());
    QSignalSpy closed(eleventh.get(), &QTcpSocket::disconnected);
    QVERIFY(closed.isValid());
    QTRY_COMPARE(closed.count(), 1);

    QStringList after;
    for (int r = 0; r <= 10; ++r)
        after << s.row(r);
    QCOMPARE(after, before);
    QCOMPARE(s.window.log().text(), logBefore);
    for (const auto& client : clients)
        QCOMPARE(client->state(), QAbstractSocket::ConnectedState);
}

void tst_ServerWindow::announcementFillsAlarmCount_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces"); // sent one after the other, 300 ms apart
    QTest::addColumn<QString>("count");            // empty: nothing changes
    // Lets the rows be written as the hex text that also appears in the log.
    const auto hex = [](const char* text) { return QByteArray::fromHex(text); };
    QTest::newRow("announcement of 3") << QList<QByteArray>{hex("FA010103")} << QStringLiteral("3");
    QTest::newRow("announcement of 0") << QList<QByteArray>{hex("FA010100")} << QStringLiteral("0");
    // TCP keeps no message borders, so a frame may arrive in parts. This row and the next split
    // one frame into two and into four reads, and the count must come out the same.
    QTest::newRow("cut after FA01")
        << QList<QByteArray>{hex("FA01"), hex("0103")} << QStringLiteral("3");
    QTest::newRow("byte by byte") << QList<QByteArray>{hex("FA"), hex("01"), hex("01"), hex("06")}
                                  << QStringLiteral("6");
    // 00 and 11 start no frame and have to be skipped until FA01 is found, here with the rest of
    // the frame arriving in the next read.
    QTest::newRow("garbage before")
        << QList<QByteArray>{hex("0011FA01"), hex("0105")} << QStringLiteral("5");
    // The fifth byte is beyond the frame and must not alter the count of 3.
    QTest::newRow("followed by a byte")
        << QList<QByteArray>{hex("FA01010300")} << QStringLiteral("3");
    // FA0102 is not an announcement. It has to be passed over so that the FA010104 behind it is
    // still recognised.
    QTest::newRow("unknown kind, then announcement")
        << QList<QByteArray>{hex("FA0102"), hex("FA010104")} << QStringLiteral("4");
    // The third byte is 02 where an announcement has 01, so the 03 behind it must not be taken for
    // a count. The next row stops one byte short of a count.
    QTest::newRow("not an announcement") << QList<QByteArray>{hex("FA010203")} << QString();
    QTest::newRow("only the start") << QList<QByteArray>{hex("FA0101")} << QString();
}

void tst_ServerWindow::announcementFillsAlarmCount()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(QString, count);
    Server s;
    QVERIFY(s.listen());
    auto first = ConnectIntoRow(s, 1);
    QVERIFY(first);
    auto second = ConnectIntoRow(s, 2);
    QVERIFY(second);
    const QString logBefore = s.window.log().text();
    const QStringList row2 = s.row(2);

    for (qsizetype i = 0; i < pieces.size(); ++i) {
        // Each piece an arrival of its own: read before the next is sent.
        second->write(pieces[i]);
        QVERIFY(second->waitForBytesWritten(5000));
        QTRY_VERIFY(AllBytesRead(*s.window.connections().Winsock_Svr(2)));
        // The slot keeps the text of its last receive event.
        QTRY_COMPARE(s.window.connections().Rcv_Str(2),
                     QString::fromLatin1(pieces[i].toHex().toUpper()));
    }
    if (count.isEmpty()) {
        // All the pieces did is done as they are read; the loop runs a while for anything later.
        QTest::qWait(NOTHING_LATER_WAIT);
        QCOMPARE(s.row(2), row2);
        QCOMPARE(s.window.log().text(), logBefore);
    } else {
        QTRY_COMPARE(s.cell(2, TerminalGrid::ALARM_COUNT), count);
        // The line shows the announcement's own eight digits, once.
        const QString line =
            QStringLiteral("→收到【FA01010") + count + QStringLiteral("】报警器个数信息");
        QCOMPARE(s.logLines().last(), line);
        QCOMPARE(s.window.log().text(), logBefore + line + QStringLiteral("\r\n"));
    }
    QCOMPARE(s.cell(1, TerminalGrid::ALARM_COUNT), QString());
}

void tst_ServerWindow::gridClickShowsTheEnginesPick()
{
    // The rules are the engine's; the panel mirrors a pick, a refused count and a refused row.
    Server s;
    QVERIFY(s.listen());
    auto first = AnnouncedIntoRow(s, 1, 9);
    QVERIFY(first);
    auto second = AnnouncedIntoRow(s, 2, 0);
    QVERIFY(second);
    AlarmPanel& panel = s.window.alarms();

    s.clickRow(1);
    QVERIFY(!panel.Fram_SG1()->isHidden());
    QCOMPARE(panel.Txt_Zd_IP()->text(), s.cell(1, TerminalGrid::ADDRESS));
    QCOMPARE(panel.Txt_Zd_Num()->text(), QStringLiteral("9"));
    QCOMPARE(panel.Txt_Sock_Num()->text(), QStringLiteral("1"));
    for (int unit = 1; unit <= 8; ++unit)
        QVERIFY(!panel.Opt_Sg_Num(unit)->isHidden());
    QTest::mouseClick(panel.Opt_Sg_Num(5), Qt::LeftButton);
    QCOMPARE(panel.Cmd_Sg_Num()->text(), QStringLiteral("5"));
    QCOMPARE(s.window.engine().pickedUnit(), 5);

    s.clickRow(2);
    QVERIFY(panel.Fram_SG1()->isHidden());
    QCOMPARE(panel.Txt_Zd_Num()->text(), QStringLiteral("0"));
    QCOMPARE(panel.Txt_Sock_Num()->text(), QStringLiteral("1"));
    s.clickRow(1);
    QVERIFY(!panel.Fram_SG1()->isHidden());
    QVERIFY(panel.Opt_Sg_Num(1)->isChecked());
    QCOMPARE(panel.Cmd_Sg_Num()->text(), QStringLiteral("1"));
    s.clickRow(0);
    QVERIFY(panel.Fram_SG1()->isHidden());
}

void tst_ServerWindow::commandPressSendsFrameToPickedTerminal()
{
    Server s;
    QVERIFY(s.listen());
    auto first = AnnouncedIntoRow(s, 1, 3);
    QVERIFY(first);
    auto second = AnnouncedIntoRow(s, 2, 3);
    QVERIFY(second);

    s.clickRow(2);
    AlarmPanel& panel = s.window.alarms();
    QVERIFY(!panel.Fram_SG1()->isHidden());
    QTest::mouseClick(panel.Opt_Sg_Num(2), Qt::LeftButton);
    QCOMPARE(panel.Com_Sg_Send(5)->text(), QStringLiteral("全关闭"));
    QTest::mouseClick(panel.Com_Sg_Send(5), Qt::LeftButton);

    const QByteArray expected = QByteArray::fromHex("FA01020110001A0001000FD8");
    QTRY_COMPARE(second->bytesAvailable(), qint64(expected.size()));
    QCOMPARE(second->readAll(), expected);
    QCOMPARE(s.logLines().last(), QStringLiteral("←发送【FA01020110001A0001000FD8】指令"));
    // The first terminal's first bytes are those of a command of its own to unit 1, sent after.
    s.clickRow(1);
    QTest::mouseClick(panel.Opt_Sg_Num(1), Qt::LeftButton);
    QTest::mouseClick(panel.Com_Sg_Send(5), Qt::LeftButton);
    const QByteArray own = QByteArray::fromHex("FA01010110001A0001000FD8");
    QTRY_COMPARE(first->bytesAvailable(), qint64(own.size()));
    QCOMPARE(first->readAll(), own);
    QCOMPARE(second->bytesAvailable(), qint64(0));
}

void tst_ServerWindow::clickBesideTheCellsPicksTheSelectedRow()
{
    Server s;
    QVERIFY(s.listen());
    auto terminal = ConnectClient(s.port());
    QTRY_COMPARE(terminal->state(), QAbstractSocket::ConnectedState);
    terminal->write(QByteArray::fromHex("FA010103"));
    QTRY_COMPARE(s.cell(1, TerminalGrid::ALARM_COUNT), QStringLiteral("3"));
    // The accepted terminal's row is the selected one; the click lands right of the columns.
    TerminalGrid* grid = s.window.Grid_Mach();
    QCOMPARE(grid->currentRow(), 1);
    const QPoint beside(grid->viewport()->width() - 3, grid->viewport()->height() / 2);
    QVERIFY(!grid->indexAt(beside).isValid());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, beside);
    AlarmPanel& panel = s.window.alarms();
    QVERIFY(!panel.Fram_SG1()->isHidden());
    QCOMPARE(panel.Txt_Sock_Num()->text(), QStringLiteral("1"));
    QCOMPARE(panel.Txt_Zd_Num()->text(), QStringLiteral("3"));
}

void tst_ServerWindow::commandPressAfterDisconnectDoesNothing()
{
    Server s;
    QVERIFY(s.listen());
    auto terminal = PickDisconnectedTerminal(s);
    QVERIFY(terminal);
    AlarmPanel& panel = s.window.alarms();
    // The panel is not told: it still shows the terminal.
    QVERIFY(!panel.Fram_SG1()->isHidden());
    QCOMPARE(panel.Txt_Zd_IP()->text(), QStringLiteral("127.0.0.1"));
    const QString logBefore = s.window.log().text();
    QTest::mouseClick(panel.Com_Sg_Send(0), Qt::LeftButton);
    QCOMPARE(s.window.log().text(), logBefore);
    QCOMPARE(s.window.connections().Winsock_Svr(1)->bytesToWrite(), qint64(0));
}

void tst_ServerWindow::commandPressReachesTerminalThatTookThePickedSlot()
{
    Server s;
    QVERIFY(s.listen());
    auto first = PickDisconnectedTerminal(s);
    QVERIFY(first);
    AlarmPanel& panel = s.window.alarms();
    auto second = ConnectClient(s.port());
    QTRY_COMPARE(s.cell(1, TerminalGrid::ADDRESS), QStringLiteral("127.0.0.1"));
    QTRY_COMPARE(second->state(), QAbstractSocket::ConnectedState);

    // The panel, still open for the first terminal, sends to the one that holds the slot now.
    QVERIFY(!panel.Fram_SG1()->isHidden());
    QCOMPARE(panel.Txt_Sock_Num()->text(), QStringLiteral("1"));
    QTest::mouseClick(panel.Com_Sg_Send(5), Qt::LeftButton);
    QTRY_COMPARE(second->bytesAvailable(), qint64(12));
    QCOMPARE(second->readAll(), QByteArray::fromHex("FA01010110001A0001000FD8"));
    QCOMPARE(s.logLines().last(), QStringLiteral("←发送【FA01010110001A0001000FD8】指令"));
    QCOMPARE(panel.Txt_Zd_Num()->text(), QStringLiteral("2"));
}

void tst_ServerWindow::stopKeepsRowsAndClosesTerminals()
{
    Server s;
    QVERIFY(s.listen());
    auto first = ConnectIntoRow(s, 1);
    QVERIFY(first);
    auto second = ConnectIntoRow(s, 2);
    QVERIFY(second);
    first->write(QByteArray::fromHex("FA010104"));
    QTRY_COMPARE(s.cell(1, TerminalGrid::ALARM_COUNT), QStringLiteral("4"));
    const QStringList row1 = s.row(1);
    const QStringList row2 = s.row(2);
    const QString port = QString::number(s.port());
    QSignalSpy firstClosed(first.get(), &QTcpSocket::disconnected);
    QSignalSpy secondClosed(second.get(), &QTcpSocket::disconnected);
    QVERIFY(firstClosed.isValid() && secondClosed.isValid());

    s.window.Cmd_NIC_Listen()->click();

    QCOMPARE(s.logLines().last(), QStringLiteral("◆设备的[") + ADAPTER_IP + QStringLiteral("：") +
                                      port + QStringLiteral("]端口已经成功关闭"));
    QCOMPARE(s.window.Cmd_NIC_Listen()->text(), QStringLiteral("开始侦听"));
    QVERIFY(s.window.Txt_NIC_Port()->isEnabled());
    QVERIFY(s.window.adapters().Cmd_NIC_Fresh()->isEnabled());
    QVERIFY(s.window.adapters().Combo_NIC_Select()->isEnabled());
    QVERIFY(s.trayShows(TrayState::Idle));
    QVERIFY(!s.window.connections().isListening());
    QTRY_COMPARE(firstClosed.count(), 1);
    QTRY_COMPARE(secondClosed.count(), 1);
    // The own close raises no close event: rows stay, nothing more is logged.
    QTest::qWait(NOTHING_LATER_WAIT);
    QCOMPARE(s.row(1), row1);
    QCOMPARE(s.row(2), row2);
    QVERIFY(!s.window.log().text().contains(QStringLiteral("成功关闭。")));

    // Listening again: a new terminal takes slot 1 and shows the old count until it announces.
    s.window.Txt_NIC_Port()->setText(port);
    s.window.Cmd_NIC_Listen()->click();
    QVERIFY(s.window.connections().isListening());
    auto third = ConnectClient(s.port());
    QTRY_COMPARE(third->state(), QAbstractSocket::ConnectedState);
    QTRY_COMPARE(s.cell(1, TerminalGrid::PORT), QString::number(third->localPort()));
    QCOMPARE(s.cell(1, TerminalGrid::ALARM_COUNT), QStringLiteral("4"));
    QCOMPARE(s.row(2), row2);
}

void tst_ServerWindow::commandStateShowsInPanelAndLog_data()
{
    QTest::addColumn<QByteArray>("report"); // empty: a terminal of the old kind, silent
    QTest::addColumn<QString>("panelLine"); // a pattern: the time is the report's
    QTest::addColumn<QString>("logLine");   // empty: no line after the command's
    // Each outcome is the engine's table; the panel and the pane show one.
    QTest::newRow("confirmed") << QByteArray::fromHex("FA01030200")
                               << QStringLiteral("^报警器2：已执行（\\d\\d:\\d\\d:\\d\\d）$")
                               << QStringLiteral("→收到【FA01030200】报警器2执行成功");
}

void tst_ServerWindow::commandStateShowsInPanelAndLog()
{
    QFETCH(QByteArray, report);
    QFETCH(QString, panelLine);
    QFETCH(QString, logLine);
    constexpr int WAIT_MS = 300;
    Server s;
    s.window.engine().deliveries().setConfirmWait(WAIT_MS);
    QVERIFY(s.listen());
    auto terminal = AnnouncedIntoRow(s, 1, 3);
    QVERIFY(terminal);
    s.clickRow(1);
    AlarmPanel& panel = s.window.alarms();
    QLabel* state = panel.labSgState();
    QTest::mouseClick(panel.Opt_Sg_Num(2), Qt::LeftButton);
    QCOMPARE(state->text(), QString());
    QList<QRect> places;
    for (QWidget* widget : s.window.findChildren<QWidget*>())
        places << widget->geometry();

    QTest::mouseClick(panel.Com_Sg_Send(5), Qt::LeftButton);
    const QString sent = QStringLiteral("←发送【FA01020110001A0001000FD8】指令");
    QCOMPARE(s.logLines().last(), sent);
    QCOMPARE(state->text(), QStringLiteral("报警器2：等待应答……"));
    QTRY_COMPARE(terminal->bytesAvailable(), qint64(12));
    const QString logBefore = s.window.log().text();
    if (!report.isEmpty())
        terminal->write(report);
    const QRegularExpression pattern(panelLine);
    QTRY_VERIFY2(pattern.match(state->text()).hasMatch(), qPrintable(state->text()));
    if (logLine.isEmpty()) {
        QCOMPARE(s.window.log().text(), logBefore);
    } else {
        QTRY_COMPARE(s.window.log().text(), logBefore + logLine + QStringLiteral("\r\n"));
    }
    // The count stays, the panel still shows the terminal, and nothing moved.
    QCOMPARE(s.cell(1, TerminalGrid::ALARM_COUNT), QStringLiteral("3"));
    QCOMPARE(panel.Txt_Zd_Num()->text(), QStringLiteral("3"));
    QVERIFY(!panel.Fram_SG1()->isHidden());
    QList<QRect> placesAfter;
    for (QWidget* widget : s.window.findChildren<QWidget*>())
        placesAfter << widget->geometry();
    QCOMPARE(placesAfter, places);
}

void tst_ServerWindow::commandStateFollowsPickedUnitAndRow()
{
    Server s;
    QVERIFY(s.listen());
    auto first = AnnouncedIntoRow(s, 1, 3);
    QVERIFY(first);
    auto second = ConnectClient(s.port());
    QTRY_COMPARE(s.cell(2, TerminalGrid::ADDRESS), QStringLiteral("127.0.0.1"));
    second->write(QByteArray::fromHex("FA010103"));
    QTRY_COMPARE(s.cell(2, TerminalGrid::ALARM_COUNT), QStringLiteral("3"));
    AlarmPanel& panel = s.window.alarms();
    QLabel* state = panel.labSgState();

    s.clickRow(1);
    QTest::mouseClick(panel.Opt_Sg_Num(2), Qt::LeftButton);
    // Two presses, and the unit acknowledges only the first: the line never says executed.
    QTest::mouseClick(panel.Com_Sg_Send(0), Qt::LeftButton);
    QTest::mouseClick(panel.Com_Sg_Send(5), Qt::LeftButton);
    first->write(QByteArray::fromHex("FA01050000FA01030200"));
    // The slot has read it once its text is there: the report was handled in that read.
    QTRY_COMPARE(s.window.connections().Rcv_Str(1), QStringLiteral("FA01050000FA01030200"));
    QCOMPARE(state->text(), QStringLiteral("报警器2：等待应答……"));
    QCOMPARE(s.logLines().last(), QStringLiteral("→收到【FA01030200】报警器2执行成功"));
    first->write(QByteArray::fromHex("FA01050001FA01030201"));
    const QString noAnswer = QStringLiteral("报警器2：无应答");
    QTRY_COMPARE(state->text(), noAnswer);
    QCOMPARE(s.logLines().last(), QStringLiteral("→收到【FA01030201】报警器2无应答"));

    QTest::mouseClick(panel.Opt_Sg_Num(3), Qt::LeftButton);
    QCOMPARE(state->text(), QString());
    QTest::mouseClick(panel.Opt_Sg_Num(2), Qt::LeftButton);
    QCOMPARE(state->text(), noAnswer);
    // Another row: nothing sent there; back again, the click starts at unit 1.
    s.clickRow(2);
    QCOMPARE(panel.Txt_Sock_Num()->text(), QStringLiteral("2"));
    QCOMPARE(state->text(), QString());
    s.clickRow(1);
    QCOMPARE(panel.Cmd_Sg_Num()->text(), QStringLiteral("1"));
    QCOMPARE(state->text(), QString());
    QTest::mouseClick(panel.Opt_Sg_Num(2), Qt::LeftButton);
    QCOMPARE(state->text(), noAnswer);
    // A report from the terminal in row 2 is not one for row 1.
    second->write(QByteArray::fromHex("FA01030200"));
    QTRY_COMPARE(s.window.connections().Rcv_Str(2), QStringLiteral("FA01030200"));
    QCOMPARE(state->text(), noAnswer);
    // The terminal gone, the line has nothing left to show.
    first->disconnectFromHost();
    QTRY_COMPARE(state->text(), QString());
    QVERIFY(!panel.Fram_SG1()->isHidden());
}

void tst_ServerWindow::closeRequest_data()
{
    QTest::addColumn<bool>("exitButton");
    // The answer travels as an int, which the data table can hold without the enum being made
    // known to Qt's type system; closeRequest turns it back.
    QTest::addColumn<int>("answer");
    QTest::newRow("close box, No") << false << int(Answer::No);
    QTest::newRow("exit button, No") << true << int(Answer::No);
    QTest::newRow("close box, Yes") << false << int(Answer::Yes);
    QTest::newRow("exit button, Yes") << true << int(Answer::Yes);
}

void tst_ServerWindow::closeRequest()
{
    QFETCH(bool, exitButton);
    QFETCH(int, answer);
    const bool yes = Answer(answer) == Answer::Yes;
    Server s;
    QVERIFY(s.listen());
    auto terminal = ConnectClient(s.port());
    QTRY_COMPARE(s.cell(1, TerminalGrid::ADDRESS), QStringLiteral("127.0.0.1"));
    QTRY_COMPARE(terminal->state(), QAbstractSocket::ConnectedState);
    QSignalSpy closed(terminal.get(), &QTcpSocket::disconnected);
    QVERIFY(closed.isValid());
    const QString logBefore = s.window.log().text();

    s.boxes.queue(Answer(answer));
    if (exitButton)
        QTest::mouseClick(s.window.Cmd_Exit(), Qt::LeftButton);
    else
        s.window.close();

    QCOMPARE(s.boxes.boxes().size(), 1);
    const Box box = s.boxes.boxes().at(0);
    QCOMPARE(box.text, QStringLiteral("    是否关闭本系统？   "));
    QCOMPARE(box.title, QStringLiteral("系统提示"));
    QCOMPARE(box.icon, Icon::Question);
    QCOMPARE(box.buttons, Buttons::YesNo);
    QCOMPARE(s.window.isVisible(), !yes);
    QCOMPARE(s.window.connections().isListening(), !yes);
    QCOMPARE(s.trayBackend.iconsShown(), yes ? 0 : 1);
    if (yes) {
        QTRY_COMPARE(closed.count(), 1);
        for (int i = 1; i <= 10; ++i)
            QCOMPARE(s.window.connections().Winsock_Svr(i)->state(),
                     QAbstractSocket::UnconnectedState);
    } else {
        // No close follows the answer, and the log must stay as it is: nothing can be sent to
        // show it, so the loop runs a while.
        QTest::qWait(NOTHING_LATER_WAIT);
        QCOMPARE(closed.count(), 0);
        QCOMPARE(s.window.connections().Winsock_Svr(1)->state(), QAbstractSocket::ConnectedState);
        QCOMPARE(s.window.Cmd_NIC_Listen()->text(), QStringLiteral("停止侦听"));
    }
    QCOMPARE(s.window.log().text(), logBefore);
    QVERIFY(!s.exit.exited());
}

void tst_ServerWindow::controlsTellAScreenReaderTheirNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("spoken");
    // The object name doubles as the label of the row, so a failure names the control. The spoken
    // text is converted from UTF-8 because it holds Chinese characters.
    const auto row = [](const char* name, const char* spoken) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromUtf8(spoken);
    };
    row("frm_main", "QuillonV1.0");
    row("Frm_Work_1", "设备连接情况");
    row("Grid_Mach", "设备连接情况");
    row("XPContainer3", "操作提示");
    row("Txt_System_Info", "操作提示");
    row("XPContainer1", "服务器运行参数设定");
    row("Combo_NIC_Select", "网卡信息：eth0");
    row("Txt_NIC_IP", " IP 地址");
    row("Txt_NIC_IPSUB", "子网掩码");
    row("Txt_NIC_Wingate", "  网 关 ");
    row("Cmd_NIC_Fresh", "网卡刷新");
    row("Txt_NIC_Port", "侦听端口");
    // The caption for stopping, as the test has the server listening by the time it asks for the
    // name.
    row("Cmd_NIC_Listen", "停止侦听");
    row("XPContainer2", "报警器操作");
    row("Txt_Zd_IP", "终端IP地址");
    row("Txt_Zd_Num", "报警器个数");
    row("Fram_SG2", "报警器编号选择");
    row("Opt_Sg_Num_1", "报警器1");
    row("Opt_Sg_Num_5", "报警器5");
    row("Opt_Sg_Num_8", "报警器8");
    row("Com_Sg_Send_0", "声音1+闪光");
    row("Com_Sg_Send_5", "全关闭");
    row("Cmd_Exit", "关闭系统");
}

void tst_ServerWindow::controlsTellAScreenReaderTheirNames()
{
    QFETCH(QString, name);
    QFETCH(QString, spoken);
    Server s;
    auto terminal = PickTerminalOfEight(s);
    QVERIFY(terminal);
    QWidget* control =
        name == s.window.objectName() ? &s.window : s.window.findChild<QWidget*>(name);
    QVERIFY(control);
    QVERIFY(control->isVisibleTo(&s.window));
    QCOMPARE(AccessibleName(control), spoken);
}

void tst_ServerWindow::everyShownControlHasAName()
{
    Server s;
    QCOMPARE(UnnamedControls(&s.window), QStringList());
    auto terminal = PickTerminalOfEight(s);
    QVERIFY(terminal);
    QCOMPARE(UnnamedControls(&s.window), QStringList());
    // The hidden helper fields may stay unnamed only while hidden.
    QVERIFY(s.window.alarms().Txt_Sock_Num()->isHidden());
    QVERIFY(s.window.alarms().Cmd_Sg_Num()->isHidden());
}

void tst_ServerWindow::gridCellsTellTheirColumnAndText()
{
    Server s;
    TerminalGrid* grid = s.window.Grid_Mach();
    QCOMPARE(CellName(grid, 0, TerminalGrid::ROW_NUMBER), QStringLiteral("序号"));
    QCOMPARE(CellName(grid, 0, TerminalGrid::ALARM_COUNT), QStringLiteral("报警器个数"));
    QCOMPARE(CellName(grid, 3, TerminalGrid::ROW_NUMBER), QStringLiteral("序号：3"));
    QCOMPARE(CellName(grid, 1, TerminalGrid::ADDRESS), QStringLiteral("终端IP：无"));

    auto terminal = PickTerminalOfEight(s);
    QVERIFY(terminal);
    QCOMPARE(CellName(grid, 1, TerminalGrid::ADDRESS), QStringLiteral("终端IP：127.0.0.1"));
    QCOMPARE(CellName(grid, 1, TerminalGrid::PORT),
             QStringLiteral("端口：") + QString::number(terminal->localPort()));
    QCOMPARE(CellName(grid, 1, TerminalGrid::ALARM_COUNT), QStringLiteral("报警器个数：8"));
    QCOMPARE(CellName(grid, 1, TerminalGrid::CONNECTED_AT),
             QStringLiteral("联接时间：") + s.cell(1, TerminalGrid::CONNECTED_AT));
    QCOMPARE(CellName(grid, 2, TerminalGrid::ADDRESS), QStringLiteral("终端IP：无"));

    terminal->disconnectFromHost();
    QTRY_COMPARE(CellName(grid, 1, TerminalGrid::ADDRESS), QStringLiteral("终端IP：无"));
    QCOMPARE(CellName(grid, 1, TerminalGrid::ALARM_COUNT), QStringLiteral("报警器个数：无"));
}

void tst_ServerWindow::gridHeadersTellTheirCaptions()
{
    Server s;
    TerminalGrid* grid = s.window.Grid_Mach();
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(grid);
    QVERIFY(table && table->tableInterface());
    // The hidden headers are the grid's column and row headers for a screen reader.
    for (int column = 0; column < TerminalGrid::COLUMN_COUNT; ++column) {
        const QString caption = s.cell(0, column);
        // Three places have to agree on a caption: the cell in row 0 that is seen, the model's
        // header data and the description given by the accessibility interface.
        QCOMPARE(grid->model()->headerData(column, Qt::Horizontal).toString(), caption);
        // What a screen reader names a column by; asked through header cells instead, the
        // interfaces Qt makes for them outlive the test (LeakSanitizer).
        QCOMPARE(table->tableInterface()->columnDescription(column), caption);
    }
    // The row labels are the same numbers as column 0, "3" for row 3, because Grid_Mach_Format
    // writes both in one loop.
    for (int row = 1; row < grid->rowCount(); ++row)
        QCOMPARE(grid->model()->headerData(row, Qt::Vertical).toString(), s.cell(row, 0));
}

void tst_ServerWindow::textsShowWholeAtDesktopFontSizes_data()
{
    QTest::addColumn<qreal>("points");
    // The format %g drops a zero fraction, so the rows are called "9 pt", "10 pt" and so on.
    for (const qreal points : {9.0, 10.0, 11.0, 12.0, 13.0, 14.0})
        QTest::addRow("%g pt", points) << points;
}

void tst_ServerWindow::textsShowWholeAtDesktopFontSizes()
{
    QFETCH(qreal, points);
    const DesktopFont desktop(points);
    Server s;
    // The alarm panel shown too, and the listener's longest caption.
    auto terminal = PickTerminalOfEight(s);
    QVERIFY(terminal);
    QCOMPARE(s.window.adapters().Txt_NIC_IPSUB()->text(), QStringLiteral("255.255.255.0"));
    QCOMPARE(CutTexts(&s.window), QStringList());
}

void tst_ServerWindow::tabLeavesTheGridAndArrowsMoveInside_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Tab") << int(Qt::Key_Tab) << int(Qt::NoModifier);
    // Qt reports Shift+Tab as a key of its own, Key_Backtab, with the shift modifier still set.
    QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab) << int(Qt::ShiftModifier);
}

void tst_ServerWindow::tabLeavesTheGridAndArrowsMoveInside()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    Server s;
    s.window.activateWindow();
    // Keyboard focus exists only in the active window; without this wait focusWidget() could be
    // null and the checks below would fail for the wrong reason.
    QVERIFY(QTest::qWaitForWindowActive(&s.window));
    TerminalGrid* grid = s.window.Grid_Mach();
    grid->setFocus();
    grid->setCurrentCell(1, TerminalGrid::ADDRESS);
    QTest::keyClick(grid, Qt::Key_Down);
    QCOMPARE(grid->currentRow(), 2);
    QCOMPARE(QApplication::focusWidget(), grid);
    QTest::keyClick(grid, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QVERIFY(QApplication::focusWidget() != grid);
    // A null focus widget would also differ from the grid. The focus must have gone to another
    // control of this window and not simply been lost.
    QVERIFY(QApplication::focusWidget() && s.window.isAncestorOf(QApplication::focusWidget()));
    // Leaving by Tab must not move the highlight, as it would if Tab still stepped from cell to
    // cell.
    QCOMPARE(grid->currentRow(), 2);
}

void tst_ServerWindow::keyOnTheHighlightedRowPicksIt_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Space") << int(Qt::Key_Space);
    QTest::newRow("Return") << int(Qt::Key_Return);
    // Enter is the key on the number pad, which Qt distinguishes from Return.
    QTest::newRow("Enter") << int(Qt::Key_Enter);
}

void tst_ServerWindow::keyOnTheHighlightedRowPicksIt()
{
    QFETCH(int, key);
    Server s;
    QVERIFY(s.listen());
    auto first = ConnectIntoRow(s, 1);
    QVERIFY(first);
    first->write(QByteArray::fromHex("FA010102"));
    auto second = AnnouncedIntoRow(s, 2, 5);
    QVERIFY(second);
    QTRY_COMPARE(s.cell(1, TerminalGrid::ALARM_COUNT), QStringLiteral("2"));
    s.clickRow(1);
    AlarmPanel& panel = s.window.alarms();
    QCOMPARE(panel.Txt_Sock_Num()->text(), QStringLiteral("1"));
    panel.Opt_Sg_Num(2)->click();
    const QString logBefore = s.window.log().text();

    TerminalGrid* grid = s.window.Grid_Mach();
    grid->setFocus();
    grid->setCurrentCell(1, TerminalGrid::ADDRESS);
    // Moving the highlight picks nothing.
    QTest::keyClick(grid, Qt::Key_Down);
    QCOMPARE(grid->currentRow(), 2);
    QCOMPARE(panel.Txt_Sock_Num()->text(), QStringLiteral("1"));
    // The key picks the highlighted row as a click does: its count, unit 1 again.
    QTest::keyClick(grid, Qt::Key(key));
    QCOMPARE(panel.Txt_Sock_Num()->text(), QStringLiteral("2"));
    QCOMPARE(panel.Txt_Zd_Num()->text(), QStringLiteral("5"));
    QCOMPARE(panel.Cmd_Sg_Num()->text(), QStringLiteral("1"));
    QVERIFY(panel.Opt_Sg_Num(1)->isChecked());
    QVERIFY(!panel.Opt_Sg_Num(5)->isHidden());
    QVERIFY(panel.Opt_Sg_Num(6)->isHidden());
    QVERIFY(grid->selectionModel()->isRowSelected(2, QModelIndex()));
    QCOMPARE(s.window.log().text(), logBefore);
    // A free row, by key as by click, hides the panel.
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key(key));
    QVERIFY(panel.Fram_SG1()->isHidden());
}

void tst_ServerWindow::unitToggledByAnAssistiveTechnologyIsAddressed_data()
{
    QTest::addColumn<bool>("byToggle");
    QTest::newRow("toggle action") << true;
    QTest::newRow("Space key") << false;
}

void tst_ServerWindow::unitToggledByAnAssistiveTechnologyIsAddressed()
{
    QFETCH(bool, byToggle);
    Server s;
    auto terminal = PickTerminalOfEight(s);
    QVERIFY(terminal);
    AlarmPanel& panel = s.window.alarms();
    QRadioButton* unit2 = panel.Opt_Sg_Num(2);
    if (byToggle) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(unit2);
        QVERIFY(accessible && accessible->actionInterface());
        QVERIFY(accessible->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::toggleAction()));
        accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    } else {
        unit2->setFocus();
        QTest::keyClick(unit2, Qt::Key_Space);
    }
    QVERIFY(unit2->isChecked());
    QCOMPARE(panel.Cmd_Sg_Num()->text(), QStringLiteral("2"));
    panel.Com_Sg_Send(5)->click();
    const QByteArray expected = QByteArray::fromHex("FA01020110001A0001000FD8");
    QTRY_COMPARE(terminal->bytesAvailable(), qint64(expected.size()));
    QCOMPARE(terminal->readAll(), expected);
}

namespace {
// The colour a health mark shows on the screen, from its middle.
QColor ShownColour(QLabel* mark)
{
    const QImage image = mark->grab().toImage();
    return image.pixelColor(image.rect().center());
}

QList<FakeTrayBackend::Call> TrayMessages(const FakeTrayBackend& tray)
{
    QList<FakeTrayBackend::Call> messages;
    for (const FakeTrayBackend::Call& call : tray.calls())
        if (call.kind == FakeTrayBackend::Call::Message)
            messages << call;
    return messages;
}
} // namespace

void tst_ServerWindow::unitHealthShowsByColourAndName_data()
{
    // Two hex digits that complete the frame, so "01" becomes FA01040301. The alert column is true
    // for every state in the table except the open port.
    QTest::addColumn<QString>("state"); // the frame's state byte, hex
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<bool>("alert");
    QTest::newRow("open") << "00" << QStringLiteral("串口正常") << QColor(0, 255, 0) << false;
    QTest::newRow("lost") << "01" << QStringLiteral("串口断开") << QColor(255, 0, 0) << true;
    QTest::newRow("busy") << "02" << QStringLiteral("串口被占用") << QColor(255, 160, 0) << true;
    QTest::newRow("absent") << "03" << QStringLiteral("无串口设备") << QColor(128, 0, 128) << true;
}

void tst_ServerWindow::unitHealthShowsByColourAndName()
{
    QFETCH(QString, state);
    QFETCH(QString, text);
    QFETCH(QColor, colour);
    QFETCH(bool, alert);
    Server s;
    auto terminal = PickTerminalOfEight(s);
    QVERIFY(terminal);
    AlarmPanel& panel = s.window.alarms();
    const QColor unknown(160, 160, 160);
    for (int unit = 1; unit <= 8; ++unit) {
        QCOMPARE(AccessibleName(panel.labSgHealth(unit)),
                 QStringLiteral("报警器%1串口状态：状态未知").arg(unit));
        QCOMPARE(ShownColour(panel.labSgHealth(unit)), unknown);
    }

    terminal->write(QByteArray::fromHex("FA010403" + state.toLatin1()));
    QTRY_COMPARE(AccessibleName(panel.labSgHealth(3)), QStringLiteral("报警器3串口状态：") + text);
    QCOMPARE(ShownColour(panel.labSgHealth(3)), colour);
    // The option keeps its name and tells the state as its description; the tips say it too.
    QCOMPARE(AccessibleName(panel.Opt_Sg_Num(3)), QStringLiteral("报警器3"));
    QCOMPARE(panel.Opt_Sg_Num(3)->accessibleDescription(), text);
    QCOMPARE(panel.Opt_Sg_Num(3)->toolTip(), QStringLiteral("报警器3：") + text);
    // The others are untouched.
    QCOMPARE(ShownColour(panel.labSgHealth(2)), unknown);
    QCOMPARE(AccessibleName(panel.labSgHealth(4)), QStringLiteral("报警器4串口状态：状态未知"));

    const QString line =
        QStringLiteral("◆终端设备[127.0.0.1]报警器3") + text + QStringLiteral("！");
    const QList<FakeTrayBackend::Call> messages = TrayMessages(s.trayBackend);
    if (alert) {
        QCOMPARE(s.logLines().count(line), 1);
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].tip, QStringLiteral("报警器告警"));
        QCOMPARE(messages[0].text, line.mid(1));
        QVERIFY(messages[0].warning);
    } else {
        QVERIFY(!s.logLines().join(QString()).contains(QStringLiteral("报警器3")));
        QVERIFY(messages.isEmpty());
    }
}

void tst_ServerWindow::healthMarksFollowThePickedTerminal()
{
    Server s;
    auto first = PickTerminalOfEight(s);
    QVERIFY(first);
    auto second = AnnouncedIntoRow(s, 2, 4);
    QVERIFY(second);
    second->write(QByteArray::fromHex("FA01040101"));
    QTRY_COMPARE(TrayMessages(s.trayBackend).size(), 1);
    AlarmPanel& panel = s.window.alarms();
    // Row 1 is picked: the second terminal's unit 1 is not its unit 1.
    QCOMPARE(AccessibleName(panel.labSgHealth(1)), QStringLiteral("报警器1串口状态：状态未知"));
    s.clickRow(2);
    QCOMPARE(AccessibleName(panel.labSgHealth(1)), QStringLiteral("报警器1串口状态：串口断开"));
    QCOMPARE(ShownColour(panel.labSgHealth(1)), QColor(255, 0, 0));
    // A mark stands only under an offered option: four units, four marks.
    for (int unit = 1; unit <= ALARM_UNIT_COUNT; ++unit)
        QCOMPARE(panel.labSgHealth(unit)->isHidden(), unit > 4);

    // The picked terminal drops: its units are unknown again, and the drop is an alert.
    second->disconnectFromHost();
    QTRY_COMPARE(AccessibleName(panel.labSgHealth(1)), QStringLiteral("报警器1串口状态：状态未知"));
    QTRY_COMPARE(TrayMessages(s.trayBackend).size(), 2);
    QCOMPARE(TrayMessages(s.trayBackend).last().text,
             QStringLiteral("终端设备[127.0.0.1]联接中断！"));
    QVERIFY(s.logLines().contains(QStringLiteral("◆终端设备[127.0.0.1]联接中断！")));
}

void tst_ServerWindow::allUnitsOptionSendsToEveryUnitAndSumsUp()
{
    Server s;
    auto terminal = PickTerminalOfEight(s);
    QVERIFY(terminal);
    AlarmPanel& panel = s.window.alarms();
    QRadioButton* all = panel.optSgAll();
    QVERIFY(all->isVisibleTo(&s.window));
    QCOMPARE(all->text(), QStringLiteral("全部"));
    QCOMPARE(AccessibleName(all), QStringLiteral("全部报警器"));
    // After the unit options: the last of them in the focus chain.
    QWidget* next = panel.Opt_Sg_Num(8)->nextInFocusChain();
    while (next && !(next->focusPolicy() & Qt::TabFocus))
        next = next->nextInFocusChain();
    QCOMPARE(next, all);

    QTest::mouseClick(all, Qt::LeftButton);
    QVERIFY(all->isChecked());
    QCOMPARE(panel.Cmd_Sg_Num()->text(), QStringLiteral("0"));
    QTest::mouseClick(panel.Com_Sg_Send(0), Qt::LeftButton);

    QByteArray expected;
    for (int unit = 1; unit <= 8; ++unit)
        expected += QByteArray::fromHex(Make_Command_Str(QString::number(unit), 0).toLatin1());
    QByteArray arrived;
    QTRY_VERIFY((arrived += terminal->readAll()).size() >= expected.size());
    QCOMPARE(arrived, expected);
    QCOMPARE(panel.labSgState()->text(), QStringLiteral("全部报警器：0/8已执行，8等待应答"));
    QCOMPARE(s.logLines().filter(QStringLiteral("←发送【FA010")).size(), 8);

    QByteArray reports;
    for (int unit = 1; unit <= 8; ++unit)
        reports += QByteArray::fromHex(QStringLiteral("FA0103%1%2")
                                           .arg(unit, 2, 10, QLatin1Char('0'))
                                           .arg(unit == 4 ? 1 : 0, 2, 10, QLatin1Char('0'))
                                           .toLatin1());
    terminal->write(reports);
    QTRY_COMPARE(panel.labSgState()->text(), QStringLiteral("全部报警器：7/8已执行，1无应答"));

    // A new click on the row starts again at unit 1, and a press sends to it alone.
    s.clickRow(1);
    QVERIFY(panel.Opt_Sg_Num(1)->isChecked());
    QVERIFY(!all->isChecked());
    QTest::mouseClick(panel.Com_Sg_Send(5), Qt::LeftButton);
    const QByteArray one = QByteArray::fromHex(Make_Command_Str(QStringLiteral("1"), 5).toLatin1());
    arrived.clear();
    QTRY_VERIFY((arrived += terminal->readAll()).size() >= one.size());
    QCOMPARE(arrived, one);
}

void tst_ServerWindow::pressReachesMqtt_data()
{
    QTest::addColumn<int>("option"); // the unit option clicked, 0 for 全部
    QTest::addColumn<int>("button");
    QTest::addColumn<QList<int>>("units");
    QTest::addColumn<QString>("panelLine"); // a pattern
    QTest::newRow("unit 2, 声音1")
        << 2 << 2 << QList<int>{2} << QStringLiteral("^报警器2：已执行（\\d\\d:\\d\\d:\\d\\d）$");
    QTest::newRow("全部, 全关闭") << 0 << 5 << QList<int>{1, 2, 3}
                                  << QStringLiteral("^全部报警器：3/3已执行$");
}

void tst_ServerWindow::pressReachesMqtt()
{
    // A press in the window is a command like any other: MQTT hears of it and of its outcome.
    QFETCH(int, option);
    QFETCH(int, button);
    QFETCH(QList<int>, units);
    QFETCH(QString, panelLine);
    const QString prefix = QStringLiteral("quillon/window");
    Server s;
    QVERIFY(s.listen());
    auto client = std::make_unique<FakeBrokerClient>();
    FakeBrokerClient& broker = *client;
    MqttHub hub(s.window.engine(), std::move(client), {prefix, QStringLiteral("window"), {}});
    hub.start();
    broker.connectSession();
    // A stand-in of an older terminal: MQTT knows it once its name (its address) is settled.
    s.window.engine().connections().setNamesWait(300);
    auto terminal = AnnouncedIntoRow(s, 1, 3);
    QVERIFY(terminal);
    QTRY_VERIFY(s.window.engine().connections().isIdentified(1));
    s.clickRow(1);
    AlarmPanel& panel = s.window.alarms();
    QTest::mouseClick(option == 0 ? panel.optSgAll() : panel.Opt_Sg_Num(option), Qt::LeftButton);
    QTest::mouseClick(panel.Com_Sg_Send(button), Qt::LeftButton);

    QByteArray expected, reports;
    for (const int unit : units) {
        expected += QByteArray::fromHex(Make_Command_Str(QString::number(unit), button).toLatin1());
        reports += DeliveryReport::MakeFrame(unit, DeliveryOutcome::Confirmed);
    }
    QByteArray arrived;
    QTRY_VERIFY((arrived += terminal->readAll()).size() >= expected.size());
    QCOMPARE(arrived, expected);
    terminal->write(reports);
    const QString terminalTopic = prefix + QStringLiteral("/terminal/127.0.0.1/");
    for (const int unit : units) {
        const QString topic = terminalTopic + QString::number(unit);
        QTRY_COMPARE(broker.payloads(topic + QStringLiteral("/result")).size(), 1);
        const QByteArray result = broker.last(topic + QStringLiteral("/result"));
        const QJsonObject outcome = QJsonDocument::fromJson(result).object();
        QCOMPARE(outcome.value(QStringLiteral("origin")).toString(), QStringLiteral("window"));
        QCOMPARE(outcome.value(QStringLiteral("unit")).toInt(), unit);
        QCOMPARE(outcome.value(QStringLiteral("mode")).toString(),
                 AlarmCommands()[size_t(button)].caption);
        QCOMPARE(outcome.value(QStringLiteral("outcome")).toString(), QStringLiteral("confirmed"));
        QCOMPARE(broker.last(topic + QStringLiteral("/state")),
                 button == 5 ? QByteArray("OFF") : QByteArray("ON"));
        QCOMPARE(broker.last(topic + QStringLiteral("/last")), result);
    }
    QVERIFY(broker
                .payloads(terminalTopic +
                          (option == 0 ? QStringLiteral("4") : QStringLiteral("1")) +
                          QStringLiteral("/result"))
                .isEmpty());
    const QRegularExpression pattern(panelLine);
    QTRY_VERIFY2(pattern.match(panel.labSgState()->text()).hasMatch(),
                 qPrintable(panel.labSgState()->text()));
    // The press's lines, as before there was a hub.
    QCOMPARE(s.logLines().filter(QStringLiteral("←发送【")).size(), units.size());
    QVERIFY(s.logLines().filter(QStringLiteral("来自")).isEmpty());
}

void tst_ServerWindow::tlsRowNamesItsCertificate()
{
    Server s;
    TerminalGrid* grid = s.window.Grid_Mach();
    auto terminal = PickTerminalOfEight(s);
    QVERIFY(terminal);
    // What the table reports once a terminal's TLS handshake has been verified.
    emit s.window.engine().connections().slotSecured(1, QStringLiteral("terminal-1"));
    QCOMPARE(s.cell(1, TerminalGrid::ADDRESS), QStringLiteral("127.0.0.1"));
    QCOMPARE(CellName(grid, 1, TerminalGrid::ADDRESS),
             QStringLiteral("终端IP：127.0.0.1，TLS 证书【terminal-1】"));
    QCOMPARE(grid->item(1, TerminalGrid::ADDRESS)->toolTip(),
             QStringLiteral("TLS 证书【terminal-1】"));
    QVERIFY(grid->item(1, TerminalGrid::ADDRESS)->font().bold());

    terminal->disconnectFromHost();
    QTRY_COMPARE(CellName(grid, 1, TerminalGrid::ADDRESS), QStringLiteral("终端IP：无"));
    QVERIFY(grid->item(1, TerminalGrid::ADDRESS)->toolTip().isEmpty());
    QVERIFY(!grid->item(1, TerminalGrid::ADDRESS)->font().bold());
}

namespace {
const QString LOST_2 = QStringLiteral("终端设备[127.0.0.1]报警器2串口断开，未确认");

// The rows of the alert window: its five columns but the time, joined by '|'.
QStringList AlertRows(AlertWindow& w)
{
    QStringList rows;
    for (int row = 0; row < w.list()->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = w.list()->topLevelItem(row);
        QStringList cells;
        for (int column = AlertWindow::TERMINAL; column < AlertWindow::COLUMN_COUNT; ++column)
            cells << item->text(column);
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

} // namespace

void tst_ServerWindow::unitLostReachesTheOperatorEveryWay_data()
{
    QTest::addColumn<bool>("tray");
    QTest::addColumn<bool>("service");
    QTest::addColumn<bool>("balloon");
    QTest::addColumn<bool>("note");
    QTest::newRow("tray: its balloon") << true << true << true << false;
    QTest::newRow("no tray: a desktop notification") << false << true << false << true;
    QTest::newRow("neither: the window alone") << false << false << false << false;
}

void tst_ServerWindow::unitLostReachesTheOperatorEveryWay()
{
    QFETCH(bool, tray);
    QFETCH(bool, service);
    QFETCH(bool, balloon);
    QFETCH(bool, note);
    Server s;
    s.trayBackend.setAvailable(tray);
    s.notifier.m_available = service;
    QVERIFY(s.listen());
    auto terminal = AnnouncedIntoRow(s, 1, 3);
    QVERIFY(terminal);
    AlertWindow& alerts = s.window.alertWindow();
    QVERIFY(!alerts.isVisible());
    int sounds = 0;
    s.window.setAlertSound([&sounds] { ++sounds; });

    terminal->write(QByteArray::fromHex("FA01040201"));
    QTRY_VERIFY(alerts.isVisible());
    QCOMPARE(alerts.windowTitle(), QStringLiteral("告警"));
    QCOMPARE(AlertRows(alerts), QStringList{QStringLiteral("127.0.0.1|报警器2|▲ 串口断开|未确认")});
    QCOMPARE(alerts.statusLine()->text(), QStringLiteral("新告警：") + LOST_2);
    QCOMPARE(s.window.windowTitle(), QStringLiteral("QuillonV1.0 [未确认告警1条]"));
    QCOMPARE(TrayMessages(s.trayBackend).size(), balloon ? 1 : 0);
    QCOMPARE(s.notifier.notes,
             note ? QStringList{QStringLiteral("告警|") + LOST_2} : QStringList{});
    QVERIFY(s.notifier.allUrgent);
    QCOMPARE(sounds, 1);

    // The same state again is no news; another unit's is.
    terminal->write(QByteArray::fromHex("FA01040201FA01040302"));
    QTRY_COMPARE(AlertRows(alerts).size(), 2);
    QCOMPARE(AlertRows(alerts).last(), QStringLiteral("127.0.0.1|报警器3|▲ 串口被占用|未确认"));
    QCOMPARE(s.notifier.notes.size(), note ? 2 : 0);
    QCOMPARE(sounds, 2);
    QCOMPARE(s.window.windowTitle(), QStringLiteral("QuillonV1.0 [未确认告警2条]"));
}

void tst_ServerWindow::alertStaysUntilAcknowledged_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("onButton"); // the key goes to the focused 确认 button
    QTest::newRow("Alt+A") << int(Qt::Key_A) << int(Qt::AltModifier) << false;
    QTest::newRow("Ctrl+Return") << int(Qt::Key_Return) << int(Qt::ControlModifier) << false;
    QTest::newRow("Space on the button") << int(Qt::Key_Space) << 0 << true;
    QTest::newRow("Return on the button") << int(Qt::Key_Return) << 0 << true;
    QTest::newRow("keypad Enter on the button")
        << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true;
    QTest::newRow("mouse on the button") << 0 << 0 << true; // key 0: a click
}

void tst_ServerWindow::alertStaysUntilAcknowledged()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, onButton);
    Server s;
    QVERIFY(s.listen());
    auto terminal = AnnouncedIntoRow(s, 1, 3);
    QVERIFY(terminal);
    AlertWindow& alerts = s.window.alertWindow();
    terminal->write(QByteArray::fromHex("FA01040201"));
    QTRY_VERIFY(alerts.isVisible());
    // Back before anyone looked: it stays, shown as cleared, still to be acknowledged.
    terminal->write(QByteArray::fromHex("FA01040200"));
    QTRY_COMPARE(AlertRows(alerts),
                 QStringList{QStringLiteral("127.0.0.1|报警器2|○ 已恢复：串口断开|未确认")});
    QVERIFY(s.window.Grid_Mach()->alertMarked(1));
    QCOMPARE(s.window.windowTitle(), QStringLiteral("QuillonV1.0 [未确认告警1条]"));

    alerts.open();
    QVERIFY(QTest::qWaitForWindowActive(&alerts));
    QWidget* target = &alerts;
    if (onButton) {
        alerts.acknowledgeButton()->setFocus();
        target = alerts.acknowledgeButton();
    }
    if (key == 0)
        QTest::mouseClick(target, Qt::LeftButton);
    else
        QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // Cleared and acknowledged, it leaves: the list, the mark and the caption say so.
    QTRY_VERIFY(AlertRows(alerts).isEmpty());
    QVERIFY(!s.window.Grid_Mach()->alertMarked(1));
    QCOMPARE(s.window.windowTitle(), QStringLiteral("QuillonV1.0"));
    QCOMPARE(alerts.statusLine()->text(),
             QStringLiteral("已确认：终端设备[127.0.0.1]报警器2串口断开，已恢复，已确认"));
}

void tst_ServerWindow::alertsAndAcknowledgementsAreSaidToAScreenReader()
{
    // What a screen reader reads of the news line; the events themselves reach AT-SPI in the
    // desktop test (offscreen, Qt hands no accessibility event on).
    Server s;
    QVERIFY(s.listen());
    auto terminal = AnnouncedIntoRow(s, 1, 3);
    QVERIFY(terminal);
    QLabel* news = s.window.alertWindow().statusLine();
    terminal->write(QByteArray::fromHex("FA01040201FA01040303"));
    QTRY_COMPARE(s.window.alertList().unacknowledgedCount(), 2);
    QAccessibleInterface* line = QAccessible::queryAccessibleInterface(news);
    QVERIFY(line);
    QCOMPARE(line->role(), QAccessible::AlertMessage);
    QCOMPARE(line->text(QAccessible::Name),
             QStringLiteral("新告警：终端设备[127.0.0.1]报警器3无串口设备，未确认"));
    s.window.alertWindow().acknowledgeAllButton()->click();
    QCOMPARE(line->text(QAccessible::Name), QStringLiteral("已确认全部告警（2条）"));
    // Still active, acknowledged: they stay, no longer bold.
    QCOMPARE(AlertRows(s.window.alertWindow()),
             (QStringList{QStringLiteral("127.0.0.1|报警器2|▲ 串口断开|已确认"),
                          QStringLiteral("127.0.0.1|报警器3|▲ 无串口设备|已确认")}));
    QVERIFY(!s.window.alertWindow().list()->topLevelItem(0)->font(0).bold());
    // The list's cells say their column's value as they show it.
    QAccessibleInterface* list =
        QAccessible::queryAccessibleInterface(s.window.alertWindow().list());
    QVERIFY(list && list->tableInterface());
    QCOMPARE(list->tableInterface()->cellAt(1, AlertWindow::STATE)->text(QAccessible::Name),
             QStringLiteral("▲ 无串口设备"));
}

void tst_ServerWindow::everyAlertAcknowledgedAtOnce_data()
{
    QTest::addColumn<QKeySequence>("keys"); // empty: a click on 全部确认
    QTest::newRow("Alt+L") << QKeySequence(Qt::ALT | Qt::Key_L);
    QTest::newRow("Ctrl+Shift+Return") << ServerShortcuts::ACKNOWLEDGE_ALL;
    QTest::newRow("mouse") << QKeySequence();
}

void tst_ServerWindow::everyAlertAcknowledgedAtOnce()
{
    QFETCH(QKeySequence, keys);
    Server s;
    QVERIFY(s.listen());
    auto terminal = AnnouncedIntoRow(s, 1, 3);
    QVERIFY(terminal);
    terminal->write(QByteArray::fromHex("FA01040201FA01040303"));
    QTRY_COMPARE(s.window.alertList().unacknowledgedCount(), 2);
    AlertWindow& alerts = s.window.alertWindow();
    alerts.open();
    QVERIFY(QTest::qWaitForWindowActive(&alerts));
    if (keys.isEmpty())
        QTest::mouseClick(alerts.acknowledgeAllButton(), Qt::LeftButton);
    else
        QTest::keyClick(&alerts, Qt::Key(keys[0].key()), keys[0].keyboardModifiers());
    // A button's own key presses it as a click would, a moment later.
    QTRY_COMPARE(s.window.alertList().unacknowledgedCount(), 0);
    QCOMPARE(alerts.statusLine()->text(), QStringLiteral("已确认全部告警（2条）"));
    QVERIFY(!alerts.acknowledgeAllButton()->isEnabled());
    QCOMPARE(s.window.windowTitle(), QStringLiteral("QuillonV1.0"));
}

void tst_ServerWindow::gridMarksEveryTerminalWithAFault()
{
    Server s;
    QVERIFY(s.listen());
    auto first = AnnouncedIntoRow(s, 1, 3);
    QVERIFY(first);
    // Another terminal at another loopback address, as alerts tell terminals apart by it.
    auto second = std::make_unique<QTcpSocket>();
    QVERIFY(second->bind(QHostAddress(QStringLiteral("127.0.0.2"))));
    second->connectToHost(QHostAddress::LocalHost, s.port());
    QTRY_COMPARE(s.cell(2, TerminalGrid::ADDRESS), QStringLiteral("127.0.0.2"));
    second->write(QByteArray::fromHex("FA010102"));
    QTRY_COMPARE(s.cell(2, TerminalGrid::ALARM_COUNT), QStringLiteral("2"));
    s.clickRow(1);
    TerminalGrid* grid = s.window.Grid_Mach();
    // A terminal nobody picked: its row carries the sign, its count cell says why.
    second->write(QByteArray::fromHex("FA01040101"));
    QTRY_VERIFY(grid->alertMarked(2));
    QVERIFY(!grid->alertMarked(1));
    QCOMPARE(grid->cellText(2, TerminalGrid::ALARM_COUNT), QStringLiteral("2"));
    QCOMPARE(CellName(grid, 2, TerminalGrid::ALARM_COUNT),
             QStringLiteral("报警器个数：2，告警：报警器1串口断开"));
    QCOMPARE(grid->item(2, TerminalGrid::ALARM_COUNT)->toolTip(),
             QStringLiteral("⚠告警：报警器1串口断开"));
    QVERIFY(!grid->item(2, TerminalGrid::ALARM_COUNT)->icon().isNull());
    // Acknowledged but the line still lost: still marked.
    s.window.alertWindow().acknowledgeAll();
    QVERIFY(grid->alertMarked(2));
    // Back: acknowledged and cleared, the mark goes.
    second->write(QByteArray::fromHex("FA01040100"));
    QTRY_VERIFY(!grid->alertMarked(2));
    QCOMPARE(CellName(grid, 2, TerminalGrid::ALARM_COUNT), QStringLiteral("报警器个数：2"));
    QVERIFY(grid->item(2, TerminalGrid::ALARM_COUNT)->icon().isNull());
    // The sign is a shape: it shows in grey as in colour.
    const QImage sign = TerminalGrid::AlertSign().pixmap(12, 12).toImage().convertToFormat(
        QImage::Format_Grayscale8);
    QVERIFY(sign.pixelColor(6, 5).value() < 64);   // the bar, dark
    QVERIFY(sign.pixelColor(3, 10).value() > 128); // the triangle, light
}

void tst_ServerWindow::alertWindowOpensFromTrayMenuAndShortcut()
{
    Server s;
    AlertWindow& alerts = s.window.alertWindow();
    QVERIFY(s.trayBackend.chooseMenuEntry(QStringLiteral("告警窗口(&A)")));
    QTRY_VERIFY(alerts.isVisible());
    QCOMPARE(alerts.statusLine()->text(), QStringLiteral("无告警"));
    alerts.hide();
    s.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&s.window));
    QTest::keySequence(&s.window, ServerShortcuts::ALERT_WINDOW);
    QTRY_VERIFY(alerts.isVisible());
    QVERIFY(QTest::qWaitForWindowActive(&alerts));
    // Escape puts it away; the history viewer's key is offered to whoever shows it.
    QTest::keyClick(&alerts, Qt::Key_Escape);
    QVERIFY(!alerts.isVisible());
    QSignalSpy history(&s.window, &ServerWindow::historyViewerRequested);
    s.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&s.window));
    QTest::keySequence(&s.window, ServerShortcuts::HISTORY_VIEWER);
    QCOMPARE(history.size(), 1);
}

void tst_ServerWindow::returnPressesAFocusedButton_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Return") << int(Qt::Key_Return) << 0;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
}

void tst_ServerWindow::returnPressesAFocusedButton()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    Server s;
    QVERIFY(QTest::qWaitForWindowActive(&s.window));
    s.window.Txt_NIC_Port()->setText(QString::number(FreePort()));
    QPushButton* listen = s.window.Cmd_NIC_Listen();
    listen->setFocus();
    QTest::keyClick(listen, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTRY_VERIFY(s.window.connections().isListening());
    QCOMPARE(listen->text(), QStringLiteral("停止侦听"));
    // With a modifier it is no press: the next press without one is the one that stops.
    QTest::keyClick(listen, Qt::Key(key), Qt::KeyboardModifiers(modifiers) | Qt::ShiftModifier);
    QTest::keyClick(listen, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTRY_VERIFY(!s.window.connections().isListening());
    QCOMPARE(s.logLines().filter(QStringLiteral("端口已经成功关闭")).size(), 1);
    QCOMPARE(s.logLines().filter(QStringLiteral("开始侦听")).size(), 1);
}

void tst_ServerWindow::highlightFollowsTheKeyboardCursor()
{
    Server s;
    TerminalGrid* grid = s.window.Grid_Mach();
    grid->setFocus();
    grid->setCurrentCell(1, TerminalGrid::ROW_NUMBER);
    QVERIFY(grid->selectionModel()->isRowSelected(1, QModelIndex()));
    for (int row = 2; row <= 4; ++row) {
        QTest::keyClick(grid, Qt::Key_Down);
        QCOMPARE(grid->currentRow(), row);
        QVERIFY(grid->selectionModel()->isRowSelected(row, QModelIndex()));
        QCOMPARE(grid->selectedItems().size(), TerminalGrid::COLUMN_COUNT - 1);
        QCOMPARE(grid->selectedItems().first()->row(), row);
    }
}

void tst_ServerWindow::healthMarksDifferBeyondColour()
{
    // Seen without colour (grey levels reduced to black or not), every state's mark differs.
    Server s;
    auto terminal = PickTerminalOfEight(s);
    QVERIFY(terminal);
    terminal->write(QByteArray::fromHex("FA01040100FA01040201FA01040302FA01040403"));
    AlarmPanel& panel = s.window.alarms();
    QTRY_COMPARE(AccessibleName(panel.labSgHealth(4)),
                 QStringLiteral("报警器4串口状态：无串口设备"));
    QList<QByteArray> shapes;
    for (int unit = 1; unit <= 5; ++unit) { // 5: unknown
        const QImage grey =
            panel.labSgHealth(unit)->grab().toImage().convertToFormat(QImage::Format_Grayscale8);
        QByteArray dark;
        for (int y = 0; y < grey.height(); ++y)
            for (int x = 0; x < grey.width(); ++x)
                dark += qGray(grey.pixel(x, y)) < 40 ? '#' : '.';
        shapes << dark;
    }
    QCOMPARE(shapes.at(0), shapes.at(4)); // open and unknown: plain, told by colour and name
    for (int a = 0; a < 4; ++a)
        for (int b = a + 1; b < 4; ++b)
            QVERIFY2(
                shapes.at(a) != shapes.at(b),
                qPrintable(QStringLiteral("units %1 and %2 look alike").arg(a + 1).arg(b + 1)));
}

void tst_ServerWindow::brokerLostIsAnAlertUntilItIsBack()
{
    Server s;
    FakeBrokerClient broker;
    s.window.watchBroker(broker);
    broker.connectSession();
    QVERIFY(s.window.alertList().alerts().isEmpty());
    broker.dropSession(QStringLiteral("connection refused"));
    AlertWindow& alerts = s.window.alertWindow();
    QTRY_VERIFY(alerts.isVisible());
    QCOMPARE(AlertRows(alerts),
             QStringList{QStringLiteral("本服务器||▲ MQTT服务器联接中断|未确认")});
    const QList<FakeTrayBackend::Call> messages = TrayMessages(s.trayBackend);
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].text,
             QStringLiteral("本服务器MQTT服务器联接中断（connection refused），未确认"));
    // Every failed retry says so again: no news.
    broker.dropSession(QStringLiteral("connection refused"));
    QCOMPARE(TrayMessages(s.trayBackend).size(), 1);
    broker.connectSession();
    QCOMPARE(AlertRows(alerts),
             QStringList{QStringLiteral("本服务器||○ 已恢复：MQTT服务器联接中断|未确认")});
}

void tst_ServerWindow::alertWindowFollowsTheDesktopFontSize_data()
{
    QTest::addColumn<qreal>("points");
    for (const qreal points : {9.0, 11.0, 14.0})
        QTest::addRow("%g pt", points) << points;
}

void tst_ServerWindow::alertWindowFollowsTheDesktopFontSize()
{
    // Its own layout: it grows with the desktop's font and cuts no text. With
    // QUILLON_PICTURE_DIR set its picture is kept there (at QT_SCALE_FACTOR, if set).
    QFETCH(qreal, points);
    const DesktopFont desktop(points);
    Server s;
    QVERIFY(s.listen());
    auto terminal = AnnouncedIntoRow(s, 1, 3);
    QVERIFY(terminal);
    terminal->write(QByteArray::fromHex("FA01040201FA01040302"));
    QTRY_COMPARE(s.window.alertList().alerts().size(), 2);
    s.window.alertList().setBrokerLost(true, QStringLiteral("connection refused"));
    terminal->write(QByteArray::fromHex("FA01040300"));
    QTRY_VERIFY(!s.window.alertList().alerts().at(1).active());
    AlertWindow& alerts = s.window.alertWindow();
    alerts.acknowledgeButton()->click(); // the first, still active: acknowledged
    alerts.open();
    QVERIFY(QTest::qWaitForWindowExposed(&alerts));
    QCOMPARE(qRound(alerts.font().pointSizeF()), qRound(points));
    QVERIFY2(CutTexts(&alerts).isEmpty(), qPrintable(CutTexts(&alerts).join(QLatin1Char('\n'))));
    // Every cell and header shows whole: its column is as wide as its text.
    QTreeWidget* list = alerts.list();
    const QFontMetrics bold = [&] {
        QFont font = list->font();
        font.setBold(true);
        return QFontMetrics(font);
    }();
    for (int column = 0; column < AlertWindow::COLUMN_COUNT; ++column) {
        const int width = list->columnWidth(column);
        QVERIFY2(bold.horizontalAdvance(list->headerItem()->text(column)) < width,
                 qPrintable(list->headerItem()->text(column)));
        for (int row = 0; row < list->topLevelItemCount(); ++row) {
            const QString text = list->topLevelItem(row)->text(column);
            QVERIFY2(bold.horizontalAdvance(text) < width, qPrintable(text));
        }
    }
    QVERIFY(alerts.geometry().width() >= list->header()->length());
    const QString pictures = qEnvironmentVariable("QUILLON_PICTURE_DIR");
    if (!pictures.isEmpty()) {
        const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1"));
        QVERIFY(alerts.grab().save(
            QStringLiteral("%1/alerts-%2pt-x%3.png").arg(pictures).arg(points).arg(scale)));
    }
}

void tst_ServerWindow::namesShowInTheUnitOptionsAndThePickedRow()
{
    Server s;
    QVERIFY(s.listen());
    auto terminal = AnnouncedIntoRow(s, 1, 3);
    QVERIFY(terminal);
    // Picked before its names arrive: the options show them once they do.
    s.clickRow(1);
    AlarmPanel& panel = s.window.alarms();
    QCOMPARE(panel.Opt_Sg_Num(2)->toolTip(), QStringLiteral("报警器2：状态未知"));
    NameFrame::Names names;
    names.terminal = QStringLiteral("一号厅");
    names.units[1] = QStringLiteral("B栋3楼东楼梯");
    terminal->write(NameFrame::Make(names));
    QTRY_COMPARE(panel.Opt_Sg_Num(2)->toolTip(),
                 QStringLiteral("报警器2：状态未知\n终端：一号厅；位置：B栋3楼东楼梯"));
    QCOMPARE(panel.Opt_Sg_Num(2)->accessibleDescription(),
             QStringLiteral("状态未知；终端：一号厅；位置：B栋3楼东楼梯"));
    QCOMPARE(panel.Opt_Sg_Num(1)->accessibleDescription(),
             QStringLiteral("状态未知；终端：一号厅"));
    const QString row = QStringLiteral("终端：一号厅；报警器2：B栋3楼东楼梯");
    QCOMPARE(panel.Txt_Zd_IP()->accessibleDescription(), row);
    TerminalGrid* grid = s.window.Grid_Mach();
    QCOMPARE(grid->item(1, TerminalGrid::ADDRESS)->data(Qt::AccessibleDescriptionRole).toString(),
             row);
    // The grid's own texts stay: the address and the count.
    QCOMPARE(s.cell(1, TerminalGrid::ADDRESS), QStringLiteral("127.0.0.1"));
    QCOMPARE(panel.Txt_Zd_IP()->text(), QStringLiteral("127.0.0.1"));
    // Health keeps its place in front of the names.
    terminal->write(QByteArray::fromHex("FA01040201"));
    QTRY_COMPARE(panel.Opt_Sg_Num(2)->accessibleDescription(),
                 QStringLiteral("串口断开；终端：一号厅；位置：B栋3楼东楼梯"));
    terminal->disconnectFromHost();
    QTRY_VERIFY(grid->item(1, TerminalGrid::ADDRESS)
                    ->data(Qt::AccessibleDescriptionRole)
                    .toString()
                    .isEmpty());
}

// Supplies a main() with a QApplication, which widgets need. The moc file is included below
// because the test class, with its Q_OBJECT, is defined in this source file and not in a header.
QTEST_MAIN(tst_ServerWindow)
#include "tst_serverwindow.moc"
