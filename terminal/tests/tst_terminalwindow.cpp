#include "accessibility.h"
#include "activitylog.h"
#include "adapterpanel.h"
#include "cuttexts.h"
#include "fakeserialport.h"
#include "ipbox.h"
#include "rowvisibility.h"
#include "serialrowsview.h"
#include "serialtestpanel.h"
#include "serverlinkview.h"
#include "terminal/serialportmanager.h"
#include "terminal/serverlink.h"
#include "terminal/terminalengine.h"
#include "terminalbench.h"
#include "unnamedcontrols.h"
#include "widgets/xp_progressbar.h"
#include "widgets/xpcontainer.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using Box = ScriptedMessageBoxes::Box;
using Icon = MessageBoxes::Icon;
using Buttons = MessageBoxes::Buttons;
using Answer = MessageBoxes::Answer;

namespace {
const QString CLOSE_QUESTION = QStringLiteral("    是否关闭本系统？   ");
// Milliseconds the loop runs for a line that must not come where nothing later can show it.
constexpr int NOTHING_LATER_WAIT = 50;

void CompareBox(const Box& box, const QString& text, const QString& title, Icon icon,
                Buttons buttons)
{
    QCOMPARE(box.text, text);
    QCOMPARE(box.title, title);
    QCOMPARE(box.icon, icon);
    QCOMPARE(box.buttons, buttons);
}

XPContainer* Panel(const TerminalWindow& w, const char* name)
{
    return w.findChild<XPContainer*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
}

// Visible children of a panel that overlap another one: controls must not cover each other.
QStringList Overlapping(const QWidget* parent)
{
    QList<const QWidget*> shown;
    for (const QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->isHidden())
            shown << child;
    }
    QStringList clashes;
    for (int i = 0; i < shown.size(); ++i) {
        for (int j = i + 1; j < shown.size(); ++j) {
            if (shown[i]->geometry().intersects(shown[j]->geometry()))
                clashes << shown[i]->objectName() + QLatin1Char('/') + shown[j]->objectName();
        }
    }
    return clashes;
}
} // namespace

class tst_TerminalWindow : public QObject
{
    Q_OBJECT
private slots:
    void regionsStandAtTheirPlaces();
    void panelsHoldTheirControlsWithoutOverlap();
    void startUpFillsTheWindowFromSaveIni();
    void startUpKeepsRefusedServerAddressAtZero_data();
    void startUpKeepsRefusedServerAddressAtZero();
    void startUpWithoutSaveIniEndsWithoutWindow();
    void secondCopyEndsBeforeReadingAnything();
    void closing_data();
    void closing();
    void returnPressesAFocusedButton_data();
    void returnPressesAFocusedButton();
    void controlsTellAScreenReaderTheirNames_data();
    void controlsTellAScreenReaderTheirNames();
    void everyShownControlHasAName_data();
    void everyShownControlHasAName();
    void statusMarkNameFollowsItsPort();
    void progressBarTellsItsValue();
    void textsShowWholeAtDesktopFontSizes_data();
    void textsShowWholeAtDesktopFontSizes();
};

