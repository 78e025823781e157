#pragma once

#include <QAccessibleWidget>

class Xp_ProgressBar;

// What a screen reader is told about Xp_ProgressBar: its name, and its value as a number and
// as a text in per cent, as for a standard progress bar.
class ProgressBarAccessible : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit ProgressBarAccessible(QWidget* widget);

    static QAccessibleInterface* factory(const QString& className, QObject* object);

    void* interface_cast(QAccessible::InterfaceType t) override;
    QString text(QAccessible::Text t) const override;

    QVariant currentValue() const override;
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;

private:
    Xp_ProgressBar* bar() const;
};
