#include "activitylog.h"
#include "fakeserialport.h"
#include "linkprotocol.h"
#include "serialrowsview.h"
#include "serialtestpanel.h"
#include "serverlinkview.h"
#include "terminal/serialportmanager.h"
#include "terminal/serverlink.h"
#include "terminal/terminalengine.h"
#include "terminalbench.h"
#include "widgets/xpcontainer.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>

using OpenError = SerialPort::OpenError;
Q_DECLARE_METATYPE(OpenError)

namespace {
// Units 1 and 3 in use, on COM1 and COM7.
SaveIni TestIni()
{
    SaveIni ini;
    ini.enabled.fill(QStringLiteral("0"));
    ini.enabled[0] = QStringLiteral("1");
    ini.enabled[2] = QStringLiteral("1");
    ini.comNum[2] = QStringLiteral("7");
    return ini;
}
} // namespace

class tst_SerialTestPanel : public QObject
{
    Q_OBJECT
private slots:
    void panelHoldsItsControlsAtTheirPlaces();
    void enteringOpensThePortUnderTest();
    void enteringWithAPortThatFails();
    void commandButtonsSendTheirFrames();
    void closingClosesThePortAndShowsTheRows();
    void enteringAnotherRowKeepsTheTraffic();
    void coveredRowsLeaveTheFocusChain();
    void secondTestIsRefusedWhileOneRuns_data();
    void secondTestIsRefusedWhileOneRuns();
};