void tst_TerminalWindow::regionsStandAtTheirPlaces()
{
    TerminalBench b;
    const TerminalWindow& w = b.w();
    QCOMPARE(w.objectName(), QStringLiteral("frm_main"));
    QCOMPARE(w.size(), QSize(758, 496));
    QVERIFY(w.minimumSize() == w.maximumSize());
    QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));

    const struct
    {
        const char* name;
        QString caption;
    } panels[] = {
        {"XPContainer1", QStringLiteral("本机网络信息")},
        {"XPContainer4", QStringLiteral("服务器端联接信息")},
        {"XPContainer3", QStringLiteral("操作提示")},
        {"XPContainer5", QStringLiteral("串口设置")},
        {"Frm_Com_Test", QStringLiteral("串口测试")},
    };
    for (const auto& p : panels) {
        const XPContainer* found = Panel(w, p.name);
        QVERIFY2(found, p.name);
        QCOMPARE(found->Caption(), p.caption);
        QVERIFY2(w.rect().contains(found->geometry()), p.name);
    }
    // The test panel stands over the rows' panel; the other four do not overlap.
    QCOMPARE(Panel(w, "Frm_Com_Test")->geometry(), Panel(w, "XPContainer5")->geometry());
    for (const char* a : {"XPContainer1", "XPContainer4", "XPContainer3", "XPContainer5"}) {
        for (const char* c : {"XPContainer1", "XPContainer4", "XPContainer3", "XPContainer5"}) {
            if (qstrcmp(a, c) < 0)
                QVERIFY2(!Panel(w, a)->geometry().intersects(Panel(w, c)->geometry()), a);
        }
    }
    QVERIFY(Panel(w, "Frm_Com_Test")->isHidden());

    QVERIFY(w.Lab_Developer()->font().bold());
    QCOMPARE(w.Lab_Developer()->font().pointSizeF(), 10.5);
    QCOMPARE(w.Cmd_Save_Para()->text(), QStringLiteral("保存参数"));
    QCOMPARE(w.Cmd_Exit()->text(), QStringLiteral("关闭系统"));
    // The bottom line's three controls: inside the window, below the panels, side by side.
    const QList<const QWidget*> bottom = {w.Lab_Developer(), w.Cmd_Save_Para(), w.Cmd_Exit()};
    for (int k = 0; k < bottom.size(); ++k) {
        QVERIFY(w.rect().contains(bottom[k]->geometry()));
        QVERIFY(bottom[k]->y() > Panel(w, "XPContainer3")->geometry().bottom());
        if (k > 0)
            QVERIFY(bottom[k]->x() > bottom[k - 1]->geometry().right());
    }

    const QPlainTextEdit* pane = w.log().pane();
    QCOMPARE(pane->parentWidget(), Panel(w, "XPContainer3"));
    QCOMPARE(pane->size(), QSize(353, 260));
    QCOMPARE(w.log().limit(), ActivityLog::TERMINAL_LIMIT);
}

