// The White Neutralizer's pixel arithmetic, the same for every code path and
// sample depth (framework/pixel_walk.h runs it): each channel through the
// protection curve and its own balance curve, then a pull toward the grey of
// the balanced pixel that grows the more the pixel resembles the picked
// colour.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

#include "framework/sample_scale.h"
#include "white_color.h"

namespace neutralizer {

// The weight never exceeds 120 (its value at distance 0), so a larger cap
// changes nothing; below -2^19 every pixel that is not already grey leaves
// 0..2047 and clamps to the same end, and the mix products stay inside int32.
constexpr int64_t kMaxCap = 120;
constexpr int64_t kMinCap = -(int64_t(1) << 19);

// What a render derives once from the pull amount and the picked colour.
struct PullSettings {
  std::array<int32_t, 3> level;  // tR, tG, tB
  int32_t meanLevel;             // pm
  int32_t cap;                   // upper limit of the weight, in percent
  int32_t spread;                // tolerance of the distance
};

inline PullSettings MakePullSettings(int32_t neutralizeAmount, const double whiteColor[3]) {
  PullSettings s{};
  s.level = ColorLevels(whiteColor);
  s.meanLevel = (s.level[0] + s.level[1] + s.level[2]) / 3;
  const int64_t amount = neutralizeAmount;
  const int64_t cap = std::min(2 * amount, amount / 2 + 50);
  s.cap = int32_t(std::clamp(cap, kMinCap, kMaxCap));
  // For amounts of 0 and below the cap is 0 or negative and alone decides the
  // weight, whatever the distance; there a spread of zero or less (amounts of
  // -50 and below) is replaced by 1, which changes no result.
  s.spread = int32_t(std::clamp<int64_t>(amount + 50, 1, INT32_MAX));
  return s;
}

struct PixelOp {
  const int32_t* protect;  // protectCurve, at index 0
  const int32_t* red;      // redBalanceCurve, at index 0
  const int32_t* green;    // greenBalanceCurve, at index 0
  const int32_t* blue;     // blueBalanceCurve, at index 0
  PullSettings settings;

  void BeginRow(int32_t) {}

  // D: how far the protected pixel is from the picked colour, in 8-bit
  // levels of red minus blue, red minus green and brightness. The brightness
  // term divides by 224, so it stays near the picked colour's mean level.
  int32_t Distance(int32_t pR, int32_t pG, int32_t pB) const {
    const std::array<int32_t, 3>& t = settings.level;
    const int32_t aRB = 2 * ((pR - pB) / 8 - (t[0] - t[2]));
    const int32_t aRG = 2 * ((pR - pG) / 8 - (t[0] - t[1]));
    const int32_t aL = (pR + pG + pB) / 224 - settings.meanLevel;
    return std::abs(aRB) + std::abs(aRG) + std::abs(aL);
  }

  // W: the share in percent of the grey in the output.
  int32_t Weight(int32_t distance) const {
    int32_t w = 120 - 40 * distance / settings.spread;
    if (w < 0) w = 0;
    if (w > settings.cap) w = settings.cap;
    return w;
  }

  void Pixel(int32_t r, int32_t g, int32_t b, int32_t out[3]) const {
    const int32_t pR = protect[r];
    const int32_t pG = protect[g];
    const int32_t pB = protect[b];
    const int32_t qR = red[pR];
    const int32_t qG = green[pG];
    const int32_t qB = blue[pB];
    const int32_t grey = (qR + qG + qB) / 3;
    const int32_t w = Weight(Distance(pR, pG, pB));
    const int32_t greyPart = w * grey;
    const int32_t keep = 100 - w;
    out[0] = ipm::ClampWork((greyPart + keep * qR) / 100);
    out[1] = ipm::ClampWork((greyPart + keep * qG) / 100);
    out[2] = ipm::ClampWork((greyPart + keep * qB) / 100);
  }
};

}  // namespace neutralizer