namespace {
// The controls Tab reaches in the window, from the first, once round the chain.
QList<QWidget*> TabStops(QWidget& window)
{
    QList<QWidget*> stops;
    QWidget* first = QApplication::focusWidget();
    for (int i = 0; i < 100; ++i) {
        QWidget* focus = QApplication::focusWidget();
        if (!focus || (i > 0 && focus == first))
            break;
        stops << focus;
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    Q_UNUSED(window)
    return stops;
}

bool IsRowControl(const QWidget* widget)
{
    const QString name = widget->objectName();
    for (const char* prefix : {"Chk_Com_Sel_", "Comb_Com_Num_", "Comb_Com_Bps_", "Opt_Com_Sel_"})
        if (name.startsWith(QLatin1String(prefix)))
            return true;
    // An editable list's edit field takes the focus in the list's place.
    return widget->parentWidget() &&
           widget->parentWidget()->objectName().startsWith(QLatin1String("Comb_Com_"));
}
} // namespace

void tst_SerialTestPanel::panelHoldsItsControlsAtTheirPlaces()
{
    TerminalBench b(TestIni());
    QVERIFY(b.load());
    const SerialTestPanel& t = b.w().testPanel();
    // Every control inside its panel's body, none over another.
    for (const QWidget* panel : {static_cast<const QWidget*>(t.Frm_Com_Test()),
                                 static_cast<const QWidget*>(t.Frm_Com_Send())}) {
        const QRect body = panel->rect().adjusted(1, XPContainer::BODY_TOP, -1, -1);
        QList<const QWidget*> shown;
        for (const QWidget* c : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (c == t.Txt_Com_Test())
                continue;
            QVERIFY2(body.contains(c->geometry()), qPrintable(c->objectName()));
            for (const QWidget* other : shown)
                QVERIFY2(!other->geometry().intersects(c->geometry()), qPrintable(c->objectName()));
            shown << c;
        }
    }
    QCOMPARE(t.Frm_Com_Test()->objectName(), QStringLiteral("Frm_Com_Test"));
    QCOMPARE(t.Frm_Com_Test()->Theme(), 6);
    QCOMPARE(t.Frm_Com_Send()->parentWidget(), t.Frm_Com_Test());
    QCOMPARE(t.Frm_Com_Send()->Caption(), QStringLiteral("向串口发送指令"));
    QVERIFY(t.Frm_Com_Send()->isHidden());
    QCOMPARE(t.Txt_Send()->parentWidget(), t.Frm_Com_Send());
    QCOMPARE(t.Rev_Data()->parentWidget(), t.Frm_Com_Send());
    QVERIFY(t.Txt_Send()->isReadOnly());
    QVERIFY(t.Rev_Data()->isReadOnly());
    QCOMPARE(t.Txt_Send()->font().pointSizeF(), 10.5);
    QCOMPARE(t.Cmd_CloseTest()->text(), QStringLiteral("关闭测试"));
    QVERIFY(t.Txt_Com_Test()->isHidden());
    QVERIFY(t.Txt_Com_Test()->text().isEmpty());

    const QStringList captions = {QStringLiteral("声音1+闪光"), QStringLiteral("声音2+闪光"),
                                  QStringLiteral("声音1"),      QStringLiteral("声音2"),
                                  QStringLiteral("闪光"),       QStringLiteral("全关闭")};
    for (int k = 0; k < 6; ++k) {
        const QPushButton* button = t.Com_Sg_Send(k);
        QCOMPARE(button->objectName(), QStringLiteral("Com_Sg_Send_%1").arg(k));
        QCOMPARE(button->text(), captions[k]);
        QCOMPARE(button->parentWidget(), t.Frm_Com_Send());
        QCOMPARE(button->parentWidget(), t.Frm_Com_Send());
    }
    // Over the alarm rows, not under them.
    const QWidgetList stack = b.w().findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    const XPContainer* rowsPanel =
        b.w().findChild<XPContainer*>(QStringLiteral("XPContainer5"), Qt::FindDirectChildrenOnly);
    QVERIFY(stack.indexOf(t.Frm_Com_Test()) > stack.indexOf(rowsPanel));
}

void tst_SerialTestPanel::enteringOpensThePortUnderTest()
{
    TerminalBench b(TestIni());
    QVERIFY(b.load());
    SerialRowsView& rows = b.w().rows();
    const SerialTestPanel& t = b.w().testPanel();
    const int lines = b.logLines().size();

    rows.Opt_Com_Sel(0)->click();
    QVERIFY(!t.Frm_Com_Test()->isHidden());
    QCOMPARE(b.logLinesFrom(lines), QStringList({QStringLiteral("◆进入串口测试模式"),
                                                 QStringLiteral("◆尝试打开串口号COM1……"),
                                                 QStringLiteral("◆串口COM1打开成功！")}));
    QCOMPARE(t.Lab_ComState()->text(), QStringLiteral("串口COM1打开成功！"));
    QVERIFY(!t.Frm_Com_Send()->isHidden());
    QVERIFY(b.ports.port(0)->isOpen());
    QCOMPARE(b.ports.port(0)->openCalls().size(), 1);
    QCOMPARE(b.ports.port(0)->openCalls()[0].settings, QStringLiteral("9600,n,8,1"));
    QVERIFY(rows.isMarkGreen(0));
    QVERIFY(!rows.Opt_Com_Sel(0)->isChecked());
    QCOMPARE(t.Txt_Com_Test()->text(), QStringLiteral("0"));
}

void tst_SerialTestPanel::enteringWithAPortThatFails()
{
    // Each kind of failure is the engine's test; the panel shows the one state line.
    TerminalBench b(TestIni());
    QVERIFY(b.load());
    b.ports.setOpenResult(7, OpenError::AlreadyOpen);
    SerialRowsView& rows = b.w().rows();
    const SerialTestPanel& t = b.w().testPanel();
    const int lines = b.logLines().size();

    rows.Opt_Com_Sel(2)->click();
    QVERIFY(!t.Frm_Com_Test()->isHidden());
    QCOMPARE(
        b.logLinesFrom(lines),
        QStringList({QStringLiteral("◆进入串口测试模式"), QStringLiteral("◆尝试打开串口号COM7……"),
                     QStringLiteral("◆串口COM7打开失败，请尝试其他串口号！")}));
    QCOMPARE(t.Lab_ComState()->text(), QStringLiteral("串口COM7打开失败，请尝试其他串口号！"));
    QVERIFY(t.Frm_Com_Send()->isHidden());
    QVERIFY(!rows.isMarkGreen(2));
    QVERIFY(!b.ports.port(2)->isOpen());
    QVERIFY(!rows.Opt_Com_Sel(2)->isChecked());
    QCOMPARE(t.Txt_Com_Test()->text(), QStringLiteral("2"));
}

void tst_SerialTestPanel::commandButtonsSendTheirFrames()
{
    // The frames are the engine's test; here each button reaches the engine as its own press.
    TerminalBench b(TestIni());
    QVERIFY(b.load());
    SerialTestPanel& t = b.w().testPanel();
    b.w().rows().Opt_Com_Sel(2)->click();
    QVERIFY(b.ports.port(2)->isOpen());

    for (int button = 0; button < ALARM_COMMAND_COUNT; ++button) {
        const QString frame = AlarmCommands()[size_t(button)].storedText;
        const int lines = b.logLines().size();
        t.Com_Sg_Send(button)->click();
        // The field shows the latest text once the event loop comes round again.
        QTRY_COMPARE(t.Txt_Send()->text(), frame);
        QCOMPARE(b.logLinesFrom(lines), QStringList{QStringLiteral("←向串口COM7发送数据【") +
                                                    frame + QStringLiteral("】")});
        QCOMPARE(b.ports.port(2)->writes().size(), button + 1);
        QCOMPARE(b.ports.port(2)->writes().last(), QByteArray::fromHex(frame.toLatin1()));
    }
    for (int row : {0, 1, 3, 4, 5, 6, 7})
        QVERIFY(b.ports.port(row)->writes().isEmpty());
}

void tst_SerialTestPanel::closingClosesThePortAndShowsTheRows()
{
    TerminalBench b(TestIni());
    QVERIFY(b.load());
    SerialRowsView& rows = b.w().rows();
    SerialTestPanel& t = b.w().testPanel();
    rows.Opt_Com_Sel(0)->click();
    QVERIFY(rows.isMarkGreen(0));
    const int lines = b.logLines().size();

    t.Cmd_CloseTest()->click();
    QVERIFY(t.Frm_Com_Test()->isHidden());
    QVERIFY(!b.ports.port(0)->isOpen());
    QVERIFY(!rows.isMarkGreen(0));
    QCOMPARE(b.logLinesFrom(lines), QStringList{QStringLiteral("◆串口测试模式已关闭")});
    // What the test left stays for the next one to overwrite.
    QCOMPARE(t.Lab_ComState()->text(), QStringLiteral("串口COM1打开成功！"));
    QVERIFY(!t.Frm_Com_Send()->isHidden());
    QCOMPARE(t.Txt_Com_Test()->text(), QStringLiteral("0"));
}

void tst_SerialTestPanel::coveredRowsLeaveTheFocusChain()
{
    TerminalBench b(TestIni());
    QVERIFY(b.load());
    b.w().show();
    b.w().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&b.w()));
    SerialRowsView& rows = b.w().rows();
    SerialTestPanel& t = b.w().testPanel();
    rows.Chk_Com_Sel(0)->setFocus();
    const QList<QWidget*> before = TabStops(b.w());
    QVERIFY(std::any_of(before.cbegin(), before.cend(), IsRowControl));

    rows.Opt_Com_Sel(0)->click();
    QVERIFY(!t.Frm_Com_Test()->isHidden());
    t.Cmd_CloseTest()->setFocus();
    const QList<QWidget*> stops = TabStops(b.w());
    QVERIFY(stops.contains(t.Com_Sg_Send(5)));
    QVERIFY(stops.contains(t.Cmd_CloseTest()));
    for (const QWidget* stop : stops)
        QVERIFY2(!IsRowControl(stop), qPrintable(stop->objectName()));

    t.Cmd_CloseTest()->click();
    rows.Chk_Com_Sel(2)->setFocus();
    QVERIFY(TabStops(b.w()).contains(rows.Opt_Com_Sel(2)));
}