void tst_TerminalWindow::panelsHoldTheirControlsWithoutOverlap()
{
    TerminalBench b;
    QVERIFY(b.load());
    const TerminalWindow& w = b.w();
    const ServerLinkView& link = w.link();
    const XPContainer* network = Panel(w, "XPContainer1");
    const XPContainer* server = Panel(w, "XPContainer4");

    QCOMPARE(link.Server_IP()->objectName(), QStringLiteral("Server_IP"));
    QCOMPARE(link.serverIpLabel()->text(), QStringLiteral("服务器IP地址"));
    QCOMPARE(link.Server_Port()->objectName(), QStringLiteral("Server_Port"));
    QCOMPARE(link.serverPortLabel()->text(), QStringLiteral("侦听端口"));
    QVERIFY(link.Server_Port()->font().bold());
    QCOMPARE(link.Server_Port()->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    QCOMPARE(link.Cmd_NIC_Connect()->objectName(), QStringLiteral("Cmd_NIC_Connect"));
    QCOMPARE(link.Pro_Net_Connnect()->objectName(), QStringLiteral("Pro_Net_Connnect"));
    QCOMPARE(link.Pro_Net_Connnect()->Max(), 5);
    QCOMPARE(link.Tmr_Net_Connect().interval(), 1000);

    const QRect serverBody = server->rect().adjusted(1, XPContainer::BODY_TOP, -1, -1);
    for (const QWidget* c : std::initializer_list<const QWidget*>{
             link.serverIpLabel(), link.Server_IP(), link.serverPortLabel(), link.Server_Port(),
             link.Cmd_NIC_Connect(), link.Pro_Net_Connnect()}) {
        QCOMPARE(c->parentWidget(), server);
        QVERIFY2(serverBody.contains(c->geometry()), qPrintable(c->objectName()));
    }
    // The bar is hidden while idle; shown, it must not cover the other controls either.
    QCOMPARE(Overlapping(server), QStringList());
    const QRect bar = link.Pro_Net_Connnect()->geometry();
    for (const QWidget* c : server->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (c != link.Pro_Net_Connnect())
            QVERIFY2(!c->geometry().intersects(bar), qPrintable(c->objectName()));
    }

    const AdapterPanel& adapters = w.adapters();
    const QRect networkBody = network->rect().adjusted(1, XPContainer::BODY_TOP, -1, -1);
    for (const QWidget* c : std::initializer_list<const QWidget*>{
             adapters.selectLabel(), adapters.Combo_NIC_Select(), adapters.ipLabel(),
             adapters.Txt_NIC_IP(), adapters.subnetLabel(), adapters.Txt_NIC_IPSUB(),
             adapters.gatewayLabel(), adapters.Txt_NIC_Wingate(), adapters.Cmd_NIC_Fresh()}) {
        QCOMPARE(c->parentWidget(), network);
        QVERIFY2(networkBody.contains(c->geometry()), qPrintable(c->objectName()));
    }
    QCOMPARE(Overlapping(network), QStringList());
}

void tst_TerminalWindow::startUpFillsTheWindowFromSaveIni()
{
    SaveIni ini;
    ini.serverPort = QStringLiteral("50001");
    ini.enabled = {QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("1"),
                   QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"),
                   QStringLiteral("0"), QStringLiteral("1")};
    ini.comNum[0] = QStringLiteral("3");
    ini.comNum[1] = QStringLiteral("5");
    ini.comBps[1] = QStringLiteral("4800");
    ini.comNum[2] = QStringLiteral("20"); // outside the lists
    ini.comBps[2] = QStringLiteral("115200");
    TerminalBench b(ini);

    const QDateTime before = QDateTime::currentDateTime();
    QVERIFY(b.load());
    const QDateTime after = QDateTime::currentDateTime();
    TerminalWindow& w = b.w();
    const SerialRowsView& rows = w.rows();

    QCOMPARE(b.boxes.boxes().size(), 0);
    QVERIFY(!b.exits.exited());
    QCOMPARE(w.Strpath(), b.dirPath() + QStringLiteral("/Save.ini"));
    QCOMPARE(w.windowTitle(), ini.softname);
    QCOMPARE(w.Lab_Developer()->text(), ini.developer);
    QCOMPARE(w.link().Server_IP()->Address(), QStringLiteral("127.0.0.1"));
    QCOMPARE(w.link().Server_Port()->text(), QStringLiteral("50001"));

    QVERIFY(rows.Chk_Com_Sel(0)->isChecked());
    QVERIFY(RowShown(rows, 0));
    QCOMPARE(rows.Comb_Com_Num(0)->currentText(), QStringLiteral("3"));
    QCOMPARE(rows.Comb_Com_Num(0)->count(), 16);
    QCOMPARE(rows.Comb_Com_Bps(0)->currentText(), QStringLiteral("9600"));
    QCOMPARE(rows.Comb_Com_Bps(0)->count(), 3);
    QVERIFY(!rows.Chk_Com_Sel(1)->isChecked());
    QVERIFY(RowHidden(rows, 1));
    QVERIFY(!rows.Chk_Com_Sel(1)->isHidden());
    QCOMPARE(rows.Comb_Com_Num(1)->currentText(), QStringLiteral("5"));
    QCOMPARE(rows.Comb_Com_Bps(1)->currentText(), QStringLiteral("4800"));
    QVERIFY(RowShown(rows, 2));
    QCOMPARE(rows.Comb_Com_Num(2)->currentText(), QStringLiteral("20"));
    QCOMPARE(rows.Comb_Com_Bps(2)->currentText(), QStringLiteral("115200"));
    QVERIFY(RowShown(rows, 7));
    QCOMPARE(rows.Comb_Com_Bps(7)->currentText(), QStringLiteral("38400"));

    // Ports made for every row, none opened; nothing connects.
    for (int row = 0; row < SerialPortManager::ROW_COUNT; ++row) {
        QVERIFY(b.ports.port(row));
        QVERIFY(b.ports.port(row)->openCalls().isEmpty());
        QVERIFY(!rows.isMarkGreen(row));
    }
    QCOMPARE(w.link().Cmd_NIC_Connect()->text(), QStringLiteral("开始联接"));
    QVERIFY(w.link().Cmd_NIC_Connect()->isEnabled());
    QVERIFY(w.link().Pro_Net_Connnect()->isHidden());
    QVERIFY(!w.link().Tmr_Net_Connect().isActive());
    QVERIFY(!rows.engine().Tmr_Com_Round().isActive());
    QCOMPARE(w.link().Winsock_Svr().state(), QAbstractSocket::UnconnectedState);
    QVERIFY(w.testPanel().Frm_Com_Test()->isHidden());

    const QStringList lines = b.logLines();
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[0] == TerminalEngine::startLine(before) ||
                 lines[0] == TerminalEngine::startLine(after),
             qPrintable(lines[0]));
    QVERIFY(lines[0].startsWith(QStringLiteral("◆")));
    QVERIFY(lines[0].endsWith(QStringLiteral("==系统开始启动")));
    QCOMPARE(lines[1], QStringLiteral("◆网卡选择eth-test"));

    QCOMPARE(b.trayBackend.iconsShown(), 1);
    QCOMPARE(w.tray().state(), TrayState::Idle);
    QCOMPARE(w.tray().tip(), ApplicationTitle(Program::Terminal));
}

