// Reflector Soft Gold: where the effect falls off. The blend weight grows
// linearly along the light direction (cs, sn) from a line through the image
// centre, and a small per-pixel dither breaks up its steps.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "framework/kernel_level.h"

namespace reflector {

constexpr int32_t kFullWeight = 2048;
// The weight on the centre line before shift and dither: 1022, not 1024.
constexpr int32_t kCentreWeight = 1022;

// The light angle in radians, close to (angle + 90) degrees. Evaluated in
// double, step by step in this order: subtract, multiply, divide, add, divide.
inline double LightAngleRadians(int32_t lightAngle) {
  return ((double(lightAngle) - 50.0) * 47.2 / 180.0 + 36.7) / 15.0;
}

struct Direction {
  int32_t sn;  // trunc(sin θ × 1000), per row of distance
  int32_t cs;  // trunc(cos θ × 1000), per column of distance
};

inline Direction LightDirection(int32_t lightAngle) {
  const double theta = LightAngleRadians(lightAngle);
  // The casts truncate toward zero; both products lie within ±1000.
  return {int32_t(std::sin(theta) * 1000.0), int32_t(std::cos(theta) * 1000.0)};
}

// What a render derives once from the image size and three controls.
// 64-bit throughout: an image size or control value from a hostile host
// leaves int32 in these products, real images and controls never do.
struct Falloff {
  int64_t cx = 0;  // trunc((width - 1) / 2)
  int64_t cy = 0;  // trunc((height - 1) / 2)
  Direction direction{0, 0};
  int64_t scale = 1;  // D, the distance (× 1000) per step of weight; never 0
  int64_t shift = 0;  // off, added to every weight
};

// |distance / D| never exceeds 2^43 for any int32 rectangle and image (at
// most 2^33 pixels of distance, 1000 per pixel), so a shift limited to
// ±2^46 gives the same clamped weights as an unlimited one.
constexpr int64_t kShiftLimit = int64_t(1) << 46;

inline Falloff MakeFalloff(int32_t imageWidth, int32_t imageHeight, int32_t lightAngle,
                           int32_t gradientShift, int32_t gradientSpread) {
  Falloff f;
  f.cx = (int64_t(imageWidth) - 1) / 2;
  f.cy = (int64_t(imageHeight) - 1) / 2;
  f.direction = LightDirection(lightAngle);
  const int64_t sigma = f.cx + f.cy;
  const int64_t spread = int64_t(gradientSpread) + 10;
  // Images only a few pixels across give D = 0 (sigma × spread below 110):
  // the falloff then takes the shortest scale there is, 1, a hard step
  // through the centre, as its length shrinks with the image.
  f.scale = sigma * spread / 110;
  if (f.scale == 0) f.scale = 1;
  // "slider3val" at -10, outside its range, would divide the shift by zero;
  // the divisor 1 continues the shifts of -9.
  const int64_t shiftDivisor = spread != 0 ? spread : 1;
  const int64_t half = (int64_t(gradientShift) - 50) * sigma / shiftDivisor;
  f.shift = 2 * std::clamp(half, -kShiftLimit / 2, kShiftLimit / 2);
  return f;
}

inline namespace IPM_LEVEL_NAMESPACE {

// The distance along the light direction (× 1000) of pixel (x, y) from the
// centre; exact in 64 bits for every int32 coordinate.
inline int64_t Distance(const Falloff& f, int32_t x, int32_t y) {
  return (int64_t(x) - f.cx) * f.direction.cs + (int64_t(y) - f.cy) * f.direction.sn;
}

inline bool FitsInt32Quotient(int64_t v) { return v > INT32_MIN && v <= INT32_MAX; }

// W: trunc(distance / D) + dither + shift + 1022, clamped to 0..2048.
inline int32_t FalloffWeight(int64_t distance, int64_t scale, int64_t shift, int32_t dither) {
  // A 32-bit division whenever both fit, which is every real image.
  const int64_t steps = FitsInt32Quotient(distance) && FitsInt32Quotient(scale)
                            ? int64_t(int32_t(distance) / int32_t(scale))
                            : distance / scale;
  return int32_t(std::clamp<int64_t>(steps + dither + shift + kCentreWeight, 0, kFullWeight));
}

// The dither generator: a 32-bit linear congruential sequence seeded per
// request with x + y of the rectangle, stepped once per pixel in raster
// order; each step yields r = 0..3.
class Dither {
 public:
  explicit Dither(uint32_t seed) : q_(seed) {}
  static Dither ForRectangle(int32_t x, int32_t y) { return Dither(uint32_t(x) + uint32_t(y)); }

  int32_t Next() {
    q_ = q_ * 214013u + 2531011u;
    return int32_t((q_ >> 16) & 32767u) % 4;
  }
  uint32_t State() const { return q_; }

 private:
  uint32_t q_;
};

}  // namespace IPM_LEVEL_NAMESPACE
}  // namespace reflector
