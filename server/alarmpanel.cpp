#include "alarmpanel.h"

#include "accessibility.h"
#include "commandbuttons.h"
#include "server/servertexts.h"
#include "serverlayout.h"
#include "songfont.h"
#include "widgets/panelinstance.h"
#include "widgets/xpcontainer.h"

#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

using namespace ServerLayout;

namespace {
const QRect ADDRESS_LABEL(8, 16, 73, 17);
const QRect ADDRESS_FIELD(72, 8, 113, 25);
const QRect COUNT_LABEL(200, 16, 73, 17);
const QRect COUNT_FIELD(264, 8, 49, 25);
// A strip under each option, above Fram_SG2's lower border (y 65).
constexpr int HEALTH_Y = 58;
// The options end at y 57 (32 + 25), so a mark fills y 58 to 62 and stays clear of the border.
const QSize HEALTH_SIZE(33, 5);
// The option for all units, on the right of Fram_SG2's header band: the unit row is full.
const QRect ALL_UNITS_OPTION(256, 1, 55, 23);
// Units take the ids from 1 up, so 0 is free; the same number travels in unitPicked and
// showPickedUnit.
constexpr int ALL_UNITS_ID = 0;
const QColor HEALTH_OPEN_COLOUR(0, 255, 0);
const QColor HEALTH_LOST_COLOUR(255, 0, 0);
const QColor HEALTH_BUSY_COLOUR(255, 160, 0);
const QColor HEALTH_ABSENT_COLOUR(128, 0, 128);
const QColor HEALTH_UNKNOWN_COLOUR(160, 160, 160);
// Below the second row of buttons (y 168 + 33), above the panel's lower border.
const QRect STATE_LINE(8, 201, 313, 15);
constexpr double FIELD_FONT_POINTS = 10.5;
const QColor FIELD_GREY(224, 224, 224);
const QColor LIGHT_ORANGE(255, 224, 192);

void PaintBackground(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    palette.setColor(QPalette::Base, colour);
    palette.setColor(QPalette::Button, colour); // the background role of buttons
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

QLineEdit* MakeShownField(const QString& name, const QRect& place, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setGeometry(place);
    field->setReadOnly(true);
    field->setEnabled(false);
    field->setAlignment(Qt::AlignCenter);
    field->setFont(SongFont(FIELD_FONT_POINTS));
    PaintBackground(field, FIELD_GREY);
    return field;
}

QLineEdit* MakeHiddenField(const QString& name, const QString& text, QWidget* parent)
{
    auto* field = new QLineEdit(text, parent);
    field->setObjectName(name);
    field->hide();
    return field;
}
} // namespace

AlarmPanel::AlarmPanel(QWidget* parent) : QObject(parent)
{
    m_health.fill(UnitHealth::Unknown);
    m_frame = MakePanel(parent, PanelInstance::ServerSG1, FRAME_SG1);
    m_frame->hide();

    m_addressLabel = new QLabel(ServerTexts::TERMINAL_IP_LABEL, m_frame);
    m_addressLabel->setGeometry(ADDRESS_LABEL);
    m_address = MakeShownField(QStringLiteral("Txt_Zd_IP"), ADDRESS_FIELD, m_frame);
    m_addressLabel->setBuddy(m_address);
    m_countLabel = new QLabel(ServerTexts::ALARM_COUNT_LABEL, m_frame);
    m_countLabel->setGeometry(COUNT_LABEL);
    m_count = MakeShownField(QStringLiteral("Txt_Zd_Num"), COUNT_FIELD, m_frame);
    m_countLabel->setBuddy(m_count);

    m_unitFrame = MakePanel(m_frame, PanelInstance::ServerSG2, FRAME_SG2);

    m_unitGroup = new QButtonGroup(this);
    for (int unit = 1; unit <= ALARM_UNIT_COUNT; ++unit) {
        auto* button = new QRadioButton(QString::number(unit), m_unitFrame);
        button->setObjectName(QStringLiteral("Opt_Sg_Num_%1").arg(unit));
        button->setGeometry(QRect(QPoint(UNIT_X[size_t(unit - 1)], UNIT_Y), UNIT_SIZE));
        // The caption is the bare number; a screen reader gets the unit it picks.
        button->setAccessibleName(ServerTexts::UnitName(unit));
        PaintBackground(button, LIGHT_ORANGE);
        m_unitGroup->addButton(button, unit);
        m_units[size_t(unit - 1)] = button;
        auto* mark = new QLabel(m_unitFrame);
        mark->setObjectName(QStringLiteral("Lab_Sg_Health_%1").arg(unit));
        mark->setGeometry(QRect(QPoint(UNIT_X[unit - 1], HEALTH_Y), HEALTH_SIZE));
        m_healthMarks[size_t(unit - 1)] = mark;
        showUnitHealth(unit, UnitHealth::Unknown);
    }
    m_all = new QRadioButton(ServerTexts::ALL_UNITS_CAPTION, m_unitFrame);
    m_all->setObjectName(QStringLiteral("Opt_Sg_All"));
    m_all->setGeometry(ALL_UNITS_OPTION);
    m_all->setAccessibleName(ServerTexts::ALL_UNITS_NAME);
    PaintBackground(m_all, LIGHT_ORANGE);
    m_unitGroup->addButton(m_all, ALL_UNITS_ID);
    // Toggled, not clicked: a key or an assistive technology's toggle picks the unit too.
    connect(m_unitGroup, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (!checked)
            return;
        if (id == ALL_UNITS_ID)
            optSgAllClick();
        else
            Opt_Sg_Num_Click(id);
    });

