#include "accessibility.h"
#include "labelledcombobox.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>

Q_DECLARE_METATYPE(std::function<QWidget*(QWidget*)>)

// What a screen reader is told about the views' widgets, read through Qt's accessibility
// interfaces as the platform bridge reads them (no bridge runs offscreen).
class tst_Accessibility : public QObject
{
    Q_OBJECT

private slots:
    void nameAsReaderHearsIt_data();
    void nameAsReaderHearsIt();
    void statusMarkNamesItsState();
    void labelledListTellsItsTextAsValue();
    void listTellsItsChosenEntryAndItsEntries_data();
    void listTellsItsChosenEntryAndItsEntries();
    void statusLineTellsEveryNewText();
};

using Maker = std::function<QWidget*(QWidget*)>;

// Each row pairs a function that builds a widget with the name expected for it; the widget is
// built only when the row runs, under that run's own parent.
void tst_Accessibility::nameAsReaderHearsIt_data()
{
    QTest::addColumn<Maker>("make");
    QTest::addColumn<QString>("name");
    QTest::newRow("button caption")
        << Maker([](QWidget* w) { return new QPushButton(QStringLiteral("开始侦听"), w); })
        << QStringLiteral("开始侦听");
    QTest::newRow("label text") << Maker([](QWidget* w) {
        return new QLabel(QStringLiteral("侦听端口"), w);
    }) << QStringLiteral("侦听端口");
    QTest::newRow("field named by its buddy label") << Maker([](QWidget* w) {
        auto* field = new QLineEdit(QStringLiteral("50000"), w);
        (new QLabel(QStringLiteral("侦听端口"), w))->setBuddy(field);
        return field;
    }) << QStringLiteral("侦听端口");
    QTest::newRow("set name over the caption") << Maker([](QWidget* w) {
        auto* button = new QPushButton(QStringLiteral("关闭系统"), w);
        button->setAccessibleName(QStringLiteral("退出"));
        return button;
    }) << QStringLiteral("退出");
    // A window needs no parent, so this row ignores the one offered; the test takes ownership of
    // the result.
    QTest::newRow("window title") << Maker([](QWidget*) {
        auto* window = new QWidget;
        window->setWindowTitle(QStringLiteral("QuillonV1.0"));
        return window;
    }) << QStringLiteral("QuillonV1.0");
    // A list that can't be edited gives its label and its current entry as one name, joined by a
    // full-width colon: 网卡信息 and eth0 give 网卡信息：eth0.
    QTest::newRow("list named by its buddy label") << Maker([](QWidget* w) {
        auto* list = new LabelledComboBox(w);
        list->addItem(QStringLiteral("eth0"));
        (new QLabel(QStringLiteral("网卡信息"), w))->setBuddy(list);
        return list;
    }) << QStringLiteral("网卡信息：eth0");
    // The edit field is what is returned and tested here: the label set on the list has to reach
    // it. setEditable comes first, as lineEdit() is null before it.
    QTest::newRow("editable list named, its edit field too") << Maker([](QWidget* w) {
        auto* list = new LabelledComboBox(w);
        list->setEditable(true);
        list->addItem(QStringLiteral("9600"));
        list->setAccessibleLabel(QStringLiteral("报警器1波特率"));
        return list->lineEdit();
    }) << QStringLiteral("报警器1波特率");
    QTest::newRow("picture alone says nothing")
        << Maker([](QWidget* w) { return new QWidget(w); }) << QString();
}

void tst_Accessibility::nameAsReaderHearsIt()
{
    QFETCH(Maker, make);
    QFETCH(QString, name);
    QWidget parent;
    QWidget* widget = make(&parent);
    // Owns only a widget that came without a parent, which nothing else would delete; parent
    // deletes the others.
    const std::unique_ptr<QWidget> window(widget->parent() ? nullptr : widget);
    QVERIFY(QAccessible::queryAccessibleInterface(widget));
    QCOMPARE(AccessibleName(widget), name);
}

void tst_Accessibility::statusMarkNamesItsState()
{
    QWidget parent;
    auto* mark = new QWidget(&parent);
    SetAccessibleStatus(mark, QStringLiteral("连接 已断开"));
    QCOMPARE(AccessibleName(mark), QStringLiteral("连接 已断开"));
    SetAccessibleStatus(mark, QStringLiteral("连接 已连接"));
    QCOMPARE(AccessibleName(mark), QStringLiteral("连接 已连接"));
    QCOMPARE(mark->accessibleName(), QStringLiteral("连接 已连接"));
}

