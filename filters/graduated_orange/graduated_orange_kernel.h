// The Graduated Orange filter's pixel arithmetic, the same for every code
// path and sample depth (framework/pixel_walk.h runs it): a gradient
// position from the pixel's place in the whole picture plus a small dither,
// a tint weight for that position, and the tint's offsets weighted by the
// pixel's mean level and the strength.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "framework/sample_scale.h"

namespace graduated_orange {

// The gradient's frame for one picture: centre, normaliser and direction.
struct Geometry {
  int32_t cx;
  int32_t cy;
  int32_t d;    // cx + cy; 1 for pictures without a usable centre distance
  int32_t sin;  // 1000 sin(theta), truncated
  int32_t cos;  // 1000 cos(theta), truncated
};

// theta is close to rotation + 90 degrees, so the default 180 puts the tint
// at the top. A picture at most 2 pixels wide and high has cx + cy = 0: its
// pixels all sit at the centre, so they take the centre's gradient position
// (the direction becomes 0 and the normaliser 1), as the middle of any
// larger picture does.
inline Geometry MakeGeometry(int32_t width, int32_t height, int32_t rotation) {
  Geometry g{};
  g.cx = int32_t((int64_t(width) - 1) / 2);
  g.cy = int32_t((int64_t(height) - 1) / 2);
  const int64_t d = int64_t(g.cx) + g.cy;
  if (d <= 0) {
    g.d = 1;
    return g;
  }
  g.d = int32_t(std::min<int64_t>(d, INT32_MAX));
  const double theta = ((double(rotation) - 50) * 47.2 / 180 + 36.7) / 15;
  g.sin = int32_t(1000 * std::sin(theta));
  g.cos = int32_t(1000 * std::cos(theta));
  return g;
}

// N / D matters only until the gradient position reaches its clamp: with
// the dither 0..5 and the +1021, any |N / D| >= 1028 pins it to 0 or 2048.
// N is therefore limited to +-1100 D before the division.
constexpr int64_t kQuotientReach = 1100;

// The largest tone weight any table can hand out: 66..199 once Prepare has
// run, the identity 0..2047 before.
constexpr int64_t kToneWeightBound = 2047;

// True when int32 arithmetic holds every product for this picture, strength
// and offset curves (largest magnitude `offsetBound` over weights 0..2048):
// k * offset, trunc(k * offset / 200) * strength and N / D. Otherwise the
// 64-bit op runs; both give the same pixels where both apply.
inline bool FitsInt32(const Geometry& geometry, int32_t strength, int64_t offsetBound) {
  const int64_t weighted = kToneWeightBound * offsetBound;
  const int64_t strengthMagnitude = strength < 0 ? -int64_t(strength) : int64_t(strength);
  return kQuotientReach * geometry.d <= INT32_MAX && weighted <= INT32_MAX &&
         (weighted / 200) * strengthMagnitude <= INT32_MAX;
}

// The dither: a linear congruential generator stepped once per pixel in
// raster order over the request, seeded with rect.x + rect.y.
inline uint32_t NextDither(uint32_t state) { return state * 214013u + 2531011u; }
inline int32_t DitherValue(uint32_t state) { return int32_t((state >> 16) & 32767u) % 6; }

// In the 64-bit op trunc(k * offset / 200) is limited to +-2^31 before it
// meets the strength, so its product stays inside int64. The limit changes
// no pixel: with any nonzero strength such a term adds more than 2^31 / 80
// levels, pinning the channel to 0 or 2047 either way.
constexpr int64_t kWideTermLimit = int64_t(1) << 31;

// Int is int32_t when FitsInt32 holds, int64_t otherwise.
template <class Int>
struct PixelOp {
  static_assert(std::is_same_v<Int, int32_t> || std::is_same_v<Int, int64_t>);

  const int32_t* transition;  // each table at its entry for input 0
  const int32_t* toneWeight;
  const int32_t* offset[3];   // red, green, blue
  int32_t strength;
  Geometry geometry;
  int32_t firstColumn;  // rect.x
  uint32_t dither;      // generator state
  int64_t n = 0;        // (x - cx) COS + (y - cy) SIN of the next pixel

  void BeginRow(int32_t y) {
    n = (int64_t(firstColumn) - geometry.cx) * geometry.cos +
        (int64_t(y) - geometry.cy) * geometry.sin;
  }

  // trunc(N / D), limited to +-kQuotientReach.
  int32_t Quotient() const {
    const int64_t reach = kQuotientReach * geometry.d;
    const int64_t limited = std::clamp(n, -reach, reach);
    if constexpr (std::is_same_v<Int, int32_t>) {
      return int32_t(limited) / geometry.d;
    } else {
      return int32_t(limited / geometry.d);
    }
  }

  void Pixel(int32_t r, int32_t g, int32_t b, int32_t out[3]) {
    dither = NextDither(dither);
    const int32_t position = std::clamp(DitherValue(dither) + Quotient() + 1021, 0, 2048);
    n += geometry.cos;
    const int32_t weight = transition[position];
    const Int k = toneWeight[(r + g + b) / 3];
    const int32_t in[3] = {r, g, b};
    for (int c = 0; c < 3; ++c) {
      Int term = k * offset[c][weight] / 200;
      if constexpr (std::is_same_v<Int, int64_t>) {
        term = std::clamp(term, -kWideTermLimit, kWideTermLimit);
      }
      const Int tinted = in[c] + term * strength / 80;
      out[c] = int32_t(std::clamp<Int>(tinted, 0, ipm::kWorkMax));
    }
  }
};

}  // namespace graduated_orange
