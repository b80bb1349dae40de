// The Foliage filter's pixel arithmetic, the same for every code path and
// sample depth (framework/pixel_walk.h runs it).
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "framework/sample_scale.h"

namespace foliage {

// Strengths within +-kNarrowStrength keep every product of the push inside
// int32 (at 8192: greenness <= 9527, (g - b) * e <= 19.5 million, push
// quotient * strength <= 1.6 billion). Anything else goes through the
// 64-bit op, which gives the same pixels where both apply.
constexpr int32_t kNarrowStrength = 8192;

inline bool FitsInt32(int32_t strength) {
  return strength >= -kNarrowStrength && strength <= kNarrowStrength;
}

// In the 64-bit op the quotient trunc((g - b) * e / 100) is limited to
// +-2^31 before it meets the strength, so its product stays inside int64.
// The limit changes no pixel: a quotient that large needs a strength above
// 10^8, and the push is then far beyond 8192, where every channel it touches
// is already pinned to 0 or 2047.
constexpr int64_t kWideQuotientLimit = int64_t(1) << 31;

// Int is int32_t (strengths within kNarrowStrength) or int64_t (any).
template <class Int>
struct PixelOp {
  static_assert(std::is_same_v<Int, int32_t> || std::is_same_v<Int, int64_t>);

  Int strength;     // "slider1val", percent
  int32_t variant;  // "popup": 0, 1 or 2; any other value leaves pixels as they are

  void BeginRow(int32_t) {}

  // The colour push: grows with how far green exceeds blue (negative where
  // blue exceeds green), scaled by the strength and capped from above only.
  Int Push(int32_t r, int32_t g, int32_t b) const {
    const int32_t mean = (r + g + b) / 3;
    Int greenness = strength + Int(g - mean - 30);
    if (greenness < 0) greenness = 0;
    Int quotient = Int(g - b) * greenness / 100;
    if constexpr (std::is_same_v<Int, int64_t>) {
      quotient = std::clamp(quotient, -kWideQuotientLimit, kWideQuotientLimit);
    }
    Int push = quotient * strength / 120;
    const Int cap = 6 * strength;
    return push > cap ? cap : push;
  }

  void Pixel(int32_t r, int32_t g, int32_t b, int32_t out[3]) const {
    Int red = r, green = g, blue = b;
    if (variant >= 0 && variant <= 2) {
      const Int p = Push(r, g, b);
      switch (variant) {
        case 0:  // the strongest shift to yellow
          red += p / 2;
          green += p / 4;
          blue -= p;
          break;
        case 1:  // lighter, blue left alone
          red += 2 * p / 3;
          green += p / 2;
          break;
        default:  // the greenest
          red += p / 4;
          green += p / 2;
          blue -= p / 4;
          break;
      }
    }
    out[0] = ClampWork(red);
    out[1] = ClampWork(green);
    out[2] = ClampWork(blue);
  }

  static int32_t ClampWork(Int v) { return int32_t(std::clamp<Int>(v, 0, ipm::kWorkMax)); }
};

}  // namespace foliage
