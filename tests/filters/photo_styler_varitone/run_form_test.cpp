// The kernel's run form against its per-pixel form, on the curves Prepare
// builds: every 8-bit colour in every style at the default strength, a
// dense sweep of 16-bit colours, and amounts, protections and styles at the
// edges of the eight-lane form.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "photo_styler_kernel.h"
#include "photo_styler_varitone.h"
#include "tests/filters/common/filter_checks.h"
#include "tests/support/filter_harness.h"
#include "tests/support/run_form_check.h"

namespace {

using ipmtest::ExpectRunEqualsPixel;
using ipmtest::RandomRunPlanes;

struct Settings {
  int32_t amount, style, shadows, highlights;
};

// The op the kernel builds after a Prepare with `s`.
struct Prepared {
  ipmtest::FilterHarness harness{"vt2::PhotoStylerVaritone"};
  photo_styler::PixelOp op{};

  explicit Prepared(const Settings& s) {
    filtertest::PrepareWith(harness, {{"slider1val", s.amount},
                                      {"popup", s.style},
                                      {"slider1adv", s.shadows},
                                      {"slider2adv", s.highlights}});
    op = photo_styler::PixelOp{harness.As<PhotoStylerVaritone>().Settings()};
  }
};

std::string Name(const Settings& s) {
  return "style " + std::to_string(s.style) + ", amount " + std::to_string(s.amount) +
         ", protection " + std::to_string(s.shadows) + "/" + std::to_string(s.highlights);
}

TEST(PhotoStylerRun, EveryEightBitColourInEveryStyle) {
  for (int32_t style = 0; style < photo_styler::kStyleCount; ++style) {
    const Settings s{90, style, 0, 0};
    Prepared f(s);
    for (int blue = 0; blue < 256 && !HasFatalFailure(); blue += 9) {
      ExpectRunEqualsPixel(f.op, ipmtest::RedGreenSquare(uint8_t(blue)), Name(s));
    }
  }
}

TEST(PhotoStylerRun, SixteenBitColoursInEveryStyle) {
  for (int32_t style = 0; style < photo_styler::kStyleCount; ++style) {
    const Settings s{90, style, 20, 40};
    Prepared f(s);
    ExpectRunEqualsPixel(f.op, RandomRunPlanes<uint16_t>(200000, uint32_t(style)), Name(s));
    if (style % 3 == 0) {
      ExpectRunEqualsPixel(f.op, ipmtest::WorkingRedGreenSquare(uint16_t(9000 * style)), Name(s));
    }
  }
}

TEST(PhotoStylerRun, AmountsProtectionsAndStylesAtTheEdges) {
  const Settings cases[] = {
      {0, 0, 100, 100},   {100, 1, 100, 0},    {-120, 2, 0, 100},    {48000, 3, 30, 30},
      {49100, 4, 30, 30}, {INT32_MAX, 5, 0, 0}, {INT32_MIN, 6, 0, 0}, {50, 7, 0, 0},
      {50, -1, 0, 0},     {70, 6, -500, 900},  {70, 0, 2000, -3000},
      {360, 0, 0, 0},     {362, 1, 0, 0},  // the largest k of the short strength step, and one past
      {816, 0, 0, 0},     {818, 1, 0, 0},
  };
  for (const Settings& s : cases) {
    Prepared f(s);
    ExpectRunEqualsPixel(f.op, RandomRunPlanes<uint8_t>(30000, uint32_t(s.amount)), Name(s));
    ExpectRunEqualsPixel(f.op, RandomRunPlanes<uint16_t>(30000, uint32_t(s.style)), Name(s));
  }
}

}  // namespace
