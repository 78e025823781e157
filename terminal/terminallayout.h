#pragma once

#include <QRect>

// Where the terminal window's clicked controls stand, in pixels, each inside its parent. The
// end-to-end tests click by the same values.
namespace TerminalLayout {
// In the window: the panel "服务器端联接信息".
inline constexpr QRect SERVER_LINK_PANEL(384, 8, 369, 137);
// In that panel, below its 23-pixel caption band: the switch Cmd_NIC_Connect.
inline constexpr QRect CONNECT_BUTTON(264, 35, 89, 33);
} // namespace TerminalLayout
