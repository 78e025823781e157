#pragma once

// The bare button fills its window, away from the server's window so that both can be clicked
// in turn: the benchmark clicks the middle of it.
namespace BareButtonGeometry {
inline constexpr int LEFT = 1100; // pixels on the 1600 x 1024 virtual screen
inline constexpr int TOP = 700;
inline constexpr int WIDTH = 240; // pixels
inline constexpr int HEIGHT = 120;
} // namespace BareButtonGeometry
