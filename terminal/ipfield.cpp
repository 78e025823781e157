#include "ipfield.h"

#include <QKeyEvent>
#include <QRegularExpressionValidator>

namespace {
constexpr int MAX_DIGITS = 3;
constexpr int MAX_VALUE = 255;
const QString DIGITS_PATTERN = QStringLiteral("[0-9]{0,3}");
} // namespace

IpField::IpField(QWidget* parent) : QLineEdit(parent)
{
    setFrame(false);
    setAlignment(Qt::AlignCenter);
    setMaxLength(MAX_DIGITS);
    setValidator(new QRegularExpressionValidator(QRegularExpression(DIGITS_PATTERN), this));
    connect(this, &QLineEdit::textEdited, this, &IpField::fieldTextEdited);
}

void IpField::setNeighbours(IpField* previous, IpField* next)
{
    m_previous = previous;
    m_next = next;
}

int IpField::value() const
{
    return text().toInt();
}

void IpField::keyPressEvent(QKeyEvent* event)
{
    const bool noSelection = !hasSelectedText();
    switch (event->key()) {
    case Qt::Key_Period:
        if (m_next && !text().isEmpty() && !m_enteredByThirdDigit)
            m_next->enterFromPrevious(false);
        // Typing "192." moves on at the 2, so the period arrives in the next field and is
        // swallowed there once; a second period moves on again if that field has text.
        m_enteredByThirdDigit = false;
        return;
    case Qt::Key_Backspace:
        if (m_previous && noSelection && cursorPosition() == 0) {
            m_previous->enterFromNext();
            return;
        }
        break;
    case Qt::Key_Left:
        if (m_previous && noSelection && cursorPosition() == 0) {
            m_previous->enterFromNext();
            return;
        }
        break;
    case Qt::Key_Right:
        if (m_next && noSelection && cursorPosition() == text().size()) {
            m_next->enterFromPrevious(false);
            return;
        }
        break;
    default:
        break;
    }
    m_enteredByThirdDigit = false;
    QLineEdit::keyPressEvent(event);
}

void IpField::fieldTextEdited(const QString& text)
{
    if (text.toInt() > MAX_VALUE)
        setText(QString::number(MAX_VALUE));
    if (m_next && this->text().size() == MAX_DIGITS && cursorPosition() == MAX_DIGITS)
        m_next->enterFromPrevious(true);
}

void IpField::enterFromPrevious(bool byThirdDigit)
{
    setFocus(Qt::OtherFocusReason);
    // With the old number selected, the first digit typed replaces it.
    selectAll();
    m_enteredByThirdDigit = byThirdDigit;
}

void IpField::enterFromNext()
{
    setFocus(Qt::OtherFocusReason);
    deselect();
    setCursorPosition(text().size());
    m_enteredByThirdDigit = false;
}
