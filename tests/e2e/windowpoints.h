#pragma once

#include <QPoint>

// Where the user clicks, in window coordinates: a control's panel origin plus the control's
// place in it plus about half its size.
// Both programs centre their windows: they are placed side by side so that neither covers
// the other's controls.
inline constexpr QPoint SERVER_PLACE(0, 0);
inline constexpr QPoint TERMINAL_PLACE(780, 0);

namespace ServerPoints {
// "服务器运行参数设定" at 400, 8: the port field at 264, 80 (73 x 25), the listen button at
// 264, 120 (73 x 32).
inline constexpr QPoint PORT_FIELD(400 + 264 + 36, 8 + 80 + 12);
inline constexpr QPoint LISTEN(400 + 264 + 36, 8 + 120 + 16);
// "设备连接情况" at 8, 8 holds the grid at 8, 32; rows are 16 pixels high under a one-pixel
// frame, row 0 is the header; the address column starts after 33 + 120 pixels.
inline constexpr int GRID_X = 8 + 8 + 1 + 33 + 120 + 40;
inline constexpr int GRID_TOP = 8 + 32 + 1;
inline constexpr int ROW_HEIGHT = 16;
inline constexpr QPoint row(int r)
{
    return {GRID_X, GRID_TOP + r * ROW_HEIGHT + ROW_HEIGHT / 2};
}
// "报警器操作" at 400, 176 holds Fram_SG1 at 8, 32, which holds Fram_SG2 at 8, 48; the unit
// buttons stand in it at y 32 (33 x 25), clicked on their round mark at the left.
inline constexpr int UNIT_X[] = {8, 46, 83, 121, 159, 196, 234, 272};
inline constexpr QPoint unit(int n)
{
    return {400 + 8 + 8 + UNIT_X[n - 1] + 8, 176 + 32 + 48 + 32 + 12};
}
// The command buttons in Fram_SG1 (73 x 33): 0, 2, 4 at y 128, 1, 3, 5 at y 168.
inline constexpr int COMMAND_X[] = {24, 128, 232};
inline constexpr int COMMAND_Y[] = {128, 168};
inline constexpr QPoint command(int b)
{
    return {400 + 8 + COMMAND_X[b / 2] + 36, 176 + 32 + COMMAND_Y[b % 2] + 16};
}
inline constexpr QPoint EXIT(656 + 44, 440 + 16);
} // namespace ServerPoints

namespace TerminalPoints {
// "服务器端联接信息" at 384, 8 holds Cmd_NIC_Connect at 264, 35 (89 x 33).
inline constexpr QPoint CONNECT(384 + 264 + 44, 8 + 35 + 16);
} // namespace TerminalPoints

namespace BoxPoints {
// A Yes/No box lays out "是(Y)" left of "否(N)" at its bottom right: 12 pixels of margin,
// buttons 79 x 23 with 7 between them. Measured on the Fusion style with WenQuanYi.
inline constexpr int YES_FROM_RIGHT = 12 + 79 + 7 + 40;
inline constexpr int YES_FROM_BOTTOM = 12 + 12;
} // namespace BoxPoints
