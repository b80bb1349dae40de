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

  // The quotients are those of the documented formulas, in reduced form:
  // 125/80 = 25/16, 120/80 = 3/2, 150/80 = 15/8, 8/26 = 4/13, 2/26 = 1/13
  // truncate identically; samples and warmth entries are never negative,
  // so their quotients are taken unsigned.
  void Pixel(int32_t r, int32_t g, int32_t b, int32_t out[3]) const {
    const auto m = int32_t(uint32_t(r + g + b) / 3u);
    const auto a = uint32_t(warmth[m]);
    const auto warmRed = int32_t(4u * a / 13u);
    const auto warmRest = int32_t(a / 13u);
    const int32_t iR = m + 25 * (r - m) / 16 + warmRed;
    const int32_t iG = m + 3 * (g - m) / 2 + warmRest;
    const int32_t iB = m + 15 * (b - m) / 8 - warmRest;
    // >> 7 on a signed value: an arithmetic shift, floor division by 128.
    out[0] = ipm::ClampWork((contrast[iR] * weight + r * keep) >> 7);
    out[1] = ipm::ClampWork((contrast[iG] * weight + g * keep) >> 7);
    out[2] = ipm::ClampWork((contrast[iB] * weight + b * keep) >> 7);
  }
};

}  // namespace skylight
