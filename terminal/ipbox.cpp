#include "ipbox.h"

#include "ipfield.h"
#include "terminaltexts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QStringList>

namespace {
using namespace TerminalTexts;
const QString INITIAL_ADDRESS = QStringLiteral("0.0.0.0");
const QString DOT = QStringLiteral(".");
constexpr int MIN_DOTS = 3;
constexpr int MAX_FIELD_VALUE = 255;
constexpr int SIDE_MARGIN = 2; // pixels between the frame and the outer fields

// A part of the address as an 8-bit unsigned number; blanks around the digits are allowed.
ipBox::Error toByte(const QString& part, int* value)
{
    QString digits = part.trimmed();
    bool negative = false;
    if (digits.startsWith(QLatin1Char('+')) || digits.startsWith(QLatin1Char('-'))) {
        negative = digits.startsWith(QLatin1Char('-'));
        digits.remove(0, 1);
    }
    if (digits.isEmpty())
        return {ipBox::ERROR_TYPE_MISMATCH, TYPE_MISMATCH};
    int number = 0;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return {ipBox::ERROR_TYPE_MISMATCH, TYPE_MISMATCH};
        // Saturate above the range: the value only has to be known to be too large.
        number = qMin(number * 10 + (c.unicode() - u'0'), MAX_FIELD_VALUE + 1);
    }
    if (negative && number != 0)
        return {ipBox::ERROR_OVERFLOW, OVERFLOW_ERROR};
    if (number > MAX_FIELD_VALUE)
        return {ipBox::ERROR_OVERFLOW, OVERFLOW_ERROR};
    *value = number;
    return {};
}
} // namespace

ipBox::ipBox(QWidget* parent) : QWidget(parent)
{
    CreateTextBox();
    setAddress(INITIAL_ADDRESS);
}

void ipBox::CreateTextBox()
{
    m_control = new QFrame(this);
    m_control->setObjectName(QStringLiteral("ipControl"));
    m_control->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    m_control->setBackgroundRole(QPalette::Base);
    m_control->setAutoFillBackground(true);
    m_control->setGeometry(rect());
    auto* layout = new QHBoxLayout(m_control);
    layout->setContentsMargins(SIDE_MARGIN, 0, SIDE_MARGIN, 0);
    layout->setSpacing(0);
    for (int i = 0; i < FIELD_COUNT; ++i) {
        if (i > 0)
            layout->addWidget(new QLabel(DOT, m_control));
        m_fields[i] = new IpField(m_control);
        m_fields[i]->setObjectName(QStringLiteral("ipField%1").arg(i + 1));
        layout->addWidget(m_fields[i], 1);
    }
    for (int i = 0; i < FIELD_COUNT; ++i)
        m_fields[i]->setNeighbours(i > 0 ? m_fields[i - 1] : nullptr,
                                   i + 1 < FIELD_COUNT ? m_fields[i + 1] : nullptr);
    setFocusProxy(m_fields[0]);
}

void ipBox::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_control->setGeometry(rect());
}

QString ipBox::Address() const
{
    QStringList parts;
    for (const IpField* f : m_fields)
        parts.append(QString::number(f->value()));
    return parts.join(DOT);
}

ipBox::Error ipBox::setAddress(const QString& NewIP)
{
    if (CountIF(NewIP, DOT) < MIN_DOTS)
        return {ERROR_FORMAT, FORMAT_ERROR};
    const QStringList parts = NewIP.split(QLatin1Char('.'));
    std::array<int, FIELD_COUNT> values{};
    for (int i = 0; i < FIELD_COUNT; ++i) {
        const Error error = toByte(parts.at(i), &values[i]);
        if (error.isError())
            return error;
    }
    for (int i = 0; i < FIELD_COUNT; ++i)
        m_fields[i]->setText(QString::number(values[i]));
    return {};
}

void ipBox::setAccessibleNames(const QString& subject)
{
    setAccessibleName(subject);
    for (int i = 0; i < FIELD_COUNT; ++i)
        m_fields[i]->setAccessibleName(subject + IP_FIELD_BEFORE + QString::number(i + 1) +
                                       IP_FIELD_AFTER);
}

int ipBox::CountIF(const QString& lzExpr, const QString& nChar)
{
    if (nChar.isEmpty())
        return 0;
    return int(lzExpr.count(nChar.at(0)));
}
