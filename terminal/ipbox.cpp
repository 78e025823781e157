#include "ipbox.h"

#include "ipfield.h"
#include "terminal/serveraddress.h"
#include "terminal/terminaltexts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QStringList>

namespace {
using namespace TerminalTexts;
const QString INITIAL_ADDRESS = QStringLiteral("0.0.0.0");
const QString DOT = QStringLiteral(".");
constexpr int SIDE_MARGIN = 2; // pixels between the frame and the outer fields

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
    // The frame is in no layout of the box, so its size is set by hand here and again in
    // resizeEvent().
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
    // A second pass, because a field's right-hand neighbour does not exist yet while the first
    // loop is creating it.
    for (int i = 0; i < FIELD_COUNT; ++i)
        m_fields[i]->setNeighbours(i > 0 ? m_fields[i - 1] : nullptr,
                                   i + 1 < FIELD_COUNT ? m_fields[i + 1] : nullptr);
    // Focus given to the box as a whole lands in the first field.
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
    const ServerAddress::Result address = ServerAddress::Parse(NewIP);
    // Returns before a field is touched, so a refused text cannot leave half an address behind.
    if (address.isError())
        return {address.number, address.description};
    // setText() does not emit textEdited, so writing three digits here does not send the focus on
    // to the next field.
    for (int i = 0; i < FIELD_COUNT; ++i)
        m_fields[i]->setText(QString::number(address.fields[size_t(i)]));
    return {};
}

void ipBox::setAccessibleNames(const QString& subject)
{
    setAccessibleName(subject);
    for (int i = 0; i < FIELD_COUNT; ++i)
        m_fields[i]->setAccessibleName(IpFieldName(subject, i + 1));
}

int ipBox::CountIF(const QString& lzExpr, const QString& nChar)
{
    return ServerAddress::CountIF(lzExpr, nChar);
}
