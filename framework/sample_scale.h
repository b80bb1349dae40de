// The working scale: every kernel computes on integers 0..2047. An 8-bit
// sample enters times 8 and leaves shifted right by 3; a 16-bit sample enters
// shifted right by 5 and leaves shifted left by 5, so a 16-bit output never
// exceeds 65504 and always has its five lowest bits clear.
#pragma once

#include <cstdint>
#include <cstring>

#include "framework/kernel_level.h"

namespace ipm {
inline namespace IPM_LEVEL_NAMESPACE {

constexpr int32_t kWorkMax = 2047;

inline int32_t ClampWork(int32_t v) { return v < 0 ? 0 : (v > kWorkMax ? kWorkMax : v); }

template <class Sample>
struct SampleScale;

template <>
struct SampleScale<uint8_t> {
  static int32_t In(const uint8_t* p) { return int32_t(*p) << 3; }
  static uint8_t Out(int32_t v) { return uint8_t(v >> 3); }
};

template <>
struct SampleScale<uint16_t> {
  // memcpy: the host's 16-bit planes need not be aligned for the reader.
  static int32_t In(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return int32_t(v) >> 5;
  }
  static uint16_t Out(int32_t v) { return uint16_t(v << 5); }
};

}  // namespace IPM_LEVEL_NAMESPACE
}  // namespace ipm
