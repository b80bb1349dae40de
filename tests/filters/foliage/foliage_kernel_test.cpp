// The pixel op on its own: the 32-bit op used for ordinary strengths and the
// 64-bit op used for far-out ones must give the same pixels wherever both
// apply, and the 64-bit op must stay defined for any strength.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "foliage_kernel.h"

namespace {

using Pixel = std::array<int32_t, 3>;

template <class Int>
Pixel RunOp(int32_t strength, int32_t variant, Pixel in) {
  const foliage::PixelOp<Int> op{strength, variant};
  Pixel out{};
  op.Pixel(in[0], in[1], in[2], out.data());
  return out;
}

TEST(FoliageKernel, NarrowAndWideOpsAgreeOverTheNarrowRange) {
  const int32_t strengths[] = {-8192, -1336, -1335, -100, -1, 0, 1, 30, 50, 99, 100, 101, 1000, 8192};
  for (int32_t strength : strengths) {
    ASSERT_TRUE(foliage::FitsInt32(strength));
    for (int32_t variant = -1; variant <= 3; ++variant) {
      for (int32_t r = 0; r < 2048; r += 89) {
        for (int32_t g = 0; g < 2048; g += 97) {
          for (int32_t b = 0; b < 2048; b += 101) {
            const Pixel in = {r, g, b};
            ASSERT_EQ(RunOp<int32_t>(strength, variant, in), RunOp<int64_t>(strength, variant, in))
                << "strength " << strength << " variant " << variant << " in " << r << "," << g
                << "," << b;
          }
        }
      }
    }
  }
}

TEST(FoliageKernel, NarrowRangeEndsWhereInt32ProductsWouldOverflow) {
  EXPECT_TRUE(foliage::FitsInt32(8192));
  EXPECT_FALSE(foliage::FitsInt32(8193));
  EXPECT_TRUE(foliage::FitsInt32(-8192));
  EXPECT_FALSE(foliage::FitsInt32(-8193));
}

// Far-out strengths through the 64-bit op (UBSan guards the arithmetic).
// Green above blue is pushed to the limits, blue above green the other way;
// a negative strength leaves e at 0 and the cap 6 x strength pushes every
// pixel towards blue.
TEST(FoliageKernel, FarOutStrengthsPinTheChannelsTheyPush) {
  struct Case {
    int32_t strength;
    int32_t variant;
    Pixel in, out;
  };
  const Pixel leaf = {480, 960, 320}, sky = {320, 640, 1280}, grey = {800, 800, 800};
  const Case cases[] = {
      {INT32_MAX, 0, leaf, {2047, 2047, 0}},
      {INT32_MAX, 1, leaf, {2047, 2047, 320}},
      {INT32_MAX, 2, leaf, {2047, 2047, 0}},
      {INT32_MAX, 0, sky, {0, 0, 2047}},
      {INT32_MAX, 0, grey, grey},
      {983040, 2, leaf, {2047, 2047, 0}},
      {INT32_MIN, 0, leaf, {0, 0, 2047}},
      {INT32_MIN, 1, grey, {0, 0, 800}},
      {INT32_MIN, 2, sky, {0, 0, 2047}},
      {INT32_MIN, 3, sky, sky},
      {-8193, 0, grey, {0, 0, 2047}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunOp<int64_t>(c.strength, c.variant, c.in), c.out)
        << "strength " << c.strength << " variant " << c.variant;
  }
}

}  // namespace
