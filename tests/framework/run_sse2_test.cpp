// The lane helpers' exact divisions, over every input they allow.
#include <gtest/gtest.h>

#include <cstdint>

#include "framework/run_sse2.h"

#if defined(IPM_RUN_SSE2)
namespace {

// The inputs tried for a divisor run from -largest to largest, so largest must fit a signed 16-bit
// lane.
struct QuotientCase {
  uint32_t divisor;
  uint32_t largest;
};

TEST(ScaledQuotient, EqualsTheTruncatedQuotientWhereverItBuilds) {
  const QuotientCase cases[] = {{50, 2559}, {80, 1700}, {200, 1024}, {3, 32767}, {7, 9000}, {1, 4000}};
  for (const QuotientCase& c : cases) {
    int built = 0;
    // Each multiplier up to 64, then every seventh, to keep the run short.
    for (uint32_t k = 0; k <= 1200; k += (k < 64 ? 1 : 7)) {
      ipm::ScaledQuotientFactors factors;
      // A refused multiplier is not a failure, but the count below demands that at least one
      // builds for every divisor.
      if (!ipm::BuildScaledQuotient(k, c.divisor, c.largest, &factors)) continue;
      ++built;
      const ipm::sse2::ScaledQuotient q(factors);
      alignas(16) int16_t v[8], out[8];
      const int32_t largest = int32_t(c.largest);
      for (int32_t first = -largest; first <= largest; first += 8) {
        // The last group is filled up by repeating largest: with 2559 there are 5119 inputs, so
        // the 640th group holds 7 new ones and one repeat.
        for (int32_t j = 0; j < 8; ++j) v[j] = int16_t(std::min(first + j, largest));
        _mm_store_si128(reinterpret_cast<__m128i*>(out),
                        q.Apply(_mm_load_si128(reinterpret_cast<const __m128i*>(v))));
        for (int32_t j = 0; j < 8; ++j) {
          // Computed in signed 64 bits, which truncates toward zero: -51 * 1 / 50 is -1, not -2.
          ASSERT_EQ(out[j], int64_t(v[j]) * k / c.divisor)
              << "v " << v[j] << ", k " << k << ", divisor " << c.divisor;
        }
      }
    }
    EXPECT_GT(built, 0) << "divisor " << c.divisor;
  }
}

TEST(ScaledQuotient, RefusesWhatSixteenBitsCannotHold) {
  ipm::ScaledQuotientFactors f;
  EXPECT_FALSE(ipm::BuildScaledQuotient(1, 0, 10, &f));
  EXPECT_FALSE(ipm::BuildScaledQuotient(700, 50, 2559, &f));    // sums beyond 16 bits
  EXPECT_FALSE(ipm::BuildScaledQuotient(321, 50, 2559, &f));    // one past
  EXPECT_FALSE(ipm::BuildScaledQuotient(1, 40000, 65535, &f));  // largest * divisor beyond 2^30
  // Together with the refusal of 321 above, this pins the exact multiplier where building stops.
  EXPECT_TRUE(ipm::BuildScaledQuotient(320, 50, 2559, &f));
  EXPECT_TRUE(ipm::BuildScaledQuotient(146, 50, 2559, &f));     // the strength at amount 100
}

}  // namespace
#endif
