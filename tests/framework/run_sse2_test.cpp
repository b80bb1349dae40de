// The lane helpers' exact divisions, over every input they allow.
#include <gtest/gtest.h>

#include <cstdint>

#include "framework/run_sse2.h"

#if defined(IPM_RUN_SSE2)
namespace {

struct QuotientCase {
  uint32_t divisor;
  uint32_t largest;
};

TEST(ScaledQuotient, EqualsTheFloorWhereverItBuilds) {
  const QuotientCase cases[] = {{50, 2559}, {80, 1700}, {200, 1024}, {3, 65535}, {7, 9000}, {1, 4000}};
  for (const QuotientCase& c : cases) {
    int built = 0;
    for (uint32_t k = 0; k <= 1200; k += (k < 64 ? 1 : 7)) {
      ipm::sse2::ScaledQuotient q;
      if (!q.Build(k, c.divisor, c.largest)) continue;
      ++built;
      alignas(16) uint16_t m[8], out[8];
      for (uint32_t first = 0; first <= c.largest; first += 8) {
        for (uint32_t j = 0; j < 8; ++j) m[j] = uint16_t(std::min(first + j, c.largest));
        _mm_store_si128(reinterpret_cast<__m128i*>(out),
                        q.Apply(_mm_load_si128(reinterpret_cast<const __m128i*>(m))));
        for (uint32_t j = 0; j < 8; ++j) {
          ASSERT_EQ(out[j], uint64_t(m[j]) * k / c.divisor)
              << "m " << m[j] << ", k " << k << ", divisor " << c.divisor;
        }
      }
    }
    EXPECT_GT(built, 0) << "divisor " << c.divisor;
  }
}

TEST(ScaledQuotient, RefusesWhatSixteenBitsCannotHold) {
  ipm::sse2::ScaledQuotient q;
  EXPECT_FALSE(q.Build(1, 0, 10));
  EXPECT_FALSE(q.Build(700, 50, 2559));   // sums beyond 16 bits
  EXPECT_FALSE(q.Build(625, 50, 2559));   // one past
  EXPECT_FALSE(q.Build(1, 40000, 65535)); // largest * divisor beyond 2^31
  EXPECT_TRUE(q.Build(624, 50, 2559));
}

}  // namespace
#endif
