#pragma once

#include "linkprotocol.h"
#include "unithealth.h"

#include <QObject>
#include <array>

class QButtonGroup;
class QColor;
class QLabel;
class QLineEdit;
class QPixmap;
class QPushButton;
class QSize;
class QRadioButton;
class QWidget;
class XPContainer;

// The alarm panel: the picked terminal, its unit buttons with each unit's health beside them,
// the option for all units, the six command buttons and the line on the last command.
// It makes its controls inside parent (the panel "报警器操作"), mirrors the server engine's pick
// and passes each press on.
class AlarmPanel : public QObject
{
    Q_OBJECT
public:
    explicit AlarmPanel(QWidget* parent);

    // Mirrors the engine's picked row: its address and count, and the first `units` unit
    // buttons; 0 units hides the panel.
    void showPickedRow(const QString& address, const QString& count, int units);
    // Hides the panel after a click that picks nothing.
    void hidePickedRow();
    // Mirrors the engine's picked slot in Txt_Sock_Num.
    void showPickedSlot(int slot);
    // Mirrors the engine's picked unit in Opt_Sg_Num and Cmd_Sg_Num.
    void showPickedUnit(int unit);
    void Opt_Sg_Num_Click(int unit);
    // The option for every unit of the picked terminal: Cmd_Sg_Num holds "0".
    void optSgAllClick();
    // Mirrors unit 1 to 8's health by the colour of its mark and the names of mark and option.
    void showUnitHealth(int unit, UnitHealth health);
    // The picked terminal's name and its units' places: the terminal field's accessible
    // description, and each unit option's tooltip and accessible description beside its health.
    void showNames(const QString& terminal, const std::array<QString, ALARM_UNIT_COUNT>& units);
    void Com_Sg_Send_Click(int button);
    // Mirrors the engine's line on the last command to the picked unit in labSgState.
    void showDeliveryLine(const QString& line);

    XPContainer* Fram_SG1() const { return m_frame; }
    XPContainer* Fram_SG2() const { return m_unitFrame; }
    QLineEdit* Txt_Zd_IP() const { return m_address; }
    QLineEdit* Txt_Zd_Num() const { return m_count; }
    QLineEdit* Txt_Sock_Num() const { return m_sockNum; }
    QLineEdit* Cmd_Sg_Num() const { return m_unitNum; }
    // unit 1 to 8
    QRadioButton* Opt_Sg_Num(int unit) const { return m_units[size_t(unit - 1)]; }
    QRadioButton* optSgAll() const { return m_all; }
    // The health mark under unit 1 to 8's option.
    QLabel* labSgHealth(int unit) const { return m_healthMarks[size_t(unit - 1)]; }
    static QColor HealthColour(UnitHealth health);
    // What the mark shows besides its colour: a pattern on its edges for each fault.
    static QPixmap HealthShape(UnitHealth health, const QSize& size);
    QPushButton* Com_Sg_Send(int button) const { return m_commands[size_t(button)]; }
    QLabel* labSgState() const { return m_state; }

signals:
    // A press of command button 0 to 5.
    void commandPressed(int button);
    // The operator picked this unit, 1 to 8, or 0 for the option for all units.
    void unitPicked(int unit);

private:
    XPContainer* m_frame = nullptr;
    XPContainer* m_unitFrame = nullptr;
    QLabel* m_addressLabel = nullptr;
    QLineEdit* m_address = nullptr;
    QLabel* m_countLabel = nullptr;
    QLineEdit* m_count = nullptr;
    QLineEdit* m_sockNum = nullptr;
    QLineEdit* m_unitNum = nullptr;
    QButtonGroup* m_unitGroup = nullptr;
    QButtonGroup* m_commandGroup = nullptr;
    std::array<QRadioButton*, ALARM_UNIT_COUNT> m_units{};
    std::array<QLabel*, ALARM_UNIT_COUNT> m_healthMarks{};
    std::array<UnitHealth, ALARM_UNIT_COUNT> m_health{};
    std::array<QString, ALARM_UNIT_COUNT> m_unitNames{};
    QRadioButton* m_all = nullptr;
    std::array<QPushButton*, ALARM_COMMAND_COUNT> m_commands{};
    QLabel* m_state = nullptr;
};
