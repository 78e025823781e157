#include "unnamedcontrols.h"

#include "accessibility.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>

namespace {
bool Interactive(const QWidget* widget)
{
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QLineEdit*>(widget) ||
           qobject_cast<const QComboBox*>(widget) || qobject_cast<const QPlainTextEdit*>(widget) ||
           qobject_cast<const QTableWidget*>(widget);
}

// A control without an object name is named after the nearest named parent.
QString PathOf(const QWidget* widget)
{
    for (const QObject* o = widget; o; o = o->parent()) {
        if (!o->objectName().isEmpty())
            return o == widget ? o->objectName()
                               : o->objectName() + QLatin1Char('/') +
                                     QLatin1String(widget->metaObject()->className());
    }
    return QLatin1String(widget->metaObject()->className());
}
} // namespace

QStringList UnnamedControls(QWidget* window)
{
    QStringList unnamed;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(window) || !Interactive(widget))
            continue;
        const QString name = AccessibleName(widget).trimmed();
        // Qt on Linux names a plain list by its current text: that is no name of the control.
        const auto* list = qobject_cast<const QComboBox*>(widget);
        if (name.isEmpty() || (list && name == list->currentText().trimmed()))
            unnamed << PathOf(widget);
        auto* table = qobject_cast<QTableWidget*>(widget);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(table);
        QAccessibleTableInterface* cells = accessible ? accessible->tableInterface() : nullptr;
        if (!table || !cells)
            continue;
        for (int r = 0; r < table->rowCount(); ++r) {
            for (int c = 0; c < table->columnCount(); ++c) {
                QAccessibleInterface* cell = cells->cellAt(r, c);
                if (!cell || cell->text(QAccessible::Name).trimmed().isEmpty())
                    unnamed << QStringLiteral("%1[%2,%3]").arg(PathOf(table)).arg(r).arg(c);
            }
        }
    }
    return unnamed;
}