void tst_TerminalWindow::startUpKeepsRefusedServerAddressAtZero_data()
{
    QTest::addColumn<QString>("serverIp");
    // Three kinds of text that the address box does not take: a missing field, a field out of
    // range and no text at all.
    QTest::newRow("too few dots") << QStringLiteral("192.168.1");
    QTest::newRow("field above 255") << QStringLiteral("256.1.1.1");
    QTest::newRow("empty") << QString();
}

void tst_TerminalWindow::startUpKeepsRefusedServerAddressAtZero()
{
    QFETCH(QString, serverIp);
    SaveIni ini;
    // Everything else keeps SaveIni's defaults, which the checks on port 50000 and row 1 below
    // rely on.
    ini.serverIp = serverIp;
    TerminalBench b(ini);
    QVERIFY(b.load());
    QCOMPARE(b.w().link().Server_IP()->Address(), QStringLiteral("0.0.0.0"));
    // The refusal is no reason to stop: the rest of the file is read.
    QCOMPARE(b.w().link().Server_Port()->text(), QStringLiteral("50000"));
    QVERIFY(b.w().rows().Chk_Com_Sel(1)->isChecked());
    QCOMPARE(b.boxes.boxes().size(), 0);
}

void tst_TerminalWindow::startUpWithoutSaveIniEndsWithoutWindow()
{
    TerminalBench b(SaveIni(), false);
    QVERIFY(!b.load());
    QCOMPARE(b.boxes.boxes().size(), 1);
    CompareBox(b.boxes.boxes()[0],
               QStringLiteral("    对不起，未找到配置文件，请与开发商联系！    "),
               QStringLiteral("系统出错！"), Icon::Stop, Buttons::Ok);
    QCOMPARE(b.exits.codes().size(), 1);
    QVERIFY(!b.w().isVisible());
    // Only the start line: nothing was read, no port made, no tray icon added.
    QCOMPARE(b.logLines().size(), 1);
    QVERIFY(b.logLines()[0].endsWith(QStringLiteral("==系统开始启动")));
    QVERIFY(!b.ports.port(0));
    QCOMPARE(b.trayBackend.iconsShown(), 0);
    QVERIFY(!QFile::exists(b.iniPath()));
}

