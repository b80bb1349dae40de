// The pixels of the Photo Styler Varitone: the worked values at the default
// controls, the strength step, styles outside the selector, extreme amounts,
// and identical results on every code path, tile layout and thread count.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

#include "photo_styler_kernel.h"
#include "photo_styler_varitone.h"
#include "tests/support/filter_harness.h"

namespace {

constexpr const char* kIdentifier = "vt2::PhotoStylerVaritone";
using ipmtest::Pixel;

constexpr Pixel kGrey{128, 128, 128};
constexpr Pixel kWarm{200, 120, 60};
constexpr Pixel kBlack{0, 0, 0};
constexpr Pixel kWhite{255, 255, 255};

// Default controls ("slider1val" 90, both protect sliders 0), 8-bit RGB.
struct StyleRow {
  int32_t style;
  Pixel grey, warm, black, white;
};
const StyleRow kStyleRows[] = {
    {0, {141, 145, 179}, {255, 127, 74}, {1, 1, 4}, {246, 247, 251}},
    {1, {148, 154, 148}, {255, 157, 0}, {1, 2, 1}, {247, 248, 247}},
    {2, {120, 155, 155}, {255, 118, 37}, {1, 2, 2}, {199, 255, 255}},
    {3, {147, 147, 164}, {255, 129, 70}, {1, 1, 3}, {247, 247, 249}},
    {4, {154, 159, 116}, {255, 184, 0}, {2, 2, 1}, {252, 255, 212}},
    {5, {153, 138, 156}, {255, 91, 40}, {2, 1, 2}, {248, 246, 248}},
    {6, {171, 143, 95}, {255, 148, 0}, {1, 1, 1}, {255, 238, 169}},
};

class PhotoStylerStyle8Bit : public ::testing::TestWithParam<StyleRow> {};

TEST_P(PhotoStylerStyle8Bit, MatchesTheWorkedTable) {
  const StyleRow& row = GetParam();
  ipmtest::FilterHarness f(kIdentifier);
  f.Set("popup", row.style);
  EXPECT_EQ(f.RenderPixel(24, 7, 5, 3, 2, kGrey), row.grey);
  EXPECT_EQ(f.RenderPixel(24, 7, 5, 3, 2, kWarm), row.warm);
  EXPECT_EQ(f.RenderPixel(24, 7, 5, 3, 2, kBlack), row.black);
  EXPECT_EQ(f.RenderPixel(24, 7, 5, 3, 2, kWhite), row.white);
}

INSTANTIATE_TEST_SUITE_P(Defaults, PhotoStylerStyle8Bit, ::testing::ValuesIn(kStyleRows),
                         [](const auto& test) { return "style" + std::to_string(test.param.style); });

// (200, 120, 60) in style 0 at the defaults, step by step.
TEST(PhotoStylerPixels, WorkedIntermediateValues) {
  ipmtest::FilterHarness f(kIdentifier);
  ASSERT_EQ(f.Prepare(), 0);
  const auto& filter = f.As<PhotoStylerVaritone>();
  const cToneCurve& A = filter.InputCurve();
  const cToneCurve& S = filter.StyleCurve();
  namespace ps = photo_styler;

  const int32_t aR = A[1600], aG = A[960], aB = A[480];
  EXPECT_EQ(aR, 1716);
  EXPECT_EQ(aG, 978);
  EXPECT_EQ(aB, 438);
  const int32_t L = ps::Luminance(aR, aG, aB);
  EXPECT_EQ(L, 1027);
  const ps::Rgb d{ps::PullToGrey(aR, L), ps::PullToGrey(aG, L), ps::PullToGrey(aB, L)};
  EXPECT_EQ(d.r, 1440);
  EXPECT_EQ(d.g, 998);
  EXPECT_EQ(d.b, 674);
  EXPECT_EQ(S[1440], 1565);
  EXPECT_EQ(S[998], 1148);
  EXPECT_EQ(S[851], 997);
  const ps::Rgb s = ps::ApplyStyle(0, d, L, S.Zero());
  EXPECT_EQ(s.r, 1584);
  EXPECT_EQ(s.g, 1148);
  EXPECT_EQ(s.b, 997);
  const int32_t L2 = ps::Luminance(s.r, s.g, s.b);
  EXPECT_EQ(L2, 1219);
  const int32_t k = ps::StrengthFactor(filter.Amount());
  EXPECT_EQ(k, 140);
  EXPECT_EQ(ps::Strengthen(s.r, L2, k), 2241);
  EXPECT_EQ(ps::Strengthen(s.g, L2, k), 1021);
  EXPECT_EQ(ps::Strengthen(s.b, L2, k), 598);
}

struct Case16 {
  int32_t style;
  Pixel in, out;
};
const Case16 k16BitCases[] = {
    {0, {32896, 32896, 32896}, {36224, 37408, 46144}},
    {6, {32896, 32896, 32896}, {44064, 36896, 24640}},
    {0, {65535, 65535, 65535}, {63168, 63360, 64480}},
    {2, {65535, 65535, 65535}, {51008, 65504, 65504}},
};

TEST(PhotoStylerPixels, SixteenBitWorkedValuesStayOnTheWorkingGrid) {
  for (const Case16& c : k16BitCases) {
    ipmtest::FilterHarness f(kIdentifier);
    f.Set("popup", c.style);
    const Pixel out = f.RenderPixel(48, 4, 3, 1, 1, c.in);
    EXPECT_EQ(out, c.out) << "style " << c.style << " input " << c.in[0];
    for (int32_t v : out) {
      EXPECT_LE(v, 65504);
      EXPECT_EQ(v & 31, 0);
    }
  }
}

// Both protect sliders at 30 (identity input curve), style 0, grey 128.
TEST(PhotoStylerPixels, AmountScalesTheColourDistance) {
  const struct {
    int32_t amount, k;
    Pixel out;
  } cases[] = {
      {0, 80, {142, 145, 164}},
      {50, 113, {139, 143, 171}},
      {100, 146, {137, 141, 177}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(photo_styler::StrengthFactor(c.amount), c.k);
    ipmtest::FilterHarness f(kIdentifier);
    f.Set("slider1val", c.amount);
    f.Set("slider1adv", 30);
    f.Set("slider2adv", 30);
    EXPECT_EQ(f.RenderPixel(24, 3, 3, 1, 1, kGrey), c.out) << "amount " << c.amount;
  }
}

// A "popup" value outside 0..6 leaves the pulled colour unstyled: at the
// defaults grey becomes A(1024) = 1051 in every channel, (200, 120, 60) the
// pulled (1440, 998, 674) strengthened around 1027.
TEST(PhotoStylerPixels, StyleOutsideTheSelectorSkipsTheStyleCurve) {
  for (int32_t style : {7, -1, 1000, INT32_MAX, INT32_MIN}) {
    ipmtest::FilterHarness f(kIdentifier);
    f.Set("popup", style);
    EXPECT_EQ(f.RenderPixel(24, 3, 3, 0, 0, kGrey), (Pixel{131, 131, 131})) << "style " << style;
    EXPECT_EQ(f.RenderPixel(24, 3, 3, 0, 0, kWarm), (Pixel{255, 118, 4})) << "style " << style;
  }
}

// The strength step in 64 bits without any limit on k, as the reference for
// amounts far outside 0..100.
Pixel Reference(const PhotoStylerVaritone& filter, int64_t amount, Pixel in) {
  namespace ps = photo_styler;
  const cToneCurve& A = filter.InputCurve();
  const int32_t aR = A[in[0] * 8], aG = A[in[1] * 8], aB = A[in[2] * 8];
  const int32_t L = ps::Luminance(aR, aG, aB);
  const ps::Rgb d{ps::PullToGrey(aR, L), ps::PullToGrey(aG, L), ps::PullToGrey(aB, L)};
  const ps::Rgb s = ps::ApplyStyle(filter.Style(), d, L, filter.StyleCurve().Zero());
  const int64_t L2 = ps::Luminance(s.r, s.g, s.b);
  const int64_t k = 80 + 2 * amount / 3;
  auto channel = [&](int64_t c) {
    return int32_t(std::clamp<int64_t>(L2 + (c - L2) * k / 50, 0, 2047) >> 3);
  };
  return {channel(s.r), channel(s.g), channel(s.b)};
}

TEST(PhotoStylerPixels, ExtremeAmountsGiveTheUnlimitedResult) {
  const Pixel inputs[] = {kGrey, kWarm, kBlack, kWhite, {10, 250, 30}, {90, 91, 92}, {255, 0, 255}};
  for (int32_t amount : {INT32_MIN, -400000, -121, 101, 400000, INT32_MAX}) {
    for (int32_t style = 0; style < photo_styler::kStyleCount; ++style) {
      ipmtest::FilterHarness f(kIdentifier);
      f.Set("slider1val", amount);
      f.Set("popup", style);
      for (const Pixel& in : inputs) {
        const Pixel out = f.RenderPixel(24, 2, 2, 1, 0, in);
        EXPECT_EQ(out, Reference(f.As<PhotoStylerVaritone>(), amount, in))
            << "amount " << amount << " style " << style << " input " << in[0] << "," << in[1]
            << "," << in[2];
      }
    }
  }
}

// Before any Prepare both tables are the identity; the kernel still stays
// inside them and inside int32 for every style and any amount.
TEST(PhotoStylerPixels, IdentityTablesRenderDefinedPixels) {
  ipmtest::FilterHarness f(kIdentifier);
  const auto& filter = f.As<PhotoStylerVaritone>();
  for (int32_t style = -1; style <= photo_styler::kStyleCount; ++style) {
    for (int32_t amount : {INT32_MIN, 90, INT32_MAX}) {
      const photo_styler::PixelOp op{filter.InputCurve().Zero(), filter.StyleCurve().Zero(), style,
                                     photo_styler::StrengthFactor(amount), nullptr};
      for (int32_t r = 0; r <= 2047; r += 89) {
        for (int32_t g = 0; g <= 2047; g += 97) {
          for (int32_t b : {0, 1023, 2047}) {
            int32_t out[3];
            op.Pixel(r, g, b, out);
            for (int32_t v : out) ASSERT_TRUE(v >= 0 && v <= 2047);
          }
        }
      }
    }
  }
}

class PhotoStylerSamePixels : public ::testing::TestWithParam<int32_t> {};

// Each style through every code path, tile layout, request grid and thread
// count, 8-bit and 16-bit RGB, with controls away from their defaults.
TEST_P(PhotoStylerSamePixels, EveryLevelLayoutAndThreadCountAgree) {
  ipmtest::FilterHarness f(kIdentifier);
  f.Set("popup", GetParam());
  f.Set("slider1val", 63);
  f.Set("slider1adv", 17);
  f.Set("slider2adv", 44);
  ipmtest::ExpectSamePixelsEverywhere(f, 24, {157, 93, uint32_t(GetParam() + 1)});
  ipmtest::ExpectSamePixelsEverywhere(f, 48, {157, 93, uint32_t(GetParam() + 11)});
}

INSTANTIATE_TEST_SUITE_P(Styles, PhotoStylerSamePixels, ::testing::Range(0, 8));

TEST(PhotoStylerPixels, GreyImagesAgreeEverywhere) {
  ipmtest::FilterHarness f(kIdentifier);
  f.Set("popup", 6);
  ipmtest::ExpectSamePixelsEverywhere(f, 8);
  ipmtest::ExpectSamePixelsEverywhere(f, 16);
}

// A render of the whole picture cancelled before row 3: rows 0..2 are
// written, the rest untouched, every lock given back, and the status is 0.
TEST(PhotoStylerPixels, CancelLeavesTheFinishedRowsWritten) {
  ipmtest::FilterHarness f(kIdentifier);
  auto source = ipmtest::NoiseImage(24, 21, 9, 5);
  f.Host().CancelAtCall(3);
  ipm::host::RenderReport report;
  ipm::host::RenderOptions whole;
  whole.updateDisplay = false;
  auto out = f.Render(*source, whole, ipmtest::kModuleDispatch, &report);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(report.status, 0);
  EXPECT_EQ(report.openLocks, 0);
  EXPECT_TRUE(report.guardFailures.empty()) << report.Describe();
  for (int32_t y = 0; y < 9; ++y) {
    for (int32_t x = 0; x < 21; ++x) {
      EXPECT_EQ(out->Checks()->IsUnwritten(x, y), y >= 3) << x << "," << y;
    }
  }
}

}  // namespace
