/*
 * Finds the smallest shift that makes the quotient exact, then splits its multiplier into signed
 * 16-bit halves.
 */
#include "framework/lane_factors.h"

namespace ipm {

bool BuildScaledQuotient(uint32_t k, uint32_t divisor, uint32_t largest, ScaledQuotientFactors* factors) {
  if (divisor == 0) return false;
  for (int extra = 0; extra <= 15; ++extra) {
    const uint64_t power = uint64_t(1) << (16 + extra);
    if (uint64_t(largest) * divisor >= power) continue;
    const uint64_t scaled = uint64_t(k) * power / divisor + 1;
    // A larger shift never shrinks the multiplier, so later rounds could not fit either.
    if (uint64_t(largest) * scaled + 65536 > (uint64_t(32767) << 16)) return false;
    int64_t high = int64_t(scaled >> 16);
    int64_t low = int64_t(scaled & 0xffff);
    // With k 2, divisor 3 and extra 0, scaled 43691 becomes high 1, low -21845.
    if (low >= 32768) {
      low -= 65536;
      high += 1;
    }
    factors->high = int16_t(high);
    factors->low = int16_t(low);
    factors->extra = extra;
    return true;
  }
  return false;
}

}  // namespace ipm