void tst_TerminalWindow::secondCopyEndsBeforeReadingAnything()
{
    TerminalBench b;
    SingleInstance running(b.lockName);
    QVERIFY(running.acquire());
    QVERIFY(!b.load());
    QCOMPARE(b.boxes.boxes().size(), 1);
    CompareBox(b.boxes.boxes()[0], QStringLiteral("客户端软件已运行！"), QStringLiteral("出错提示"),
               Icon::Stop, Buttons::Ok);
    QCOMPARE(b.exits.codes().size(), 1);
    QVERIFY(b.w().log().text().isEmpty());
    QVERIFY(b.w().windowTitle() != SaveIni().softname);
    QVERIFY(running.acquire());
}

void tst_TerminalWindow::closing_data()
{
    QTest::addColumn<bool>("byExitButton");
    QTest::addColumn<int>("answer");     // the operator's answer to the close question
    QTest::addColumn<bool>("asked");     // the close question was shown
    QTest::addColumn<bool>("ended");     // the program ended with code 0
    QTest::addColumn<bool>("cleanedUp"); // socket and ports closed, tray icon removed
    QTest::newRow("close answered No") << false << int(Answer::No) << true << false << false;
    QTest::newRow("close answered Yes") << false << int(Answer::Yes) << true << true << true;
    // Nothing is cleaned up by the program: the system does it with the process.
    QTest::newRow("exit button") << true << int(Answer::Yes) << false << true << false;
}

void tst_TerminalWindow::closing()
{
    QFETCH(bool, byExitButton);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(bool, ended);
    QFETCH(bool, cleanedUp);

    TerminalBench b;
    QVERIFY(b.load());
    TerminalWindow& w = b.w();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    w.link().Server_Port()->setText(QString::number(server.serverPort()));
    w.link().Cmd_NIC_Connect()->click();
    w.link().engine().Tmr_Net_Connect_Timer();
    w.link().engine().Tmr_Net_Connect_Timer();
    QVERIFY(server.waitForNewConnection(5000));
    QTcpSocket* peer = server.nextPendingConnection();
    QTRY_COMPARE(w.link().Winsock_Svr().state(), QAbstractSocket::ConnectedState);
    w.rows().engine().Tmr_Com_Round_Timer();
    QVERIFY(b.ports.port(0)->isOpen());
    const int linesBefore = b.logLines().size();

    b.boxes.queue(Answer(answer));
    if (byExitButton)
        w.Cmd_Exit()->click();
    else
        w.close();
    QCOMPARE(b.boxes.boxes().size(), asked ? 1 : 0);
    if (asked)
        CompareBox(b.boxes.boxes()[0], CLOSE_QUESTION, QStringLiteral("系统提示"), Icon::Question,
                   Buttons::YesNo);
    QCOMPARE(b.exits.codes(), ended ? QList<int>{0} : QList<int>());
    QCOMPARE(w.isVisible(), !ended || byExitButton);
    QCOMPARE(w.link().Winsock_Svr().state(),
             cleanedUp ? QAbstractSocket::UnconnectedState : QAbstractSocket::ConnectedState);
    QCOMPARE(b.ports.port(0)->isOpen(), !cleanedUp);
    QCOMPARE(b.trayBackend.iconsShown(), cleanedUp ? 0 : 1);
    QCOMPARE(w.link().Cmd_NIC_Connect()->text(), QStringLiteral("停止联接"));
    if (cleanedUp) {
        // The server sees the connection end; the terminal's own close writes no line.
        QTRY_COMPARE(peer->state(), QAbstractSocket::UnconnectedState);
    }
    // No line may follow; the close was the last event, so the loop runs a while.
    QTest::qWait(NOTHING_LATER_WAIT);
    QCOMPARE(b.logLines().size(), linesBefore);
}

void tst_TerminalWindow::returnPressesAFocusedButton_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Return") << int(Qt::Key_Return) << 0;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
}

