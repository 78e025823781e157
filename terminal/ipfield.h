#pragma once

#include <QLineEdit>

// One of the four fields of ipBox: up to three digits of 0 to 255, handing the cursor on to
// its neighbours the way the operator types an address.
class IpField : public QLineEdit
{
    Q_OBJECT
public:
    explicit IpField(QWidget* parent = nullptr);

    void setNeighbours(IpField* previous, IpField* next);
    // Blank reads 0.
    int value() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void fieldTextEdited(const QString& text);
    void enterFromPrevious(bool byThirdDigit);
    void enterFromNext();

    IpField* m_previous = nullptr;
    IpField* m_next = nullptr;
    // Entered after three digits in the previous field: a "." typed now is the one the
    // operator would have typed anyway, not a request to skip this field.
    bool m_enteredByThirdDigit = false;
};
