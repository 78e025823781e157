#pragma once

#include "serverlayout.h"
#include "terminallayout.h"

#include <QPoint>

// Where the user clicks, in window coordinates: a control's panel origin plus the control's
// place in it plus about half its size.
// Both programs centre their windows: they are placed side by side so that neither covers
// the other's controls.
inline constexpr QPoint SERVER_PLACE(0, 0);
inline constexpr QPoint TERMINAL_PLACE(780, 0);

namespace ServerPoints {
using namespace ServerLayout;
// The middle of a control at `place` inside a parent at `origin`, rounded down.
inline constexpr QPoint Middle(const QPoint& origin, const QRect& place)
{
    return origin + place.topLeft() + QPoint(place.width() / 2, place.height() / 2);
}
// "服务器运行参数设定": the port field and the listen button.
inline constexpr QPoint PORT_FIELD = Middle(SETTINGS_PANEL.topLeft(), ServerLayout::PORT_FIELD);
inline constexpr QPoint LISTEN = Middle(SETTINGS_PANEL.topLeft(), LISTEN_BUTTON);
// "设备连接情况" holds the grid; its rows stand under a one-pixel frame, row 0 is the header; a
// row is clicked 40 pixels into the address column, after the number and time columns.
inline constexpr int GRID_X =
    CONNECTIONS_PANEL.x() + GRID.x() + 1 + GRID_COLUMN_WIDTHS[0] + GRID_COLUMN_WIDTHS[1] + 40;
inline constexpr int GRID_TOP = CONNECTIONS_PANEL.y() + GRID.y() + 1;
inline constexpr int ROW_HEIGHT = GRID_ROW_HEIGHT;
inline constexpr QPoint Row(int r)
{
    return {GRID_X, GRID_TOP + r * ROW_HEIGHT + ROW_HEIGHT / 2};
}
// "报警器操作" holds Fram_SG1, which holds Fram_SG2 with the unit buttons, clicked on their
// round mark at the left.
inline constexpr QPoint UNITS_ORIGIN =
    ALARMS_PANEL.topLeft() + FRAME_SG1.topLeft() + FRAME_SG2.topLeft();
inline constexpr QPoint Unit(int n)
{
    return UNITS_ORIGIN + QPoint(UNIT_X[size_t(n - 1)] + 8, UNIT_Y + UNIT_SIZE.height() / 2);
}
// The command buttons in Fram_SG1.
inline constexpr QPoint Command(int b)
{
    return Middle(ALARMS_PANEL.topLeft() + FRAME_SG1.topLeft(),
                  QRect(QPoint(COMMAND_X[size_t(b / 2)], COMMAND_Y[size_t(b % 2)]), COMMAND_SIZE));
}
inline constexpr QPoint EXIT = Middle(QPoint(0, 0), EXIT_BUTTON);
} // namespace ServerPoints

namespace TerminalPoints {
// "服务器端联接信息" holds Cmd_NIC_Connect.
inline constexpr QPoint CONNECT = ServerPoints::Middle(TerminalLayout::SERVER_LINK_PANEL.topLeft(),
                                                       TerminalLayout::CONNECT_BUTTON);
} // namespace TerminalPoints

namespace BoxPoints {
// A Yes/No box lays out "是(Y)" left of "否(N)" at its bottom right: 12 pixels of margin,
// buttons 79 x 23 with 7 between them. Measured on the Fusion style with WenQuanYi.
inline constexpr int YES_FROM_RIGHT = 12 + 79 + 7 + 40;
inline constexpr int YES_FROM_BOTTOM = 12 + 12;
} // namespace BoxPoints
