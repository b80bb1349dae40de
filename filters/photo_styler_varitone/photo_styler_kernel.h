// The Photo Styler Varitone's pixel arithmetic, the same for every code path
// and sample depth (framework/pixel_walk.h runs it): the input curve, a pull
// towards grey, one of seven style formulas over the style curve, and the
// colour strength.
#pragma once

#include <algorithm>
#include <cstdint>

#include "framework/sample_scale.h"

namespace photo_styler {

constexpr int32_t kStyleCount = 7;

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

struct PixelOp {
  const int32_t* input;  // inputCurve, at index 0
  const int32_t* style;  // styleCurve, at index 0
  int32_t styleIndex;    // 0..6; any other value leaves the pulled colour unstyled
  int32_t k;             // StrengthFactor(amount)

  // The style formulas stay inside the table for any tables Prepare builds;
  // the index is held to the table's range all the same, so no table content
  // can make a look-up leave it.
  int32_t S(int32_t i) const { return style[std::clamp(i, -2048, 4094)]; }

  void BeginRow(int32_t) {}

  void Pixel(int32_t vR, int32_t vG, int32_t vB, int32_t out[3]) const {
    const int32_t aR = input[vR];
    const int32_t aG = input[vG];
    const int32_t aB = input[vB];
    // Operands are never negative here: the shift is a division by 4.
    const int32_t L = (aR + 2 * aG + aB) >> 2;
    // Pull each channel to 60 % of its distance from grey.
    const int32_t dR = L + 60 * (aR - L) / 100;
    const int32_t dG = L + 60 * (aG - L) / 100;
    const int32_t dB = L + 60 * (aB - L) / 100;

    int32_t r, g, b;
    switch (styleIndex) {
      case 0: {
        const int32_t r1 = S(dR);
        g = S(dG);
        b = S((dB - r1) / 3 + g);
        r = r1 + g / 8 - b / 8;
        break;
      }
      case 1:
        r = S(2 * dR - L - dG / 8 + dB / 8);
        g = S(dG + r / 8 - dB / 8);
        b = S(dB);
        break;
      case 2:
        g = S((dB + 2 * dG) / 3);
        b = S(dB);
        r = S(dR) + g / 4 - g / 3;
        break;
      case 3:
        g = S(dG);
        r = S(dR);
        b = S((g + 2 * dB) / 3);
        break;
      case 4:
        r = S(dR);
        b = S(dB + dB / 8 - r / 5);
        g = S(dG) - b / 8 + r / 8;
        break;
      case 5: {
        const int32_t r1 = S(dR);
        b = S(dB);
        g = S(dG + (dG - r1) / 3);
        r = r1 + g / 8 - b / 8;
        break;
      }
      case 6:
        r = S(dR + (dG - dB) / 3);
        b = S(8 * dB / 10);
        g = S(9 * dG / 10) + r / 8 - b / 8;
        break;
      default:
        r = dR;
        g = dG;
        b = dB;
        break;
    }

    // Strength: the styled colour's distance from its own luminance times k/50.
    // The sum may be negative for tables other than Prepare's; >> 2 then
    // floors, which is still defined.
    const int32_t L2 = (r + 2 * g + b) >> 2;
    out[0] = ipm::ClampWork(L2 + (r - L2) * k / 50);
    out[1] = ipm::ClampWork(L2 + (g - L2) * k / 50);
    out[2] = ipm::ClampWork(L2 + (b - L2) * k / 50);
  }
};

}  // namespace photo_styler
