#include "comboboxaccessible.h"

#include "labelledcombobox.h"
#include "sharedtexts.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>

ComboBoxAccessible::ComboBoxAccessible(QWidget* widget)
    : QAccessibleWidget(widget, QAccessible::ComboBox)
{
}

QAccessibleInterface* ComboBoxAccessible::factory(const QString& className, QObject* object)
{
    // The exact match leaves plain combo boxes to Qt, and null lets another factory try. The cast
    // in comboBox() relies on this test.
    if (className == QLatin1String(LabelledComboBox::staticMetaObject.className()) &&
        object->isWidgetType())
        return new ComboBoxAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

QComboBox* ComboBoxAccessible::comboBox() const
{
    return static_cast<QComboBox*>(widget());
}

QString ComboBoxAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Value)
        return comboBox()->currentText();
    const QString label = QAccessibleWidget::text(t);
    // An edit field, which takes the focus, tells its text itself.
    if (t == QAccessible::Name && !comboBox()->isEditable() && !comboBox()->currentText().isEmpty())
        return label.isEmpty() ? comboBox()->currentText()
                               : SharedTexts::ListName(label, comboBox()->currentText());
    return label;
}

int ComboBoxAccessible::childCount() const
{
    return comboBox()->lineEdit() ? 2 : 1;
}

QAccessibleInterface* ComboBoxAccessible::child(int index) const
{
    if (index == 0)
        return QAccessible::queryAccessibleInterface(comboBox()->view());
    if (index == 1 && comboBox()->lineEdit())
        return QAccessible::queryAccessibleInterface(comboBox()->lineEdit());
    return nullptr;
}

int ComboBoxAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    if (!child)
        return -1;
    if (child->object() == comboBox()->view())
        return 0;
    if (comboBox()->lineEdit() && child->object() == comboBox()->lineEdit())
        return 1;
    return -1;
}

void ComboBoxAccessible::setText(QAccessible::Text t, const QString& text)
{
    // Only an editable box takes a new value as text; everything else goes to the base class.
    if (t == QAccessible::Value && comboBox()->isEditable())
        comboBox()->setEditText(text);
    else
        QAccessibleWidget::setText(t, text);
}

QAccessible::State ComboBoxAccessible::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    s.expandable = true;
    s.editable = comboBox()->isEditable();
    return s;
}

QStringList ComboBoxAccessible::actionNames() const
{
    // The action that opens the list comes first, ahead of those the base class offers.
    return QStringList(showMenuAction()) << QAccessibleWidget::actionNames();
}

void ComboBoxAccessible::doAction(const QString& actionName)
{
    if (actionName == showMenuAction())
        comboBox()->showPopup();
    else
        QAccessibleWidget::doAction(actionName);
}
