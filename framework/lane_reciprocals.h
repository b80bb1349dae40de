// Divisions by constants in 16-bit lanes as multiplications by reciprocals,
// for the lane forms of every level (framework/run_sse2.h,
// framework/run_mmx.h): the multipliers and shifts, each checked over every
// 16-bit value at compile time.
#pragma once

#include <cstdint>

#include "framework/kernel_level.h"

namespace ipm {
inline namespace IPM_LEVEL_NAMESPACE {
namespace lanes {

// Multiplier and shift with floor(y / kDivisor) = (y * M) >> (16 + kShift)
// for every 16-bit y, for the divisors the kernels use (checked below over
// all of them at compile time).
template <int kDivisor>
struct Reciprocal16;
template <>
struct Reciprocal16<3> {
  static constexpr uint32_t kMultiplier = 43691;
  static constexpr int kShift = 1;
};
template <>
struct Reciprocal16<5> {
  static constexpr uint32_t kMultiplier = 52429;
  static constexpr int kShift = 2;
};
template <>
struct Reciprocal16<10> {
  static constexpr uint32_t kMultiplier = 52429;
  static constexpr int kShift = 3;
};
template <int kDivisor>
constexpr bool ExactForEvery16BitValue() {
  using R = Reciprocal16<kDivisor>;
  for (uint32_t y = 0; y < 65536; ++y) {
    if (((y * R::kMultiplier) >> (16 + R::kShift)) != y / kDivisor) return false;
  }
  return true;
}
static_assert(ExactForEvery16BitValue<3>() && ExactForEvery16BitValue<5>() &&
              ExactForEvery16BitValue<10>(), "the 16-bit reciprocals are exact");

// Multiplier and shift with trunc(v / kDivisor) = ((v * M) >> (16 + kShift))
// + (v < 0) for every signed 16-bit v (floors of the product; checked below
// at compile time).
template <int kDivisor>
struct SignedReciprocal16;
template <>
struct SignedReciprocal16<3> {
  static constexpr int32_t kMultiplier = 21846;
  static constexpr int kShift = 0;
};
template <>
struct SignedReciprocal16<5> {
  static constexpr int32_t kMultiplier = 26215;
  static constexpr int kShift = 1;
};
template <int kDivisor>
constexpr bool ExactForEverySigned16BitValue() {
  using R = SignedReciprocal16<kDivisor>;
  for (int32_t v = -32768; v < 32768; ++v) {
    // >> of a negative value floors (what every compiler of this code does).
    const int32_t q = ((v * R::kMultiplier) >> (16 + R::kShift)) + (v < 0 ? 1 : 0);
    if (q != v / kDivisor) return false;
  }
  return true;
}
static_assert(ExactForEverySigned16BitValue<3>() && ExactForEverySigned16BitValue<5>(),
              "the signed 16-bit reciprocals are exact");

}  // namespace lanes
}  // namespace IPM_LEVEL_NAMESPACE
}  // namespace ipm
