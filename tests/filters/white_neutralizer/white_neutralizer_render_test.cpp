// Rendered pixels: the worked values in 8 and 16 bits at every code path,
// grey images, settings across the int32 range, cancelling, and identical
// pixels across levels, tile layouts and threads.
#include <gtest/gtest.h>

#include <climits>
#include <limits>

#include "tests/support/filter_harness.h"

namespace {

using ipmtest::FilterHarness;
using ipmtest::Pixel;

// Renders whole images through the harness and compares the pixels that come out. Settings holds
// the values of the five controls, With and Picked vary part of them, and Apply writes them to a
// filter before the render. ExpectPixels runs tables of worked cases at three code paths; the
// other tests compare two filters, look for rules that hold on noise images, or cancel the render.
// The expected numbers follow from the curves and weights: a pixel is protected, balanced per
// channel and then mixed with its own grey.
constexpr const char* kId = "vt2::WhiteNeutralizer";
constexpr ipmtest::Level kCodePaths[] = {ipm::kLevelAnsic, ipm::kLevelSse, ipm::kLevelSse2};

// The initial values equal the defaults that the filter declares, so applying an unchanged
// Settings leaves the filter at its defaults.
struct Settings {
  int32_t neutralize = 30;
  int32_t balance = 30;
  int32_t shadows = 0;
  int32_t highlights = 0;
  double color[3] = {1.0, 235.0 / 255.0, 160.0 / 255.0};
};

void Apply(FilterHarness& f, const Settings& s) {
  f.Set("slider1val", s.neutralize);
  f.Set("slider2val", s.balance);
  f.Set("slider1adv", s.shadows);
  f.Set("slider2adv", s.highlights);
  f.SetColor("advancedColor1", s.color[0], s.color[1], s.color[2]);
}

// Components are on the scale of the pixel type, up to 255 for 8 and 24 and up to 65535 for 16 and
// 48. Grey types take their input from the first component.
struct PixelCase {
  const char* name;
  Settings settings;
  int32_t pixelType;
  Pixel in;
  Pixel out;
};

Settings With(int32_t neutralize, int32_t balance, int32_t shadows = 0, int32_t highlights = 0) {
  Settings s;
  s.neutralize = neutralize;
  s.balance = balance;
  s.shadows = shadows;
  s.highlights = highlights;
  return s;
}

Settings Picked(double r, double g, double b) {
  Settings s;
  s.color[0] = r;
  s.color[1] = g;
  s.color[2] = b;
  return s;
}

// A new filter for each case keeps settings apart. The three levels share it, so a render must not
// alter what the next one gives.
void ExpectPixels(const PixelCase* begin, const PixelCase* end) {
  for (const PixelCase* c = begin; c != end; ++c) {
    FilterHarness f(kId);
    Apply(f, c->settings);
    for (ipmtest::Level level : kCodePaths) {
      EXPECT_EQ(f.RenderPixel(c->pixelType, 6, 4, 2, 1, c->in, level), c->out)
          << c->name << ", level " << level;
    }
  }
}

// Mid grey lies 190 + 40 + 203 = 433 from the cream, so its weight is 0 and the balance curves
// show directly: blue 1024 goes to 1143, which is 142 in 8 bits and 1143 * 32 = 36576 in 16. The
// picked colour has weight 24: balanced red 252 and a grey near 220 give 0.24 * 220 + 0.76 * 252,
// or 244.
TEST(WhiteNeutralizerRender, WorkedPixelsAtTheDefaults) {
  const Settings d;
  const PixelCase cases[] = {
      {"picked colour", d, 24, {255, 235, 160}, {244, 231, 186}},
      {"white", d, 24, {255, 255, 255}, {252, 252, 255}},
      {"mid grey", d, 24, {128, 128, 128}, {128, 129, 142}},
      {"black", d, 24, {0, 0, 0}, {2, 3, 3}},
      {"warm", d, 24, {200, 180, 120}, {198, 180, 136}},
      {"16-bit picked colour", d, 48, {65535, 60395, 41120}, {62848, 59584, 47872}},
      {"16-bit mid grey", d, 48, {32768, 32768, 32768}, {32768, 33056, 36576}},
      {"16-bit black", d, 48, {0, 0, 0}, {736, 768, 896}},
  };
  ExpectPixels(std::begin(cases), std::end(cases));
}

// With both amounts at 100, mid grey balances to (1130, 1196, 1618) with grey 1314. The weight is
// 120 - 17320 / 150 = 5, so red becomes (5 * 1314 + 95 * 1130) / 100 = 1139, which is 142 in 8
// bits.
TEST(WhiteNeutralizerRender, WorkedPixelsAtOtherSettings) {
  const PixelCase cases[] = {
      {"neutralize 100", With(100, 30), 24, {255, 235, 160}, {230, 225, 206}},
      {"neutralize 100, warm", With(100, 30), 24, {200, 180, 120}, {183, 175, 156}},
      {"neutralize 0", With(0, 30), 24, {255, 235, 160}, {252, 235, 175}},
      {"balance 0, grey", With(30, 0), 24, {128, 128, 128}, {128, 128, 128}},
      {"balance 0, white", With(30, 0), 24, {255, 255, 255}, {252, 252, 252}},
      {"both 100", With(100, 100), 24, {255, 235, 160}, {250, 249, 246}},
      {"both 100, grey", With(100, 100), 24, {128, 128, 128}, {142, 150, 200}},
      {"protect shadows 50", With(30, 30, 50, 0), 24, {0, 0, 0}, {25, 25, 29}},
      {"protect highlights 50", With(30, 30, 0, 50), 24, {255, 255, 255}, {229, 230, 242}},
      {"picked white, warm", Picked(1.0, 1.0, 1.0), 24, {200, 180, 120}, {200, 180, 120}},
      {"picked white, white", Picked(1.0, 1.0, 1.0), 24, {255, 255, 255}, {252, 252, 252}},
      {"picked dark", Picked(0.3, 0.25, 0.2), 24, {76, 63, 51}, {69, 65, 62}},
  };
  ExpectPixels(std::begin(cases), std::end(cases));
}

TEST(WhiteNeutralizerRender, GreyImagesKeepTheBlueResult) {
  // A grey image lends its one plane three times; blue is written last.
  const Settings d;
  // The expected values are the blue results of the mid grey colour cases, repeated in all three
  // components.
  const PixelCase cases[] = {
      {"8-bit grey", d, 8, {128, 0, 0}, {142, 142, 142}},
      {"16-bit grey", d, 16, {32768, 0, 0}, {36576, 36576, 36576}},
  };
  ExpectPixels(std::begin(cases), std::end(cases));
}

TEST(WhiteNeutralizerRender, HostileColoursRenderAsTheNearestLevels) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (const Pixel& p : {Pixel{255, 0, 0}, Pixel{200, 40, 30}, Pixel{128, 128, 128}}) {
    FilterHarness hostile(kId), primary(kId);
    Apply(hostile, Picked(inf, nan, -1e300));
    Apply(primary, Picked(1.0, 0.0, 0.0));
    EXPECT_EQ(hostile.RenderPixel(24, 3, 3, 1, 1, p), primary.RenderPixel(24, 3, 3, 1, 1, p));
  }
}

