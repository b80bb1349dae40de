// The Photo Styler Varitone's pixel arithmetic, the same for every code path
// and sample depth (framework/pixel_walk.h runs it): the input curve, a pull
// towards grey, one of seven style formulas over the style curve, and the
// colour strength. The steps are separate functions so that each can be
// checked on its own; PixelOp chains them.
#pragma once

#include <algorithm>
#include <cstdint>

#include "framework/sample_scale.h"

namespace photo_styler {

constexpr int32_t kStyleCount = 7;

struct Rgb {
  int32_t r, g, b;
};

// k = 80 + 2 * amount / 3: 80 at amount 0, 140 at the default 90, 146 at 100.
// The tables hold 0..2047 after Prepare and their own index (-2048..4094)
// before it, so styled values lie within -2815..4861 and their distances from
// the luminance stay below 7700; limited to +-2^18, k keeps every product
// inside int32. Beyond that limit any nonzero distance already saturates the
// output, so the limit changes no pixel.
inline int32_t StrengthFactor(int32_t amount) {
  constexpr int64_t kLimit = int64_t(1) << 18;
  return int32_t(std::clamp<int64_t>(80 + 2 * int64_t(amount) / 3, -kLimit, kLimit));
}

// (r + 2g + b) / 4. The sum is never negative for the input values; for
// styled values it may be, with tables other than Prepare's, and the
// arithmetic shift then floors, which is still defined.
inline int32_t Luminance(int32_t r, int32_t g, int32_t b) { return (r + 2 * g + b) >> 2; }

// A channel pulled to 60 % of its distance from grey; 3/5 truncates exactly
// as 60/100 does.
inline int32_t PullToGrey(int32_t c, int32_t L) { return L + 3 * (c - L) / 5; }

// Step of the strength: the distance from the styled luminance times k/50,
// not yet clamped.
inline int32_t Strengthen(int32_t c, int32_t L2, int32_t k) { return L2 + (c - L2) * k / 50; }

// The style formulas on the pulled colour d with its luminance L, looking up
// `curve` (styleCurve at index 0). Any style outside 0..6 leaves d as it is.
// The formulas stay inside the table for any tables Prepare builds; the index
// is held to the table's range all the same, so no content can make a
// look-up leave it.
inline Rgb ApplyStyle(int32_t style, Rgb d, int32_t L, const int32_t* curve) {
  auto S = [curve](int32_t i) { return curve[std::clamp(i, -2048, 4094)]; };
  int32_t r, g, b;
  switch (style) {
    case 0: {
      const int32_t r1 = S(d.r);
      g = S(d.g);
      b = S((d.b - r1) / 3 + g);
      r = r1 + g / 8 - b / 8;
      break;
    }
    case 1:
      r = S(2 * d.r - L - d.g / 8 + d.b / 8);
      g = S(d.g + r / 8 - d.b / 8);
      b = S(d.b);
      break;
    case 2:
      g = S((d.b + 2 * d.g) / 3);
      b = S(d.b);
      r = S(d.r) + g / 4 - g / 3;
      break;
    case 3:
      g = S(d.g);
      r = S(d.r);
      b = S((g + 2 * d.b) / 3);
      break;
    case 4:
      r = S(d.r);
      b = S(d.b + d.b / 8 - r / 5);
      g = S(d.g) - b / 8 + r / 8;
      break;
    case 5: {
      const int32_t r1 = S(d.r);
      b = S(d.b);
      g = S(d.g + (d.g - r1) / 3);
      r = r1 + g / 8 - b / 8;
      break;
    }
    case 6:
      r = S(d.r + (d.g - d.b) / 3);
      b = S(4 * d.b / 5);  // 8/10, reduced
      g = S(9 * d.g / 10) + r / 8 - b / 8;
      break;
    default:
      return d;
  }
  return {r, g, b};
}

struct PixelOp {
  const int32_t* input;  // inputCurve, at index 0
  const int32_t* style;  // styleCurve, at index 0
  int32_t styleIndex;    // the "popup" value
  int32_t k;             // StrengthFactor(amount)

  void BeginRow(int32_t) {}

  void Pixel(int32_t vR, int32_t vG, int32_t vB, int32_t out[3]) const {
    const int32_t aR = input[vR];
    const int32_t aG = input[vG];
    const int32_t aB = input[vB];
    const int32_t L = Luminance(aR, aG, aB);
    const Rgb d{PullToGrey(aR, L), PullToGrey(aG, L), PullToGrey(aB, L)};
    const Rgb s = ApplyStyle(styleIndex, d, L, style);
    const int32_t L2 = Luminance(s.r, s.g, s.b);
    out[0] = ipm::ClampWork(Strengthen(s.r, L2, k));
    out[1] = ipm::ClampWork(Strengthen(s.g, L2, k));
    out[2] = ipm::ClampWork(Strengthen(s.b, L2, k));
  }
};

}  // namespace photo_styler
