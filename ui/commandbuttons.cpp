/*
 * Builds the buttons from the AlarmCommands table, whose order fixes each one's index, object name
 * and place; parent owns them.
 */
#include "commandbuttons.h"

#include <QPushButton>

CommandButtons MakeCommandButtons(QWidget* parent, const std::array<int, 3>& columnX,
                                  const std::array<int, 2>& lineY, const QSize& size)
{
    CommandButtons buttons{};
    for (int k = 0; k < ALARM_COMMAND_COUNT; ++k) {
        auto* button = new QPushButton(AlarmCommands()[size_t(k)].caption, parent);
        button->setObjectName(QStringLiteral("Com_Sg_Send_%1").arg(k));
        // Button 3 stands at columnX[1], lineY[1].
        button->setGeometry(QRect(QPoint(columnX[size_t(k / 2)], lineY[size_t(k % 2)]), size));
        buttons[size_t(k)] = button;
    }
    return buttons;
}
