#include "accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QString>
#include <QWidget>

namespace {
const char* const STATUS_LINE_PROPERTY = "quillonStatusLine";

// A state line for a screen reader: a status bar named by its text.
class StatusLineAccessible : public QAccessibleWidget
{
public:
    explicit StatusLineAccessible(QLabel* line) : QAccessibleWidget(line, QAccessible::StatusBar) {}
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<QLabel*>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* StatusLineFactory(const QString& className, QObject* object)
{
    auto* line = qobject_cast<QLabel*>(object);
    if (className == QLatin1String("QLabel") && line &&
        line->property(STATUS_LINE_PROPERTY).toBool())
        return new StatusLineAccessible(line);
    return nullptr;
}
} // namespace

void SetAccessibleStatus(QWidget* mark, const QString& name)
{
    // Qt announces every set name as a change; a refresh of the same state is no news.
    if (mark->accessibleName() != name)
        mark->setAccessibleName(name);
}

QString AccessibleName(QObject* object)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(object);
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

void ShowStatusLine(QLabel* line, const QString& text)
{
    if (!line->property(STATUS_LINE_PROPERTY).toBool()) {
        static const bool installed = [] {
            QAccessible::installFactory(&StatusLineFactory);
            return true;
        }();
        Q_UNUSED(installed);
        line->setProperty(STATUS_LINE_PROPERTY, true);
    }
    if (line->text() == text)
        return;
    line->setText(text);
    // A label tells no one of a new text by itself.
    QAccessibleEvent changed(line, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
}
