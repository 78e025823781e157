#include "alarmpanel.h"

#include "commandbuttons.h"
#include "panelinstance.h"
#include "serverlayout.h"
#include "servertexts.h"
#include "songfont.h"
#include "xpcontainer.h"

#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

using namespace ServerLayout;

namespace {
const QRect ADDRESS_LABEL(8, 16, 73, 17);
const QRect ADDRESS_FIELD(72, 8, 113, 25);
const QRect COUNT_LABEL(200, 16, 73, 17);
const QRect COUNT_FIELD(264, 8, 49, 25);
// Below the second row of buttons (y 168 + 33), above the panel's lower border.
const QRect STATE_LINE(8, 201, 313, 15);
constexpr double FIELD_FONT_POINTS = 10.5;
const QColor FIELD_GREY(224, 224, 224);
const QColor LIGHT_ORANGE(255, 224, 192);

void paintBackground(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    palette.setColor(QPalette::Base, colour);
    palette.setColor(QPalette::Button, colour); // the background role of buttons
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

QLineEdit* makeShownField(const QString& name, const QRect& place, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setGeometry(place);
    field->setReadOnly(true);
    field->setEnabled(false);
    field->setAlignment(Qt::AlignCenter);
    field->setFont(SongFont(FIELD_FONT_POINTS));
    paintBackground(field, FIELD_GREY);
    return field;
}

QLineEdit* makeHiddenField(const QString& name, const QString& text, QWidget* parent)
{
    auto* field = new QLineEdit(text, parent);
    field->setObjectName(name);
    field->hide();
    return field;
}
} // namespace

AlarmPanel::AlarmPanel(QWidget* parent) : QObject(parent)
{
    m_frame = MakePanel(parent, PanelInstance::ServerSG1, FRAME_SG1);
    m_frame->hide();

    m_addressLabel = new QLabel(ServerTexts::TERMINAL_IP_LABEL, m_frame);
    m_addressLabel->setGeometry(ADDRESS_LABEL);
    m_address = makeShownField(QStringLiteral("Txt_Zd_IP"), ADDRESS_FIELD, m_frame);
    m_addressLabel->setBuddy(m_address);
    m_countLabel = new QLabel(ServerTexts::ALARM_COUNT_LABEL, m_frame);
    m_countLabel->setGeometry(COUNT_LABEL);
    m_count = makeShownField(QStringLiteral("Txt_Zd_Num"), COUNT_FIELD, m_frame);
    m_countLabel->setBuddy(m_count);

    m_unitFrame = MakePanel(m_frame, PanelInstance::ServerSG2, FRAME_SG2);

    m_unitGroup = new QButtonGroup(this);
    for (int unit = 1; unit <= ALARM_UNIT_COUNT; ++unit) {
        auto* button = new QRadioButton(QString::number(unit), m_unitFrame);
        button->setObjectName(QStringLiteral("Opt_Sg_Num_%1").arg(unit));
        button->setGeometry(QRect(QPoint(UNIT_X[size_t(unit - 1)], UNIT_Y), UNIT_SIZE));
        // The caption is the bare number; a screen reader gets the unit it picks.
        button->setAccessibleName(ServerTexts::UNIT_NAME + QString::number(unit));
        paintBackground(button, LIGHT_ORANGE);
        m_unitGroup->addButton(button, unit);
        m_units[size_t(unit - 1)] = button;
    }
    connect(m_unitGroup, &QButtonGroup::idClicked, this, &AlarmPanel::Opt_Sg_Num_Click);

    m_commandGroup = new QButtonGroup(this);
    m_commandGroup->setExclusive(false);
    m_commands = MakeCommandButtons(m_frame, COMMAND_X, COMMAND_Y, COMMAND_SIZE);
    for (int b = 0; b < ALARM_COMMAND_COUNT; ++b)
        m_commandGroup->addButton(m_commands[size_t(b)], b);
    connect(m_commandGroup, &QButtonGroup::idClicked, this, &AlarmPanel::Com_Sg_Send_Click);

    m_state = new QLabel(m_frame);
    m_state->setObjectName(QStringLiteral("Lab_Sg_State"));
    m_state->setGeometry(STATE_LINE);

    m_sockNum = makeHiddenField(QStringLiteral("Txt_Sock_Num"), QStringLiteral("0"), parent);
    m_unitNum = makeHiddenField(QStringLiteral("Cmd_Sg_Num"), QStringLiteral("1"), parent);
}

void AlarmPanel::ShowPickedRow(const QString& address, const QString& count, int units)
{
    m_address->setText(address);
    m_count->setText(count);
    if (units <= 0) {
        m_frame->hide();
        return;
    }
    for (QRadioButton* button : m_units)
        button->hide();
    for (int unit = 1; unit <= qMin(units, ALARM_UNIT_COUNT); ++unit)
        m_units[size_t(unit - 1)]->show();
    m_frame->show();
}

void AlarmPanel::HidePickedRow()
{
    m_frame->hide();
}

void AlarmPanel::ShowPickedSlot(int slot)
{
    m_sockNum->setText(QString::number(slot));
}

void AlarmPanel::Opt_Sg_Num_Click(int unit)
{
    emit unitPicked(unit);
}

void AlarmPanel::ShowPickedUnit(int unit)
{
    if (unit < 1 || unit > ALARM_UNIT_COUNT)
        return;
    m_units[size_t(unit - 1)]->setChecked(true);
    m_unitNum->setText(QString::number(unit));
}

void AlarmPanel::ShowDeliveryLine(const QString& line)
{
    m_state->setText(line);
}

void AlarmPanel::Com_Sg_Send_Click(int button)
{
    emit commandPressed(button);
}