void tst_TerminalWindow::returnPressesAFocusedButton()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    TerminalBench b;
    QVERIFY(b.load());
    TerminalWindow& w = b.w();
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // A check box takes the key as Space would; the exit button ends the program.
    QCheckBox* unit2 = w.rows().Chk_Com_Sel(1);
    const bool checked = unit2->isChecked();
    unit2->setFocus();
    QTest::keyClick(unit2, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTRY_COMPARE(unit2->isChecked(), !checked);
    w.Cmd_Exit()->setFocus();
    QTest::keyClick(w.Cmd_Exit(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTRY_COMPARE(b.exits.codes(), QList<int>{0});
}

void tst_TerminalWindow::controlsTellAScreenReaderTheirNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("spoken");
    // The object name doubles as the row's tag. Object names are plain Latin text, while the
    // spoken names need UTF-8.
    const auto row = [](const char* name, const char* spoken) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromUtf8(spoken);
    };
    row("frm_main", "测试终端");
    row("XPContainer1", "本机网络信息");
    row("XPContainer4", "服务器端联接信息");
    row("XPContainer3", "操作提示");
    row("XPContainer5", "串口设置");
    row("Frm_Com_Test", "串口测试");
    row("Frm_Com_Send", "向串口发送指令");
    // The chosen adapter is part of the name, so this row depends on the adapter the bench
    // supplies.
    row("Combo_NIC_Select", "网卡信息：eth-test");
    row("Txt_NIC_IP", " IP 地址");
    row("Txt_NIC_IPSUB", "子网掩码");
    row("Txt_NIC_Wingate", "网关");
    row("Cmd_NIC_Fresh", "网卡刷新");
    row("Server_IP", "服务器IP地址");
    row("ipField1", "服务器IP地址第1段");
    row("ipField4", "服务器IP地址第4段");
    row("Server_Port", "侦听端口");
    row("Cmd_NIC_Connect", "开始联接");
    row("Pro_Net_Connnect", "联接进度");
    row("Txt_System_Info", "操作提示");
    // Control indexes start at 0 and unit numbers at 1: the suffix _0 is spoken as unit 1 and _7
    // as unit 8.
    row("Chk_Com_Sel_0", "报警器1串口号");
    row("Comb_Com_Num_0", "报警器1串口号设置");
    row("Comb_Com_Bps_0", "报警器1波特率");
    row("Lab_Com_Sta_0", "报警器1串口状态：未打开");
    row("Opt_Com_Sel_0", "报警器1测试选择");
    row("Chk_Com_Sel_7", "报警器8串口号");
    row("Comb_Com_Num_7", "报警器8串口号设置");
    row("Comb_Com_Bps_7", "报警器8波特率");
    row("Lab_Com_Sta_7", "报警器8串口状态：未打开");
    row("Opt_Com_Sel_7", "报警器8测试选择");
    row("Txt_Send", "发送");
    row("Rev_Data", "接收");
    row("Com_Sg_Send_0", "声音1+闪光");
    row("Com_Sg_Send_5", "全关闭");
    row("Cmd_CloseTest", "关闭测试");
    row("Cmd_Save_Para", "保存参数");
    row("Cmd_Exit", "关闭系统");
}

void tst_TerminalWindow::controlsTellAScreenReaderTheirNames()
{
    QFETCH(QString, name);
    QFETCH(QString, spoken);
    TerminalBench b;
    QVERIFY(b.load());
    // findChild() searches below the window but not the window itself, so frm_main needs its own
    // case.
    QWidget* control = name == b.w().objectName() ? &b.w() : b.w().findChild<QWidget*>(name);
    QVERIFY(control);
    QCOMPARE(AccessibleName(control), spoken);
}

void tst_TerminalWindow::everyShownControlHasAName_data()
{
    QTest::addColumn<bool>("testMode");
    QTest::newRow("rows") << false;
    QTest::newRow("serial test") << true;
}

