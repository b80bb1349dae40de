// Rendering through the reference host: the worked single-pixel requests on
// the 101 x 101 picture, the other controls' worked values, whole pictures
// at the position's ends and too small for a gradient, the dither's seed,
// far-out controls, and identical pixels at every level, tile layout and
// thread count for a fixed request grid.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "graduated_orange.h"
#include "tests/support/filter_harness.h"

namespace {

using ipmtest::FilterHarness;
using ipmtest::Pixel;

constexpr const char* kId = "vt2::GraduatedOrange";
constexpr Pixel kGrey = {128, 128, 128};

using Controls = std::vector<std::pair<std::string, int32_t>>;

struct RequestCase {
  Controls controls;  // on top of the defaults
  int32_t x, y;
  Pixel in, out;
};

// Each case is a request for the single pixel (x, y) of a flat 101 x 101
// picture, so the dither starts at x + y.
void ExpectSinglePixelRequests(const std::vector<RequestCase>& cases, int32_t pixelType) {
  for (const RequestCase& c : cases) {
    FilterHarness f(kId);
    std::string settings;
    for (const auto& [name, value] : c.controls) {
      f.Set(name, value);
      settings += " " + name + "=" + std::to_string(value);
    }
    EXPECT_EQ(f.RenderPixel(pixelType, 101, 101, c.x, c.y, c.in), c.out)
        << "pixel " << c.x << "," << c.y << settings;
  }
}

TEST(GraduatedOrangeRender, WorkedSinglePixelRequestsAtTheDefaults) {
  ExpectSinglePixelRequests({{{}, 50, 0, kGrey, {162, 111, 6}},
                             {{}, 50, 20, kGrey, {154, 119, 22}},
                             {{}, 50, 30, kGrey, {141, 127, 64}},
                             {{}, 50, 40, kGrey, {129, 128, 119}},
                             {{}, 50, 50, kGrey, {128, 128, 128}},
                             {{}, 50, 100, kGrey, {128, 128, 128}},
                             {{}, 50, 0, {200, 200, 200}, {227, 186, 103}}},
                            24);
}

TEST(GraduatedOrangeRender, TintsAndTheirShift) {
  ExpectSinglePixelRequests(
      {
          {{{"popup", 1}}, 50, 0, kGrey, {180, 93, 0}},
          {{{"popup", 2}}, 50, 0, kGrey, {145, 86, 23}},
          {{{"popup", 3}}, 50, 0, kGrey, {128, 23, 0}},
          // Any other tint is the fourth.
          {{{"popup", 4}}, 50, 0, kGrey, {128, 23, 0}},
          {{{"popup", -1}}, 50, 0, kGrey, {128, 23, 0}},
          {{{"popup", INT32_MIN}}, 50, 0, kGrey, {128, 23, 0}},
          // Protect shadows 100 against highlights 30: delta = 10 - 3 = 7.
          {{{"slider1adv", 100}}, 50, 0, kGrey, {187, 134, 30}},
          // ... and against highlights 0: delta = 10.
          {{{"slider1adv", 100}, {"slider2adv", 0}}, 50, 0, kGrey, {197, 145, 41}},
      },
      24);
}

TEST(GraduatedOrangeRender, SixteenBitAndRotation) {
  ExpectSinglePixelRequests({{{}, 50, 0, {32896, 32896, 32896}, {41824, 28544, 1696}},
                             // The largest 16-bit output is 65504.
                             {{{"slider4val", 100}}, 50, 0, {65535, 65535, 65535}, {65504, 63584, 51712}}},
                            48);
  // Rotation 0 moves the tint to the bottom.
  ExpectSinglePixelRequests({{{{"slider1val", 0}}, 50, 100, kGrey, {162, 111, 6}},
                             {{{"slider1val", 0}}, 50, 0, kGrey, {128, 128, 128}}},
                            24);
}

TEST(GraduatedOrangeRender, StrengthScalesTheOffsets) {
  ExpectSinglePixelRequests({{{{"slider4val", 0}}, 50, 0, kGrey, kGrey},
                             {{{"slider4val", 80}}, 50, 20, kGrey, {156, 118, 15}}},
                            24);
}

std::unique_ptr<ipm::host::HostImage> RenderFlat(FilterHarness& f, int32_t width, int32_t height,
                                               Pixel value) {
  auto source = ipmtest::FlatImage(24, width, height, value);
  return f.Render(*source, {});
}

TEST(GraduatedOrangeRender, PositionZeroTintsNothingAndHundredTintsEverything) {
  FilterHarness none(kId);
  none.Set("slider2val", 0);
  auto untouched = RenderFlat(none, 101, 101, kGrey);
  FilterHarness all(kId);
  all.Set("slider2val", 100);
  auto tinted = RenderFlat(all, 101, 101, kGrey);
  ASSERT_NE(untouched, nullptr);
  ASSERT_NE(tinted, nullptr);
  for (int32_t y = 0; y < 101; ++y) {
    for (int32_t x = 0; x < 101; ++x) {
      ASSERT_EQ(ipmtest::PixelAt(*untouched, x, y), kGrey) << x << "," << y;
      const Pixel p = ipmtest::PixelAt(*tinted, x, y);
      ASSERT_GT(p[0], 150) << x << "," << y;
      ASSERT_LT(p[2], 20) << x << "," << y;
    }
  }
  // The picture's gradient positions run from 519 up; at position 100 their
  // weights are 1900 and more.
  const cToneCurve& transition = all.As<GraduatedOrange>().TransitionCurve();
  for (int32_t g = 519; g <= 2048; ++g) ASSERT_GE(transition[g], 1900) << g;
}

// Width and height at most 2 leave no distance to normalise by: every pixel
// takes the position of a picture's centre.
TEST(GraduatedOrangeRender, PicturesTooSmallForAGradientTakeTheCentre) {
  for (const auto& [width, height] : {std::pair{1, 1}, {2, 2}, {2, 1}}) {
    FilterHarness plain(kId);
    auto out = RenderFlat(plain, width, height, kGrey);
    FilterHarness strong(kId);
    strong.Set("slider2val", 100);
    auto tinted = RenderFlat(strong, width, height, kGrey);
    ASSERT_NE(out, nullptr);
    ASSERT_NE(tinted, nullptr);
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        EXPECT_EQ(ipmtest::PixelAt(*out, x, y), kGrey) << width << "x" << height;
        EXPECT_EQ(ipmtest::PixelAt(*tinted, x, y), (Pixel{162, 111, 6})) << width << "x" << height;
      }
    }
  }
}

