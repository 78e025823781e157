/*
 * Presents an Xp_ProgressBar to assistive technology as a progress bar. Qt calls factory to get
 * the interface, which then reads the bar's bounds and value afresh at each query, so it holds no
 * copy that could go stale.
 */
#include "widgets/progressbaraccessible.h"

#include "widgets/xp_progressbar.h"

namespace {
constexpr int PER_CENT = 100;
}

ProgressBarAccessible::ProgressBarAccessible(QWidget* widget)
    : QAccessibleWidget(widget, QAccessible::ProgressBar)
{
}

QAccessibleInterface* ProgressBarAccessible::factory(const QString& className, QObject* object)
{
    // Returning null for other classes lets Qt go on to other factories.
    if (className == QLatin1String(Xp_ProgressBar::staticMetaObject.className()) &&
        object->isWidgetType())
        return new ProgressBarAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

Xp_ProgressBar* ProgressBarAccessible::bar() const
{
    return static_cast<Xp_ProgressBar*>(widget());
}

void* ProgressBarAccessible::interface_cast(QAccessible::InterfaceType t)
{
    if (t == QAccessible::ValueInterface)
        return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
}

QString ProgressBarAccessible::text(QAccessible::Text t) const
{
    if (t != QAccessible::Value)
        return QAccessibleWidget::text(t);
    const int span = bar()->Max() - bar()->Min();
    // With bounds 10 and 50 and a value of 20 this gives 10 * 100 / 40 = 25. Equal bounds give 0
    // rather than a division by zero.
    const int done = span > 0 ? (bar()->Value() - bar()->Min()) * PER_CENT / span : 0;
    return QString::number(done) + QLatin1Char('%');
}

QVariant ProgressBarAccessible::currentValue() const
{
    return bar()->Value();
}

QVariant ProgressBarAccessible::maximumValue() const
{
    return bar()->Max();
}

QVariant ProgressBarAccessible::minimumValue() const
{
    return bar()->Min();
}

QVariant ProgressBarAccessible::minimumStepSize() const
{
    return 1;
}
