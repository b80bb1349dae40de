// The input curve for the protect sliders and the fixed style curve, as the
// filter's Prepare builds them.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

#include "photo_styler_varitone.h"
#include "tests/support/filter_harness.h"

namespace {

// Checks the lookup tables that Prepare builds by reading entries out of them. Each test makes its
// own filter through a harness, so no slider or table state passes from one test to another. The
// input curve is held to worked entries, to the identity at 30/30 and to a value range at wild
// slider settings, the style curve to worked entries at the default controls. The last test leaves
// Prepare out and looks at what both tables hold before it.
constexpr const char* kIdentifier = "vt2::PhotoStylerVaritone";

struct InputCurveCase {
  int32_t protectShadows, protectHighlights;
  int32_t entries[8];  // for the inputs below
};
constexpr int32_t kInputs[8] = {0, 8, 256, 512, 1024, 1536, 2040, 2047};

// The sliders act together, so no entry follows from one of them alone: input 2047 gives 1958 at
// 0/0, 2047 at 100/0, 1752 at 0/100 and 1561 at 100/100.
const InputCurveCase kInputCurveCases[] = {
    {0, 0, {0, 0, 191, 475, 1051, 1642, 1958, 1958}},
    {30, 30, {0, 8, 256, 512, 1024, 1536, 2040, 2047}},
    {100, 0, {210, 216, 416, 631, 1078, 1552, 2045, 2047}},
    {0, 100, {0, 0, 182, 443, 928, 1364, 1747, 1752}},
    {100, 100, {210, 216, 409, 600, 955, 1276, 1557, 1561}},
};

class PhotoStylerInputCurve : public ::testing::TestWithParam<InputCurveCase> {};

TEST_P(PhotoStylerInputCurve, MatchesTheWorkedEntries) {
  const InputCurveCase& c = GetParam();
  ipmtest::FilterHarness f(kIdentifier);
  f.Set("slider1adv", c.protectShadows);
  f.Set("slider2adv", c.protectHighlights);
  ASSERT_EQ(f.Prepare(), 0);
  const cToneCurve& curve = f.As<PhotoStylerVaritone>().InputCurve();
  for (int i = 0; i < 8; ++i) EXPECT_EQ(curve[kInputs[i]], c.entries[i]) << "input " << kInputs[i];
}

// GoogleTest takes only letters, digits and underscores in these names and needs them unique, so a
// case with a negative slider or a repeated pair would need another naming scheme.
INSTANTIATE_TEST_SUITE_P(SliderPairs, PhotoStylerInputCurve, ::testing::ValuesIn(kInputCurveCases),
                         [](const auto& test) {
                           return "shadows" + std::to_string(test.param.protectShadows) + "_highlights" +
                                  std::to_string(test.param.protectHighlights);
                         });

TEST(PhotoStylerCurves, BothProtectSlidersAt30GiveTheIdentity) {
  ipmtest::FilterHarness f(kIdentifier);
  f.Set("slider1adv", 30);
  f.Set("slider2adv", 30);
  ASSERT_EQ(f.Prepare(), 0);
  const cToneCurve& curve = f.As<PhotoStylerVaritone>().InputCurve();
  // ASSERT stops at the first wrong entry; EXPECT could report up to 2048 of them.
  for (int32_t x = 0; x <= 2047; ++x) ASSERT_EQ(curve[x], x) << "input " << x;
}

TEST(PhotoStylerCurves, StyleCurveMatchesTheWorkedEntries) {
  ipmtest::FilterHarness f(kIdentifier);
  ASSERT_EQ(f.Prepare(), 0);
  const cToneCurve& curve = f.As<PhotoStylerVaritone>().StyleCurve();
  const int32_t inputs[] = {0, 1, 128, 256, 512, 768, 1024, 1280, 1536, 1792, 2047};
  const int32_t entries[] = {15, 16, 163, 321, 625, 909, 1174, 1421, 1649, 1857, 2039};
  for (int i = 0; i < 11; ++i) EXPECT_EQ(curve[inputs[i]], entries[i]) << "input " << inputs[i];
}

// Slider values anywhere in the int32 range build defined tables within
// 0..2047 (the sanitizer build catches any overflow on the way).
TEST(PhotoStylerCurves, ExtremeProtectSlidersKeepEveryEntryInRange) {
  // 101 is one step past the largest slider value in the worked cases. Both loops use the list,
  // which gives 25 pairs, each on a fresh filter.
  const int32_t values[] = {INT32_MIN, -1000, 101, 100000, INT32_MAX};
  for (int32_t shadows : values) {
    for (int32_t highlights : values) {
      ipmtest::FilterHarness f(kIdentifier);
      f.Set("slider1adv", shadows);
      f.Set("slider2adv", highlights);
      ASSERT_EQ(f.Prepare(), 0);
      const auto& filter = f.As<PhotoStylerVaritone>();
      for (int32_t x = cToneCurve::kFirst; x <= cToneCurve::kLast; ++x) {
        ASSERT_GE(filter.InputCurve()[x], 0) << shadows << "," << highlights << " at " << x;
        ASSERT_LE(filter.InputCurve()[x], 2047) << shadows << "," << highlights << " at " << x;
      }
    }
  }
}

TEST(PhotoStylerCurves, TablesAreTheIdentityUntilTheFirstPrepare) {
  ipmtest::FilterHarness f(kIdentifier);
  const auto& filter = f.As<PhotoStylerVaritone>();
  for (int32_t x : {cToneCurve::kFirst, 0, 1024, cToneCurve::kLast}) {
    EXPECT_EQ(filter.InputCurve()[x], x);
    EXPECT_EQ(filter.StyleCurve()[x], x);
  }
}

}  // namespace
