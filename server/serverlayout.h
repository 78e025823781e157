#pragma once

#include "linkconstants.h"

#include <QRect>
#include <QSize>
#include <array>

// Where the server window's clickable controls stand, in pixels, each inside its parent: the
// window, its panels and the alarm panel's frames. The end-to-end tests click by the same values.
namespace ServerLayout {
// In the window.
inline constexpr QRect CONNECTIONS_PANEL(8, 8, 385, 217);
inline constexpr QRect SETTINGS_PANEL(400, 8, 345, 161);
inline constexpr QRect ALARMS_PANEL(400, 176, 345, 257);
inline constexpr QRect EXIT_BUTTON(656, 440, 89, 33);
// In the connections panel: the grid, its rows and its columns (row and column 0 the headers).
inline constexpr QRect GRID(8, 32, 369, 177);
inline constexpr int GRID_ROW_HEIGHT = 16;
inline constexpr std::array<int, 5> GRID_COLUMN_WIDTHS = {33, 120, 80, 40, 80};
// In the settings panel, the listener on the right.
inline constexpr QRect PORT_FIELD(264, 80, 73, 25);
inline constexpr QRect LISTEN_BUTTON(264, 120, 73, 32);

// In the alarm panel: Fram_SG1, which holds the unit frame Fram_SG2 and the command buttons.
inline constexpr QRect FRAME_SG1(8, 32, 329, 217);
inline constexpr QRect FRAME_SG2(8, 48, 313, 65);
// The unit buttons in Fram_SG2.
inline constexpr int UNIT_Y = 32;
inline constexpr std::array<int, ALARM_UNIT_COUNT> UNIT_X = {8, 46, 83, 121, 159, 196, 234, 272};
inline constexpr QSize UNIT_SIZE(33, 25);
// The command buttons in Fram_SG1: 0, 2, 4 in the first row, 1, 3, 5 in the second, so that
// pairs stand in columns.
inline constexpr std::array<int, 3> COMMAND_X = {24, 128, 232};
inline constexpr std::array<int, 2> COMMAND_Y = {128, 168};
inline constexpr QSize COMMAND_SIZE(73, 33);
} // namespace ServerLayout
