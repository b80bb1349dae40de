// The picked colour as 8-bit levels, shared by Prepare and every kernel so
// that both derive the same levels from the same three doubles.
#pragma once

#include <array>
#include <cstdint>

namespace neutralizer {

// trunc(255 * component). The host is expected to hand over components in
// 0..1; anything else (negative, above 1, infinite or NaN) is limited to the
// levels 0..255 before the conversion to an integer, NaN reading as 0.
inline int32_t ColorLevel(double component) {
  const double scaled = 255.0 * component;
  if (!(scaled > 0.0)) return 0;  // also NaN
  if (scaled >= 255.0) return 255;
  return int32_t(scaled);  // truncates toward zero
}

// Levels of the red, green and blue components, in that order.
inline std::array<int32_t, 3> ColorLevels(const double rgb[3]) {
  return {ColorLevel(rgb[0]), ColorLevel(rgb[1]), ColorLevel(rgb[2])};
}

}  // namespace neutralizer
