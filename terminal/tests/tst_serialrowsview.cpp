#include "fakeserialport.h"
#include "fakeserialportfactory.h"
#include "rowtable.h"
#include "rowvisibility.h"
#include "serialrowsview.h"
#include "terminal/serialportmanager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

namespace {
// The rows' view in its panel, on the rows engine with fake ports.
struct Bench
{
    // The member initialisers run first, so the view is already built on the panel and the engine
    // when the size is set and the ports are created.
    Bench()
    {
        panel.resize(361, 297);
        engine.createPorts(factory);
    }

    // Declaration order matters here. The view needs the panel and engine to exist first, and on
    // destruction it goes before both. The panel goes before its parent window, which would
    // otherwise try to delete a member it does not own.
    QWidget window;
    QWidget panel{&window};
    FakeSerialPortFactory factory;
    SerialPortManager engine;
    SerialRowsView view{&panel, engine};
};

QStringList Items(const QComboBox* box)
{
    QStringList list;
    for (int i = 0; i < box->count(); ++i)
        list << box->itemText(i);
    return list;
}

QColor MarkColour(const SerialRowsView& m, int row)
{
    return m.Lab_Com_Sta(row)->palette().color(QPalette::Window);
}
} // namespace

class tst_SerialRowsView : public QObject
{
    Q_OBJECT
private slots:
    void rowsAreBuiltInsideThePanelBody();
    void clicksAndEditsReachTheEngine();
    void controlsMirrorTheLoadedRows();
    void marksMirrorThePorts();
    void lockingAndTestBoxes();
};

void tst_SerialRowsView::rowsAreBuiltInsideThePanelBody()
{
    Bench b;
    // The body starts 23 pixels down and is 274 high, so its last pixel row is 296.
    const QRect body(0, 23, 361, 297 - 23);
    // Starting from the body's top edge means the first row must begin below y 23. After that each
    // row must begin below the lowest control of the row before it.
    int lastBottom = body.top();
    for (int row = 0; row < SerialRowsView::ROW_COUNT; ++row) {
        const QString n = QString::number(row);
        QCOMPARE(b.view.Chk_Com_Sel(row)->objectName(), QStringLiteral("Chk_Com_Sel_") + n);
        QCOMPARE(b.view.Comb_Com_Num(row)->objectName(), QStringLiteral("Comb_Com_Num_") + n);
        QCOMPARE(b.view.Comb_Com_Bps(row)->objectName(), QStringLiteral("Comb_Com_Bps_") + n);
        QCOMPARE(b.view.Lab_Com_Sta(row)->objectName(), QStringLiteral("Lab_Com_Sta_") + n);
        QCOMPARE(b.view.Opt_Com_Sel(row)->objectName(), QStringLiteral("Opt_Com_Sel_") + n);
        // Object names count rows from 0 but the caption counts from 1, so row 0 reads 报警器1串口号.
        QCOMPARE(b.view.Chk_Com_Sel(row)->text(), QStringLiteral("报警器%1串口号").arg(row + 1));
        QVERIFY(b.view.Opt_Com_Sel(row)->text().isEmpty());
        QVERIFY(b.view.Comb_Com_Num(row)->isEditable());
        QVERIFY(b.view.Comb_Com_Bps(row)->isEditable());
        const QList<QWidget*> controls = {b.view.Chk_Com_Sel(row), b.view.Comb_Com_Num(row),
                                          b.view.Comb_Com_Bps(row), b.view.Lab_Com_Sta(row),
                                          b.view.Opt_Com_Sel(row)};
        int bottom = 0;
        for (int c = 0; c < controls.size(); ++c) {
            QCOMPARE(controls[c]->parentWidget(), &b.panel);
            QVERIFY2(body.contains(controls[c]->geometry()), qPrintable(controls[c]->objectName()));
            QVERIFY2(controls[c]->geometry().top() > lastBottom,
                     qPrintable(controls[c]->objectName()));
            // QRect::right() is x + width - 1, so this still passes when two neighbours share one
            // column of pixels.
            if (c > 0)
                QVERIFY(controls[c]->x() >= controls[c - 1]->geometry().right());
            bottom = std::max(bottom, controls[c]->geometry().bottom());
        }
        lastBottom = bottom;
        QVERIFY(!b.view.isMarkGreen(row));
        QCOMPARE(b.view.Lab_Com_Sta(row)->palette().color(QPalette::Window), QColor(255, 0, 0));
    }
    QStringList headings;
    // Labels without text are passed over, so the four headings must be the only labels in the
    // panel that carry words. The comparison fixes their order too.
    for (const QLabel* label : b.panel.findChildren<QLabel*>()) {
        if (!label->text().isEmpty())
            headings << label->text();
    }
    QCOMPARE(headings, QStringList({QStringLiteral("串口号设置"), QStringLiteral("波特率"),
                                    QStringLiteral("状态"), QStringLiteral("测试选择")}));
}