TEST(GraduatedOrangeRender, TheDitherRestartsWithEveryRequest) {
  const struct {
    ipmRect rect;
    Pixel at50_30;
  } cases[] = {
      {{50, 30, 1, 1}, {141, 127, 64}},  // seed 80, first step: r = 5
      {{50, 30, 7, 3}, {141, 127, 64}},  // the same seed and step
      {{49, 30, 3, 1}, {141, 128, 64}},  // seed 79, second step: r = 3
  };
  for (const auto& c : cases) {
    FilterHarness f(kId);
    auto source = ipmtest::FlatImage(24, 101, 101, kGrey);
    ipm::host::RenderOptions options;
    options.rectangles = {c.rect};
    auto out = f.Render(*source, options);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(ipmtest::PixelAt(*out, 50, 30), c.at50_30) << "request at " << c.rect.x;
  }
}

TEST(GraduatedOrangeRender, FarOutControlsStayDefined) {
  const Controls settings[] = {
      {{"slider3val", -5}},  // the transition's divisor would be 0
      {{"slider3val", INT32_MAX}, {"slider2val", INT32_MIN}},
      {{"slider3val", INT32_MIN}, {"slider2val", INT32_MAX}},
      {{"slider4val", INT32_MAX}, {"slider1val", INT32_MIN}},
      {{"slider4val", INT32_MIN}, {"slider1val", INT32_MAX}},
      {{"slider1adv", INT32_MAX}, {"slider2adv", INT32_MIN}, {"slider4val", INT32_MAX}},
      {{"slider1adv", INT32_MIN}, {"slider2adv", INT32_MAX}, {"popup", INT32_MAX}},
      {{"slider4val", 300000}},
  };
  for (const Controls& controls : settings) {
    FilterHarness f(kId);
    for (const auto& [name, value] : controls) f.Set(name, value);
    for (int32_t type : {24, 48}) {
      auto source = ipmtest::NoiseImage(type, 23, 17, 5);
      ASSERT_NE(f.Render(*source, {}), nullptr) << controls.front().first;
    }
  }
}

TEST(GraduatedOrangeRender, SamePixelsAtEveryLevelTileLayoutAndThreadCount) {
  ipmtest::SamePixelsOptions options;
  options.requestGridMayVary = false;  // the dither restarts per request
  options.fixedGrid.tileWidth = 37;
  options.fixedGrid.tileHeight = 23;
  FilterHarness f(kId);
  f.Set("slider1val", 230);  // a diagonal gradient
  f.Set("slider2val", 60);
  for (int32_t type : {24, 48, 8, 16}) ipmtest::ExpectSamePixelsEverywhere(f, type, options);
  // 300000 takes the 64-bit op.
  f.Set("slider4val", 300000);
  for (int32_t type : {24, 48}) ipmtest::ExpectSamePixelsEverywhere(f, type, options);
}

}  // namespace