void tst_Accessibility::labelledListTellsItsTextAsValue()
{
    QWidget parent;
    auto* list = new LabelledComboBox(&parent);
    list->setEditable(true);
    list->addItems({QStringLiteral("1"), QStringLiteral("2")});
    list->setAccessibleLabel(QStringLiteral("报警器1串口号设置"));
    list->setCurrentIndex(1);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(list);
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::ComboBox);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("报警器1串口号设置"));
    QCOMPARE(accessible->text(QAccessible::Value), QStringLiteral("2"));
    QVERIFY(accessible->state().editable);
    // Written through the interface, as an assistive tool would do it; 12 is not among the
    // entries, so the edit field must take free text.
    accessible->setText(QAccessible::Value, QStringLiteral("12"));
    QCOMPARE(list->currentText(), QStringLiteral("12"));
}

// Both rows choose eth1 and expect it as the value. Only the list that can't be edited has the
// entry in its name too; the editable one's name is the label alone.
void tst_Accessibility::listTellsItsChosenEntryAndItsEntries_data()
{
    QTest::addColumn<bool>("editable");
    QTest::addColumn<QString>("name");
    QTest::newRow("adapter list") << false << QStringLiteral("网卡信息：eth1");
    QTest::newRow("editable list") << true << QStringLiteral("网卡信息");
}

void tst_Accessibility::listTellsItsChosenEntryAndItsEntries()
{
    QFETCH(bool, editable);
    QFETCH(QString, name);
    QWidget parent;
    auto* list = new LabelledComboBox(&parent);
    list->setEditable(editable);
    const QStringList entries{QStringLiteral("eth0"), QStringLiteral("eth1"),
                              QStringLiteral("wlan0")};
    list->addItems(entries);
    auto* label = new QLabel(QStringLiteral("网卡信息"), &parent);
    label->setBuddy(list);
    list->setCurrentIndex(1);
    parent.show();
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(list);
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), name);
    QCOMPARE(accessible->text(QAccessible::Value), QStringLiteral("eth1"));
    // The label stands in its relations, as for a plain list.
    bool labelled = false;
    // Each relation pairs another object's interface with its kind; one of them has to be the
    // buddy label.
    for (const auto& [other, relation] : accessible->relations(QAccessible::Label))
        labelled = labelled || other->object() == label;
    QVERIFY(labelled);
    // The entries are children, reachable as in a plain list.
    QVERIFY(accessible->childCount() >= 1);
    QAccessibleInterface* entryList = accessible->child(0);
    QVERIFY(entryList);
    QCOMPARE(accessible->indexOfChild(entryList), 0);
    QStringList spoken;
    for (int i = 0; i < entryList->childCount(); ++i)
        spoken << entryList->child(i)->text(QAccessible::Name);
    // Each entry only has to be among the children read, so further children or another order do
    // not fail the test.
    for (const QString& entry : entries)
        QVERIFY2(spoken.contains(entry), qPrintable(spoken.join(QLatin1Char(','))));
    if (editable) {
        // The edit field holds the chosen entry as its text.
        QCOMPARE(accessible->childCount(), 2);
        QAccessibleInterface* field = accessible->child(1);
        QVERIFY(field && field->textInterface());
        QCOMPARE(field->textInterface()->text(0, field->textInterface()->characterCount()),
                 QStringLiteral("eth1"));
    }
    // A new choice is told at once.
    list->setCurrentIndex(2);
    // The interface fetched before the change is used again: it must read the list's state on each
    // call, not keep a copy.
    QCOMPARE(accessible->text(QAccessible::Value), QStringLiteral("wlan0"));
    if (!editable)
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("网卡信息：wlan0"));
}

void tst_Accessibility::statusLineTellsEveryNewText()
{
    QWidget parent;
    auto* line = new QLabel(&parent);
    // The first call, with an empty text, already gives the label its status bar role, before the
    // interface is fetched.
    ShowStatusLine(line, QString());
    parent.show();
    // Qt hands accessibility events only to an active platform bridge (none offscreen): what
    // is checked here is what a reader finds when the change event sends it to the line.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(line);
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::StatusBar);
    ShowStatusLine(line, QStringLiteral("报警器2：等待应答……"));
    QCOMPARE(line->text(), QStringLiteral("报警器2：等待应答……"));
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("报警器2：等待应答……"));
    ShowStatusLine(line, QStringLiteral("报警器2：已执行"));
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("报警器2：已执行"));
    // An own name given to the line stays its name.
    line->setAccessibleName(QStringLiteral("状态"));
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("状态"));
}

// QTEST_MAIN supplies main() with a QApplication, which widgets need. The moc output is included
// after it because the Q_OBJECT class is defined in a .cpp.
QTEST_MAIN(tst_Accessibility)
#include "tst_accessibility.moc"