    m_commandGroup = new QButtonGroup(this);
    m_commandGroup->setExclusive(false);
    m_commands = MakeCommandButtons(m_frame, COMMAND_X, COMMAND_Y, COMMAND_SIZE);
    for (int b = 0; b < ALARM_COMMAND_COUNT; ++b)
        m_commandGroup->addButton(m_commands[size_t(b)], b);
    connect(m_commandGroup, &QButtonGroup::idClicked, this, &AlarmPanel::Com_Sg_Send_Click);

    m_state = new QLabel(m_frame);
    m_state->setObjectName(QStringLiteral("Lab_Sg_State"));
    m_state->setGeometry(STATE_LINE);
    ShowStatusLine(m_state, QString());

    m_sockNum = MakeHiddenField(QStringLiteral("Txt_Sock_Num"), QStringLiteral("0"), parent);
    m_unitNum = MakeHiddenField(QStringLiteral("Cmd_Sg_Num"), QStringLiteral("1"), parent);
}

// With 3 units, options and marks 1 to 3 are shown and 4 to 8 hidden. The loop sets each one both
// ways, so a switch from a larger terminal to a smaller one leaves nothing over.
void AlarmPanel::showPickedRow(const QString& address, const QString& count, int units)
{
    m_address->setText(address);
    m_count->setText(count);
    // The two fields are already written here, so they hold the new row's text even while the
    // frame is hidden.
    if (units <= 0) {
        m_frame->hide();
        return;
    }
    // A unit's health mark stands and goes with its option.
    for (int unit = 1; unit <= ALARM_UNIT_COUNT; ++unit) {
        const bool offered = unit <= units;
        m_units[size_t(unit - 1)]->setVisible(offered);
        m_healthMarks[size_t(unit - 1)]->setVisible(offered);
    }
    m_frame->show();
}

void AlarmPanel::hidePickedRow()
{
    m_frame->hide();
}

void AlarmPanel::showPickedSlot(int slot)
{
    m_sockNum->setText(QString::number(slot));
}

// Announces the pick without touching Cmd_Sg_Num; that field changes when showPickedUnit is called
// in answer.
void AlarmPanel::Opt_Sg_Num_Click(int unit)
{
    emit unitPicked(unit);
}