void tst_TerminalWindow::everyShownControlHasAName()
{
    QFETCH(bool, testMode);
    SaveIni ini;
    // Turns every row on, so that no row's controls escape the search by being switched off.
    ini.enabled.fill(QStringLiteral("1"));
    TerminalBench b(ini);
    QVERIFY(b.load());
    if (testMode) {
        b.w().rows().Opt_Com_Sel(0)->click();
        // The window has not been shown, so isVisible() would be false; isVisibleTo() asks whether
        // the frame would appear along with the window.
        QVERIFY(b.w().testPanel().Frm_Com_Send()->isVisibleTo(&b.w()));
    }
    QCOMPARE(UnnamedControls(&b.w()), QStringList());
    // The hidden helper field may stay unnamed only while hidden.
    QVERIFY(b.w().testPanel().Txt_Com_Test()->isHidden());
}

void tst_TerminalWindow::statusMarkNameFollowsItsPort()
{
    TerminalBench b;
    QVERIFY(b.load());
    SerialRowsView& rows = b.w().rows();
    QLabel* mark = rows.Lab_Com_Sta(0);
    QCOMPARE(AccessibleName(mark), QStringLiteral("报警器1串口状态：未打开"));

    // Choosing the row for a test opens its port within the click; no timer step is needed.
    rows.Opt_Com_Sel(0)->click();
    QVERIFY(b.ports.port(0)->isOpen());
    QVERIFY(rows.isMarkGreen(0));
    QCOMPARE(AccessibleName(mark), QStringLiteral("报警器1串口状态：已打开"));
    // The neighbour's mark must stay as it was: the name follows its own port, not the last one
    // opened.
    QCOMPARE(AccessibleName(rows.Lab_Com_Sta(1)), QStringLiteral("报警器2串口状态：未打开"));

    b.w().testPanel().Cmd_CloseTest()->click();
    QVERIFY(!b.ports.port(0)->isOpen());
    QVERIFY(!rows.isMarkGreen(0));
    QCOMPARE(AccessibleName(mark), QStringLiteral("报警器1串口状态：未打开"));
}

void tst_TerminalWindow::progressBarTellsItsValue()
{
    TerminalBench b;
    QVERIFY(b.load());
    auto* bar = b.w().findChild<Xp_ProgressBar*>(QStringLiteral("Pro_Net_Connnect"));
    QVERIFY(bar);
    // Whole-number division: with a maximum of 5 the value becomes 2, and the expected text below
    // is 2 * 100 / 5 = 40, so 40%.
    bar->setValue(bar->Max() / 2);
    // The interface stays owned by Qt's accessibility cache and is not deleted here.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(bar);
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::ProgressBar);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("联接进度"));
    QCOMPARE(accessible->text(QAccessible::Value),
             QString::number(bar->Value() * 100 / bar->Max()) + QLatin1Char('%'));
    QVERIFY(accessible->valueInterface());
    QCOMPARE(accessible->valueInterface()->currentValue().toInt(), bar->Value());
    QCOMPARE(accessible->valueInterface()->maximumValue().toInt(), bar->Max());
}

void tst_TerminalWindow::textsShowWholeAtDesktopFontSizes_data()
{
    QTest::addColumn<qreal>("points");
    for (const qreal points : {9.0, 10.0, 11.0, 12.0, 13.0, 14.0})
        QTest::addRow("%g pt", points) << points;
}

void tst_TerminalWindow::textsShowWholeAtDesktopFontSizes()
{
    QFETCH(qreal, points);
    // Made before the bench and destroyed after it, so the window is built and measured under this
    // font.
    const DesktopFont desktop(points);
    SaveIni ini;
    ini.enabled.fill(QStringLiteral("1"));
    TerminalBench b(ini);
    QVERIFY(b.load());
    // Shown first, so that layout and final sizes are in place before the texts are measured.
    b.w().show();
    QCOMPARE(CutTexts(&b.w()), QStringList());
}

QTEST_MAIN(tst_TerminalWindow)
#include "tst_terminalwindow.moc"
