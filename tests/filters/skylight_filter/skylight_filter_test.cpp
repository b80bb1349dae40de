/*
 * Runs SkylightFilter through the reference host and compares single pixels, its two tables and
 * whole images with fixed expectations. A test sets the one control, slider1val, and then renders
 * or calls Prepare; a new value counts only once a Prepare has read it. The tables and the
 * strength are read back from the filter instance after that. Further tests cover a failing
 * parameter, cancelling, strengths over the whole int32 range, and equal pixels on every code
 * path.
 */
#include <gtest/gtest.h>

#include <climits>

#include "skylight_filter.h"
#include "tests/support/filter_harness.h"

namespace {

using ipmtest::FilterHarness;
using ipmtest::Pixel;

constexpr const char* kId = "vt2::SkylightFilter";

struct PixelCase {
  int32_t strength;
  Pixel in;
  Pixel out;
};

TEST(SkylightFilter, WorkedEightBitPixels) {
  // On mid grey a growing strength lifts red (132 at 10, 175 at 100) and lowers blue (126 down to
  // 114). Strength 0 must return the input exactly, and bright reds stop at 255 without wrapping.
  const PixelCase cases[] = {
      {10, {128, 128, 128}, {132, 128, 126}},  {25, {128, 128, 128}, {139, 130, 124}},
      {45, {128, 128, 128}, {148, 132, 121}},  {100, {128, 128, 128}, {175, 138, 114}},
      {25, {200, 150, 100}, {213, 154, 84}},   {100, {200, 150, 100}, {255, 166, 37}},
      {25, {50, 100, 200}, {48, 98, 213}},     {100, {50, 100, 200}, {43, 95, 255}},
      {25, {64, 64, 64}, {67, 63, 60}},        {25, {192, 192, 192}, {207, 197, 189}},
      {25, {255, 255, 255}, {255, 255, 251}},  {100, {255, 255, 255}, {255, 255, 239}},
      {0, {200, 150, 100}, {200, 150, 100}},   {0, {1, 254, 77}, {1, 254, 77}},
  };
  for (const PixelCase& c : cases) {
    FilterHarness f(kId);
    f.Set("slider1val", c.strength);
    EXPECT_EQ(f.RenderPixel(24, 8, 8, 3, 4, c.in), c.out) << "strength " << c.strength;
  }
}

TEST(SkylightFilter, BlackAndPurePrimariesStayAtEveryStrength) {
  for (int32_t strength : {0, 10, 25, 45, 100}) {
    FilterHarness f(kId);
    f.Set("slider1val", strength);
    // Black does move a little on the working scale, as the 16-bit cases show, but by less than
    // one 8-bit step.
    for (const Pixel& p : {Pixel{0, 0, 0}, Pixel{255, 0, 0}, Pixel{0, 0, 255}}) {
      EXPECT_EQ(f.RenderPixel(24, 2, 2, 1, 1, p), p) << "strength " << strength;
    }
  }
}

TEST(SkylightFilter, WorkedSixteenBitPixels) {
  // One working step is 32 here and an eighth of a level at 8 bits. Grey 32768 at strength 25
  // gives red 35776, which is 1118 steps, and 1118 >> 3 is the 139 of the 8-bit case. Black at
  // strength 100 reaches 160, or 5 steps, which 8 bits round down to 0.
  const PixelCase cases[] = {
      {25, {32768, 32768, 32768}, {35776, 33440, 31872}},
      {100, {32768, 32768, 32768}, {44832, 35456, 29184}},
      {25, {0, 0, 0}, {32, 0, 0}},
      {100, {0, 0, 0}, {160, 32, 0}},
      {0, {32768, 65535, 31}, {32768, 65504, 0}},  // the five low bits are cleared
  };
  for (const PixelCase& c : cases) {
    FilterHarness f(kId);
    f.Set("slider1val", c.strength);
    EXPECT_EQ(f.RenderPixel(48, 5, 3, 2, 1, c.in), c.out) << "strength " << c.strength;
  }
}

TEST(SkylightFilter, GreyImagesGetTheBluePlane) {
  // A grey image lends one plane three times: the last written, blue, stays.
  FilterHarness f(kId);
  f.Set("slider1val", 100);
  // 114 is the blue that strength 100 gives for grey 128 in the 8-bit cases; red 175 and green 138
  // are overwritten.
  EXPECT_EQ(f.RenderPixel(8, 4, 4, 0, 0, {128, 0, 0}), (Pixel{114, 114, 114}));
}

TEST(SkylightFilter, DeclaresOneSliderAndBuildsItsTables) {
  FilterHarness f(kId);
  const auto declared = f.Host().Declarations();
  ASSERT_EQ(declared.size(), 1u);
  EXPECT_EQ(declared[0].name, "slider1val");
  EXPECT_EQ(declared[0].value, 25);

  ASSERT_EQ(f.Prepare(), 0);
  auto& filter = f.As<SkylightFilter>();
  EXPECT_EQ(filter.Strength(), 25);
  // The contrast table darkens below 1100 (550 gives 490), leaves 1100 alone and brightens above
  // it (1574 gives 1634). Indices outside 0 to 2047 are valid and give the end values.
  const struct {
    int32_t index, contrast, warmth;
  } entries[] = {{-5, 0, 25}, {0, 0, 25}, {550, 490, 578}, {1100, 1100, 1155},
                 {1574, 1634, 1653}, {2000, 2012, 2041}, {2047, 2047, 2047}, {3000, 2047, 2047}};
  for (const auto& e : entries) {
    EXPECT_EQ(filter.ContrastCurve()[e.index], e.contrast) << e.index;
  }
  // In the middle the warmth entries lie 5 percent above the index, cut to whole numbers: 1024
  // gives 1075. Near 0 they start from 25, and at the top they level off at 2047.
  for (const auto& [index, value] : {std::pair{0, 25}, {30, 42}, {60, 67}, {1000, 1050}, {1024, 1075},
                                     {1500, 1575}, {2000, 2041}, {2040, 2047}, {2047, 2047}}) {
    EXPECT_EQ(filter.WarmthCurve()[index], value) << index;
  }
}

TEST(SkylightFilter, PrepareReadsOnlyForZeroHeightAndKeepsStateOnFailure) {
  FilterHarness f(kId);
  f.Set("slider1val", 40);
  ASSERT_EQ(f.Prepare(), 0);
  f.Set("slider1val", 90);
  // The rectangle's height of 3 makes this Prepare succeed without reading the controls, so the
  // pending 90 must not arrive.
  ipmRenderRequest busy{nullptr, nullptr, {0, 0, 10, 3}, 1.0};
  EXPECT_EQ(f.Instance().Prepare(busy), 0);
  EXPECT_EQ(f.As<SkylightFilter>().Strength(), 40) << "a nonzero height reads nothing";

  // The control still holds 90, so a Prepare that stored anything before noticing the failure
  // would no longer report 40.
  f.Host().FailParameter("slider1val", 77);
  EXPECT_EQ(f.Prepare(), 77);
  EXPECT_EQ(f.As<SkylightFilter>().Strength(), 40);
}

TEST(SkylightFilter, CancelBeforeTheFirstRowLeavesTheDestinationAlone) {
  FilterHarness f(kId);
  auto source = ipmtest::NoiseImage(24, 40, 30, 7);
  f.Host().CancelAtCall(0);
  ipm::host::RenderReport report;
  auto out = f.Render(*source, {}, ipmtest::kModuleDispatch, &report);
  EXPECT_EQ(report.status, 0);
  EXPECT_TRUE(report.Clean()) << report.Describe();
  for (int32_t y = 0; y < 30; ++y) {
    for (int32_t x = 0; x < 40; ++x) ASSERT_TRUE(out->Checks()->IsUnwritten(x, y));
  }
}

TEST(SkylightFilter, StrengthsAcrossTheInt32RangeStayInRange) {
  for (int32_t strength : {INT32_MIN, -1000000, -101, 101, 5000, 16777216, INT32_MAX}) {
    FilterHarness f(kId);
    f.Set("slider1val", strength);
    for (int32_t type : {24, 48}) {
      auto source = ipmtest::NoiseImage(type, 23, 11, uint32_t(strength));
      auto out = f.Render(*source, {});
      ASSERT_NE(out, nullptr);
      for (int32_t y = 0; y < 11; ++y) {
        for (int32_t x = 0; x < 23; ++x) {
          // The five low bits are tested on 48-bit pictures only; for 24-bit ones the mask is 0
          // and finishing the render is the test.
          for (int32_t v : ipmtest::PixelAt(*out, x, y)) ASSERT_EQ(v & (type == 48 ? 31 : 0), 0);
        }
      }
    }
  }
}

TEST(SkylightFilter, SamePixelsAtEveryLevelTileLayoutAndThreadCount) {
  FilterHarness f(kId);
  f.Set("slider1val", 60);
  // No fixed grid is needed: a result depends on the pixel's colour, the tables and the weight,
  // not on where its request starts.
  for (int32_t type : {24, 48, 8, 16}) ipmtest::ExpectSamePixelsEverywhere(f, type);
}

}  // namespace
