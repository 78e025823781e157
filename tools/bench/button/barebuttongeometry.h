#pragma once

// The bare button fills its window: the benchmark clicks the middle of it.
namespace BareButtonGeometry {
inline constexpr int WIDTH = 240; // pixels
inline constexpr int HEIGHT = 120;
} // namespace BareButtonGeometry
