#pragma once

#include <QComboBox>

// A list box whose accessible name is its label (accessible name or buddy), as a screen reader
// expects: Qt on Linux names a plain combo box by its current text.
class LabelledComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit LabelledComboBox(QWidget* parent = nullptr);
    // The name is also given to the edit field of an editable box, which takes the focus.
    void setAccessibleLabel(const QString& name);
};
