// Rendering through the reference host: the worked pixels of every variant,
// both depths, the strength's ends and far-out controls, cancellation, and
// identical pixels at every level, tile layout and thread count.
#include <gtest/gtest.h>

#include <climits>

#include "tests/support/filter_harness.h"

namespace {

using ipmtest::FilterHarness;
using ipmtest::Pixel;

constexpr const char* kId = "vt2::Foliage";

struct PixelCase {
  int32_t strength;
  int32_t variant;
  Pixel in;
  Pixel out;
};

Pixel Render(const PixelCase& c, int32_t pixelType) {
  FilterHarness f(kId);
  f.Set("slider1val", c.strength);
  f.Set("popup", c.variant);
  return f.RenderPixel(pixelType, 8, 8, 3, 4, c.in);
}

void ExpectPixels(const std::vector<PixelCase>& cases, int32_t pixelType) {
  for (const PixelCase& c : cases) {
    EXPECT_EQ(Render(c, pixelType), c.out)
        << "strength " << c.strength << " variant " << c.variant << " in " << c.in[0] << ","
        << c.in[1] << "," << c.in[2];
  }
}

TEST(FoliageRender, WorkedEightBitPixelsOfEachVariant) {
  ExpectPixels(
      {
          // At strength 50; P = 300 (capped from 1050) for the first two.
          {50, 0, {60, 120, 40}, {78, 129, 2}},
          {50, 1, {60, 120, 40}, {85, 138, 40}},
          {50, 2, {60, 120, 40}, {69, 138, 30}},
          {50, 0, {200, 250, 100}, {218, 255, 62}},
          {50, 1, {200, 250, 100}, {225, 255, 100}},
          {50, 2, {200, 250, 100}, {209, 255, 90}},
          {50, 0, {100, 100, 100}, {100, 100, 100}},
          {50, 1, {100, 100, 100}, {100, 100, 100}},
          {50, 2, {100, 100, 100}, {100, 100, 100}},
          {50, 0, {40, 80, 160}, {40, 80, 160}},
          {50, 1, {40, 80, 160}, {40, 80, 160}},
          {50, 2, {40, 80, 160}, {40, 80, 160}},
          // Full strength: P = 600, the cap.
          {100, 0, {60, 120, 40}, {97, 138, 0}},
          {100, 1, {60, 120, 40}, {110, 157, 40}},
          {100, 2, {60, 120, 40}, {78, 157, 21}},
          // Strength 0: no push at all.
          {0, 0, {60, 120, 40}, {60, 120, 40}},
          {0, 1, {200, 250, 100}, {200, 250, 100}},
          {0, 2, {1, 254, 77}, {1, 254, 77}},
      },
      24);
}

TEST(FoliageRender, GreyBlackAndWhiteStayAtEveryStrengthAndVariant) {
  std::vector<PixelCase> cases;
  for (int32_t strength : {0, 50, 100}) {
    for (int32_t variant : {0, 1, 2}) {
      for (const Pixel& p : {Pixel{0, 0, 0}, Pixel{128, 128, 128}, Pixel{255, 255, 255}}) {
        cases.push_back({strength, variant, p, p});
      }
    }
  }
  ExpectPixels(cases, 24);
}

TEST(FoliageRender, WorkedSixteenBitPixels) {
  ExpectPixels(
      {
          {50, 0, {15420, 30840, 10280}, {20192, 33216, 672}},
          // Unchanged pixels lose their five lowest bits.
          {50, 0, {12345, 12345, 12345}, {12320, 12320, 12320}},
          {50, 1, {65535, 65535, 65535}, {65504, 65504, 65504}},
          {0, 2, {15420, 30840, 10280}, {15392, 30816, 10272}},
      },
      48);
}

TEST(FoliageRender, OneChannelPicturesStayGrey) {
  // g - b is 0 on a grey image's aliased planes: no push.
  ExpectPixels({{100, 0, {90, 0, 0}, {90, 90, 90}}}, 8);
  ExpectPixels({{100, 2, {40010, 0, 0}, {40000, 40000, 40000}}}, 16);
}

TEST(FoliageRender, PopupOutsideTheItemsLeavesPixelsAlone) {
  std::vector<PixelCase> eight, sixteen;
  for (int32_t variant : {-1, 3, 1000, INT32_MIN, INT32_MAX}) {
    eight.push_back({50, variant, {60, 120, 40}, {60, 120, 40}});
    sixteen.push_back({50, variant, {15420, 30840, 10280}, {15392, 30816, 10272}});
  }
  ExpectPixels(eight, 24);
  ExpectPixels(sixteen, 48);
}

// Strengths outside 0..100 follow the same arithmetic: a negative one leaves
// e at 0 and the cap 6 x strength pushes every pixel towards blue; far-out
// ones pin the channels they push (64-bit products, no overflow).
TEST(FoliageRender, StrengthsOutsideTheSliderFollowTheSameArithmetic) {
  ExpectPixels(
      {
          {-10, 0, {100, 100, 100}, {96, 98, 107}},
          {INT32_MIN, 0, {60, 120, 40}, {0, 0, 255}},
          {INT32_MAX, 0, {60, 120, 40}, {255, 255, 0}},
          {INT32_MAX, 1, {40, 80, 160}, {0, 0, 160}},
          {INT32_MAX, 2, {128, 128, 128}, {128, 128, 128}},
      },
      24);
  for (int32_t strength : {INT32_MIN, -8193, -8192, 8192, 8193, 983040, INT32_MAX}) {
    FilterHarness f(kId);
    f.Set("slider1val", strength);
    for (int32_t variant : {0, 1, 2}) {
      f.Set("popup", variant);
      for (int32_t type : {24, 48}) {
        auto source = ipmtest::NoiseImage(type, 19, 7, uint32_t(strength));
        ASSERT_NE(f.Render(*source, {}), nullptr);
      }
    }
  }
}

TEST(FoliageRender, CancelStopsAtARowBoundary) {
  FilterHarness f(kId);
  auto source = ipmtest::FlatImage(24, 12, 9, {60, 120, 40});
  f.Host().CancelAtCall(4);
  ipm::host::RenderReport report;
  auto out = f.Render(*source, {}, ipmtest::kModuleDispatch, &report);
  EXPECT_EQ(report.status, 0);
  EXPECT_TRUE(report.Clean()) << report.Describe();
  for (int32_t y = 0; y < 9; ++y) {
    for (int32_t x = 0; x < 12; ++x) {
      if (y < 4) {
        ASSERT_EQ(ipmtest::PixelAt(*out, x, y), (Pixel{78, 129, 2})) << x << "," << y;
      } else {
        ASSERT_TRUE(out->Checks()->IsUnwritten(x, y)) << x << "," << y;
      }
    }
  }
}

TEST(FoliageRender, SamePixelsAtEveryLevelTileLayoutAndThreadCount) {
  FilterHarness f(kId);
  f.Set("slider1val", 70);
  for (int32_t variant : {0, 1, 2}) {
    f.Set("popup", variant);
    for (int32_t type : {24, 48, 8, 16}) ipmtest::ExpectSamePixelsEverywhere(f, type);
  }
  // 20000 takes the 64-bit op.
  f.Set("slider1val", 20000);
  for (int32_t type : {24, 48}) ipmtest::ExpectSamePixelsEverywhere(f, type);
}

}  // namespace
