// The constant factors of the lane forms' divisions that depend on a
// filter's settings (framework/run_sse2.h), computed once where the filter
// builds its tables, in plain integers: the filter's own unit makes them,
// every level's kernel unit only reads them.
#pragma once

#include <cstdint>

namespace ipm {

// trunc(v * k / divisor) for signed 16-bit lanes v in -largest..largest,
// with k >= 0: two 16-bit multiplications by the parts of K = floor(k 2^s /
// divisor) + 1, s = 16 + extra, a shift and a step towards zero, never
// leaving 16 bits (sse2::ScaledQuotient). K / 2^s exceeds k / divisor by
// some e with 0 < e <= 1 / 2^s, so for m = |v| >= 1, m K / 2^s exceeds m k /
// divisor by more than 0 and, once largest * divisor < 2^s, by less than 1 /
// divisor, while the fraction of m k / divisor is at most 1 - 1 / divisor.
// Then floor(m K / 2^s) is the floor of m k / divisor, and floor(-m K / 2^s)
// one below the negative quotient's truncation. K goes in as high * 2^16 +
// low with low a signed 16-bit value, so that v * low is one signed high
// product; the low 16 bits of v * high may wrap, as long as the sum,
// floor(v K / 2^16), fits 16 bits.
struct ScaledQuotientFactors {
  int16_t high = 0;
  int16_t low = 0;
  int32_t extra = 0;
};

// False, with `factors` untouched, where no s makes the quotients exact
// within 16 bits.
bool BuildScaledQuotient(uint32_t k, uint32_t divisor, uint32_t largest, ScaledQuotientFactors* factors);

}  // namespace ipm
