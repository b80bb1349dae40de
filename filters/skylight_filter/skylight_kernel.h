// The Skylight Filter's pixel arithmetic, the same for every code path and
// sample depth (framework/pixel_walk.h runs it).
#pragma once

#include <algorithm>
#include <cstdint>

#include "framework/sample_scale.h"

namespace skylight {

// The mix weight out of 128 for a strength in percent. Strengths outside
// 0..100 extrapolate the mix; the weight is limited where the products of the
// mix would leave the int32 range.
inline int32_t MixWeight(int32_t strength) {
  constexpr int64_t kLimit = int64_t(1) << 19;
  return int32_t(std::clamp<int64_t>(int64_t(strength) * 128 / 100, -kLimit, kLimit));
}

struct PixelOp {
  const int32_t* contrast;  // contrastCurve, at index 0
  const int32_t* warmth;    // warmthCurve, at index 0
  int32_t weight;           // s, 0..128 for strengths 0..100
  int32_t keep;             // 128 - s

  void BeginRow(int32_t) {}

  void Pixel(int32_t r, int32_t g, int32_t b, int32_t out[3]) const {
    const int32_t m = (r + g + b) / 3;
    const int32_t a = warmth[m];
    const int32_t iR = m + 125 * (r - m) / 80 + 8 * a / 26;
    const int32_t iG = m + 120 * (g - m) / 80 + 2 * a / 26;
    const int32_t iB = m + 150 * (b - m) / 80 - 2 * a / 26;
    // >> 7 on a signed value: an arithmetic shift, floor division by 128.
    out[0] = ipm::ClampWork((contrast[iR] * weight + r * keep) >> 7);
    out[1] = ipm::ClampWork((contrast[iG] * weight + g * keep) >> 7);
    out[2] = ipm::ClampWork((contrast[iB] * weight + b * keep) >> 7);
  }
};

}  // namespace skylight