TEST(WhiteNeutralizerRender, SettingsAcrossTheInt32RangeRenderCleanly) {
  const int32_t amounts[] = {INT32_MIN, -1000000, -51, -50, -1, 101, 1000000, INT32_MAX};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (int32_t amount : amounts) {
    for (int control = 0; control < 4; ++control) {
      Settings s;
      int32_t* fields[] = {&s.neutralize, &s.balance, &s.shadows, &s.highlights};
      *fields[control] = amount;
      // The neutralize runs also get a NaN in the picked colour, so extreme weights meet a
      // replaced level.
      if (control == 0) s.color[1] = nan;
      FilterHarness f(kId);
      Apply(f, s);
      for (int32_t type : {24, 48}) {
        auto source = ipmtest::NoiseImage(type, 19, 7, uint32_t(amount) + uint32_t(control));
        auto out = f.Render(*source, {});  // fails the test unless the render is clean
        ASSERT_NE(out, nullptr);
        for (int32_t y = 0; y < 7; ++y) {
          for (int32_t x = 0; x < 19; ++x) {
            for (int32_t v : ipmtest::PixelAt(*out, x, y)) {
              // Results have 11 bits and are multiplied by 32 for 16-bit output, so 2047 becomes
              // 65504. For type 24 the mask is 0 and the check holds for any value.
              ASSERT_EQ(v & (type == 48 ? 31 : 0), 0) << "16-bit outputs keep five low bits clear";
            }
          }
        }
      }
    }
  }
}

TEST(WhiteNeutralizerRender, NeutralizeZeroAndBelowUseTheCapAlone) {
  // At -50 the spread would be 0; the weight is the cap -100 for every
  // pixel, so a grey balanced pixel stays and others move away from grey.
  Settings s = With(-50, 0);
  FilterHarness f(kId);
  Apply(f, s);
  EXPECT_EQ(f.RenderPixel(24, 3, 3, 1, 1, {128, 128, 128}), (Pixel{128, 128, 128}));
  // Balanced (1024, 1032, 1040) on the smoothed identity: grey 1032, so the
  // weight -100 doubles each distance from it.
  EXPECT_EQ(f.RenderPixel(24, 3, 3, 1, 1, {128, 129, 130}), (Pixel{127, 129, 131}));
}

TEST(WhiteNeutralizerRender, CancelBeforeTheFirstRowLeavesTheDestinationAlone) {
  FilterHarness f(kId);
  auto source = ipmtest::NoiseImage(24, 40, 30, 7);
  f.Host().CancelAtCall(0);
  ipm::host::RenderReport report;
  auto out = f.Render(*source, {}, ipmtest::kModuleDispatch, &report);
  // Cancelling is not an error: the status stays 0 and the report is clean, yet no pixel has been
  // written.
  EXPECT_EQ(report.status, 0);
  EXPECT_TRUE(report.Clean()) << report.Describe();
  for (int32_t y = 0; y < 30; ++y) {
    for (int32_t x = 0; x < 40; ++x) ASSERT_TRUE(out->Checks()->IsUnwritten(x, y));
  }
}

TEST(WhiteNeutralizerRender, SamePixelsAtEveryLevelTileLayoutAndThreadCount) {
  FilterHarness f(kId);
  // Both protections and both amounts are above 0 and the pick is not neutral, so the comparison
  // covers protection, balance and pull together.
  Settings s = With(70, 85, 20, 30);
  s.color[0] = 0.9;
  s.color[1] = 0.8;
  s.color[2] = 0.6;
  Apply(f, s);
  for (int32_t type : {24, 48, 8, 16}) ipmtest::ExpectSamePixelsEverywhere(f, type);
}

}  // namespace
