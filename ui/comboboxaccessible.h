#pragma once

#include <QAccessibleWidget>

class QComboBox;

// What a screen reader is told about a LabelledComboBox: its label as the name (a list without
// an edit field adds its chosen entry after the label, as Qt names a plain list by it), its
// current text as the value, its entries and edit field as children, as a plain list has them,
// and the action that opens its list.
class ComboBoxAccessible : public QAccessibleWidget
{
public:
    explicit ComboBoxAccessible(QWidget* widget);

    static QAccessibleInterface* factory(const QString& className, QObject* object);

    QString text(QAccessible::Text t) const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    void setText(QAccessible::Text t, const QString& text) override;
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;

private:
    QComboBox* comboBox() const;
};
