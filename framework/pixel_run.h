// A run of pixels through an operation's documented per-pixel form, one
// pixel at a time: what every Run does at the portable levels, and falls
// back to where its lane form does not apply (settings outside the lane
// form's range).
#pragma once

#include <cstdint>

#include "framework/kernel_level.h"
#include "framework/sample_scale.h"

namespace ipm {
inline namespace IPM_LEVEL_NAMESPACE {

template <class Op, class Sample>
inline void RunPixelByPixel(Op& op, const uint8_t* s0, const uint8_t* s1, const uint8_t* s2, Sample* d0,
                            Sample* d1, Sample* d2, int32_t n) {
  using Scale = SampleScale<Sample>;
  constexpr int32_t kBytes = int32_t(sizeof(Sample));
  for (int32_t i = 0; i < n; ++i) {
    int32_t out[3];
    op.Pixel(Scale::In(s0 + i * kBytes), Scale::In(s1 + i * kBytes), Scale::In(s2 + i * kBytes), out);
    d0[i] = Scale::Out(out[0]);
    d1[i] = Scale::Out(out[1]);
    d2[i] = Scale::Out(out[2]);
  }
}

}  // namespace IPM_LEVEL_NAMESPACE
}  // namespace ipm
