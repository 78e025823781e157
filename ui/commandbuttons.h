#pragma once

#include "linkprotocol.h"

#include <QSize>
#include <array>

class QPushButton;
class QWidget;

// The six command buttons Com_Sg_Send 0 to 5 in three columns of two: button k stands in
// column k / 2 and line k % 2, so each column holds a pair of related commands.
using CommandButtons = std::array<QPushButton*, ALARM_COMMAND_COUNT>;
CommandButtons MakeCommandButtons(QWidget* parent, const std::array<int, 3>& columnX,
                                  const std::array<int, 2>& lineY, const QSize& size);
