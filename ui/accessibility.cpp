#include "accessibility.h"

#include <QAccessible>
#include <QString>
#include <QWidget>

void SetAccessibleStatus(QWidget* mark, const QString& subject, const QString& state)
{
    const QString name = subject + state;
    // Qt announces every set name as a change; a refresh of the same state is no news.
    if (mark->accessibleName() != name)
        mark->setAccessibleName(name);
}

QString AccessibleName(QObject* object)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(object);
    return accessible ? accessible->text(QAccessible::Name) : QString();
}
