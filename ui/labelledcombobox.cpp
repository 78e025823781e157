/*
 * Registers the accessibility factory and gives the box and its edit field the same label.
 */
#include "labelledcombobox.h"

#include "comboboxaccessible.h"

#include <QAccessible>
#include <QLineEdit>

LabelledComboBox::LabelledComboBox(QWidget* parent) : QComboBox(parent)
{
    // The static runs the lambda once, however many boxes are made.
    static const bool installed = [] {
        QAccessible::installFactory(&ComboBoxAccessible::factory);
        return true;
    }();
    Q_UNUSED(installed);
}

void LabelledComboBox::setAccessibleLabel(const QString& name)
{
    setAccessibleName(name);
    if (lineEdit())
        lineEdit()->setAccessibleName(name);
}