// Accepts 0 for all units and 1 to 8; another number changes neither the options nor the hidden
// field.
void AlarmPanel::showPickedUnit(int unit)
{
    QRadioButton* option = nullptr;
    if (unit == ALL_UNITS_ID)
        option = m_all;
    else if (unit >= 1 && unit <= ALARM_UNIT_COUNT)
        option = m_units[size_t(unit - 1)];
    if (!option)
        return;
    {
        // A mirror, not a pick: the option's toggle must not come back as one.
        const QSignalBlocker blocker(m_unitGroup);
        // Blocking the group silences idToggled, but its exclusivity still unchecks the previous
        // option.
        option->setChecked(true);
    }
    m_unitNum->setText(QString::number(unit));
}

void AlarmPanel::optSgAllClick()
{
    emit unitPicked(ALL_UNITS_ID);
}

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// UnitHealth grows. A value outside the listed states ends up grey, like Unknown.
QColor AlarmPanel::HealthColour(UnitHealth health)
{
    switch (health) {
    case UnitHealth::Open:
        return HEALTH_OPEN_COLOUR;
    case UnitHealth::Lost:
        return HEALTH_LOST_COLOUR;
    case UnitHealth::Busy:
        return HEALTH_BUSY_COLOUR;
    case UnitHealth::Absent:
        return HEALTH_ABSENT_COLOUR;
    case UnitHealth::Unknown:
        break;
    }
    return HEALTH_UNKNOWN_COLOUR;
}

QPixmap AlarmPanel::HealthShape(UnitHealth health, const QSize& size)
{
    // Black along the strip's top and bottom edges, never at its middle row where the colour
    // shows: open none, lost a dashed edge, busy a solid edge, absent sparse dots.
    QPixmap shape(size);
    shape.fill(Qt::transparent);
    QPainter painter(&shape);
    const int bottom = size.height() - 1;
    for (int x = 0; x < size.width(); ++x) {
        bool ink = false;
        switch (health) {
        case UnitHealth::Lost:
            ink = x % 4 < 2;
            break;
        case UnitHealth::Busy:
            ink = true;
            break;
        case UnitHealth::Absent:
            ink = x % 6 == 0;
            break;
        case UnitHealth::Open:
        case UnitHealth::Unknown:
            break;
        }
        if (ink) {
            painter.fillRect(x, 0, 1, 1, Qt::black);
            painter.fillRect(x, bottom, 1, 1, Qt::black);
        }
    }
    painter.end();
    return shape;
}

void AlarmPanel::showUnitHealth(int unit, UnitHealth health)
{
    if (unit < 1 || unit > ALARM_UNIT_COUNT)
        return;
    m_health[size_t(unit - 1)] = health;
    QLabel* mark = m_healthMarks[size_t(unit - 1)];
    PaintBackground(mark, HealthColour(health));
    mark->setPixmap(HealthShape(health, mark->size()));
    // Never the colour alone: the mark's name, the option's description and both tips say it.
    SetAccessibleStatus(mark, ServerTexts::HealthMarkName(unit, health));
    QRadioButton* option = m_units[size_t(unit - 1)];
    const QString& names = m_unitNames[size_t(unit - 1)];
    mark->setToolTip(ServerTexts::UnitHealthTip(unit, health));
    option->setAccessibleDescription(ServerTexts::UnitOptionDescription(health, names));
    option->setToolTip(ServerTexts::UnitHealthTip(unit, health, names));
}

void AlarmPanel::showNames(const QString& terminal,
                           const std::array<QString, ALARM_UNIT_COUNT>& units)
{
    m_address->setAccessibleDescription(terminal);
    m_unitNames = units;
    for (int unit = 1; unit <= ALARM_UNIT_COUNT; ++unit)
        showUnitHealth(unit, m_health[size_t(unit - 1)]);
}

void AlarmPanel::showDeliveryLine(const QString& line)
{
    ShowStatusLine(m_state, line);
}

// The number is the id given in the constructor, which is also the index in m_commands.
void AlarmPanel::Com_Sg_Send_Click(int button)
{
    emit commandPressed(button);
}