void tst_SerialTestPanel::secondTestIsRefusedWhileOneRuns_data()
{
    // A second test can be asked for through the row's box or straight from the engine. Both
    // routes must be refused, so the refusal cannot rest on the view alone.
    QTest::addColumn<bool>("throughTheBox");
    QTest::newRow("box ticked") << true;
    QTest::newRow("engine asked") << false;
}

void tst_SerialTestPanel::secondTestIsRefusedWhileOneRuns()
{
    QFETCH(bool, throughTheBox);
    TerminalBench b(TestIni());
    QVERIFY(b.load());
    SerialRowsView& rows = b.w().rows();
    SerialTestPanel& t = b.w().testPanel();
    rows.Opt_Com_Sel(0)->click();
    QVERIFY(b.ports.port(0)->isOpen());
    const int lines = b.logLines().size();

    if (throughTheBox)
        rows.Opt_Com_Sel(2)->setChecked(true);
    else
        t.engine().Opt_Com_Sel_Click(2);
    // Row 0 stays the one under test; row 2's port is never opened.
    QVERIFY(!rows.Opt_Com_Sel(2)->isChecked());
    QVERIFY(b.ports.port(2)->openCalls().isEmpty());
    QVERIFY(!rows.isMarkGreen(2));
    QCOMPARE(t.Txt_Com_Test()->text(), QStringLiteral("0"));
    QCOMPARE(t.Lab_ComState()->text(), QStringLiteral("串口COM1打开成功！"));
    QCOMPARE(b.logLinesFrom(lines), QStringList());

    t.Cmd_CloseTest()->click();
    QVERIFY(!b.ports.port(0)->isOpen());
    QVERIFY(!rows.isMarkGreen(0));
}

void tst_SerialTestPanel::enteringAnotherRowKeepsTheTraffic()
{
    TerminalBench b(TestIni());
    QVERIFY(b.load());
    SerialRowsView& rows = b.w().rows();
    SerialTestPanel& t = b.w().testPanel();
    rows.Opt_Com_Sel(0)->click();
    t.Com_Sg_Send(5)->click();
    b.ports.port(0)->receive(QByteArray::fromHex("010AFF"));
    QCOMPARE(t.Rev_Data()->text(), QStringLiteral("010AFF"));
    t.Cmd_CloseTest()->click();

    b.ports.setOpenResult(7, OpenError::InvalidPort);
    rows.Opt_Com_Sel(2)->click();
    QCOMPARE(t.Lab_ComState()->text(), QStringLiteral("串口COM7打开失败，请尝试其他串口号！"));
    QVERIFY(t.Frm_Com_Send()->isHidden());
    QCOMPARE(t.Txt_Send()->text(), QStringLiteral("0110001A0001000FD8"));
    QCOMPARE(t.Rev_Data()->text(), QStringLiteral("010AFF"));
    QCOMPARE(t.Txt_Com_Test()->text(), QStringLiteral("2"));
}

QTEST_MAIN(tst_SerialTestPanel)
#include "tst_serialtestpanel.moc"