void tst_SerialRowsView::clicksAndEditsReachTheEngine()
{
    Bench b;
    QVERIFY(RowHidden(b.view, 2));
    b.view.Chk_Com_Sel(2)->click();
    QVERIFY(b.engine.row(2).ticked);
    QVERIFY(RowShown(b.view, 2));
    QVERIFY(RowHidden(b.view, 1));
    b.view.Comb_Com_Num(2)->setEditText(QStringLiteral("7"));
    b.view.Comb_Com_Bps(2)->setCurrentIndex(2);
    QCOMPARE(b.engine.row(2).portText, QStringLiteral("7"));
    QCOMPARE(b.engine.row(2).rateText, QStringLiteral("38400"));

    b.view.Chk_Com_Sel(2)->click();
    QVERIFY(!b.engine.row(2).ticked);
    QVERIFY(RowHidden(b.view, 2));
    QVERIFY(!b.view.Chk_Com_Sel(2)->isHidden());
    QVERIFY(b.factory.port(2)->openCalls().isEmpty());
}

void tst_SerialRowsView::controlsMirrorTheLoadedRows()
{
    Bench b;
    const auto table = EdgeCaseRowTable();
    // Loading twice must not grow the lists.
    b.engine.loadRows(table);
    b.engine.loadRows(table);

    const QStringList ports = {"1", "2",  "3",  "4",  "5",  "6",  "7",  "8",
                               "9", "10", "11", "12", "13", "14", "15", "16"};
    const QStringList rates = {"4800", "9600", "38400"};
    for (int row = 0; row < SerialRowsView::ROW_COUNT; ++row) {
        QCOMPARE(Items(b.view.Comb_Com_Num(row)), ports);
        QCOMPARE(Items(b.view.Comb_Com_Bps(row)), rates);
        QVERIFY(!b.view.Chk_Com_Sel(row)->isHidden());
        QCOMPARE(b.view.Chk_Com_Sel(row)->isChecked(), b.engine.row(row).ticked);
        QCOMPARE(b.view.Comb_Com_Num(row)->currentText(), b.engine.row(row).portText);
        QCOMPARE(b.view.Comb_Com_Bps(row)->currentText(), b.engine.row(row).rateText);
    }
    QVERIFY(RowShown(b.view, 0));
    QCOMPARE(b.view.Comb_Com_Num(0)->currentIndex(), 2);
    QVERIFY(RowHidden(b.view, 1));
    QVERIFY(RowShown(b.view, 2));
    QCOMPARE(b.view.Comb_Com_Num(2)->currentText(), QStringLiteral("20"));
    QVERIFY(b.view.Chk_Com_Sel(3)->isChecked());
    QVERIFY(RowHidden(b.view, 3));
}

void tst_SerialRowsView::marksMirrorThePorts()
{
    Bench b;
    b.view.Chk_Com_Sel(0)->click();
    b.view.Comb_Com_Bps(0)->setEditText(QStringLiteral("9600"));
    QCOMPARE(MarkColour(b.view, 0), QColor(255, 0, 0));
    QCOMPARE(b.engine.Comm_Open(0), SerialPortManager::CLASS_OPEN);
    QCOMPARE(MarkColour(b.view, 0), QColor(0, 255, 0));
    QVERIFY(b.view.isMarkGreen(0));
    b.factory.port(0)->loseDevice();
    QCOMPARE(MarkColour(b.view, 0), QColor(255, 0, 0));
    QVERIFY(!b.view.isMarkGreen(0));
}

void tst_SerialRowsView::lockingAndTestBoxes()
{
    Bench b;
    QSignalSpy test(&b.view, &SerialRowsView::testRequested);
    // A spy that failed to connect would count nothing, and the failure would then look like a
    // missing signal.
    QVERIFY(test.isValid());
    b.view.setLocked(true);
    for (int row = 0; row < SerialRowsView::ROW_COUNT; ++row) {
        QVERIFY(!b.view.Chk_Com_Sel(row)->isEnabled());
        QVERIFY(!b.view.Comb_Com_Num(row)->isEnabled());
        QVERIFY(!b.view.Comb_Com_Bps(row)->isEnabled());
        QVERIFY(!b.view.Opt_Com_Sel(row)->isEnabled());
    }
    b.view.setLocked(false);
    // click() does nothing on a disabled button, so unlocking has to work before the clicks below
    // can mean anything.
    QVERIFY(b.view.Opt_Com_Sel(2)->isEnabled());

    // Only a click that ticks the test box asks for test mode.
    b.view.Chk_Com_Sel(2)->click();
    b.view.Opt_Com_Sel(2)->click();
    QCOMPARE(test.size(), 1);
    QCOMPARE(test.at(0).at(0).toInt(), 2);
    // Nothing in this bench clears the test box after the first click, so this one unticks it and
    // the count must stay at 1.
    b.view.Opt_Com_Sel(2)->click();
    QCOMPARE(test.size(), 1);
}

QTEST_MAIN(tst_SerialRowsView)
#include "tst_serialrowsview.moc"
