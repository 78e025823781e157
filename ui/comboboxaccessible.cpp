#include "comboboxaccessible.h"

#include "labelledcombobox.h"

#include <QComboBox>

ComboBoxAccessible::ComboBoxAccessible(QWidget* widget)
    : QAccessibleWidget(widget, QAccessible::ComboBox)
{
}

QAccessibleInterface* ComboBoxAccessible::factory(const QString& className, QObject* object)
{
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
    return QAccessibleWidget::text(t);
}

void ComboBoxAccessible::setText(QAccessible::Text t, const QString& text)
{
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
    return QStringList(showMenuAction()) << QAccessibleWidget::actionNames();
}

void ComboBoxAccessible::doAction(const QString& actionName)
{
    if (actionName == showMenuAction())
        comboBox()->showPopup();
    else
        QAccessibleWidget::doAction(actionName);
}
