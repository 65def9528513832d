// The app's angle constants. Pi is the single-precision value rounded toward zero, 3.1415925,
// not the nearest one (3.1415927), and its halves and quarters likewise: the thresholds and
// cone edges of the measuring code are defined against these exact values.
#pragma once

namespace vantri {

inline constexpr float kPi = 3.1415925f;
inline constexpr float kHalfPi = 1.5707963f;
inline constexpr float kQuarterPi = 0.7853981f;

} // namespace vantri
