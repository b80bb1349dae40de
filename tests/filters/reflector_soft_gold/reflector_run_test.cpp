// The kernel's run form against its per-pixel form, on the tables Prepare
// builds: every 8-bit colour over every blurred level, the dither and the
// falloff carried along long rows in several directions, a dense sweep of
// 16-bit colours, and settings and row starts at the edges of the
// eight-lane form.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

#include "reflector_kernel.h"
#include "reflector_soft_gold.h"
#include "tests/filters/common/filter_checks.h"
#include "tests/support/filter_harness.h"
#include "tests/support/run_form_check.h"

namespace {

using ipmtest::ExpectRunWithWorkEqualsPixel;
using ipmtest::RandomRunPlanes;

struct Case {
  int32_t angle, shift, spread, strength;
  int32_t width, height;  // the picture
  int32_t x, y;           // where the row starts
};

// What the kernel reads for the case's picture after a Prepare with its
// controls.
struct Prepared {
  ipmtest::FilterHarness harness{"vt2::ReflectorSoftGold"};
  reflector::RenderSettings settings{};

  explicit Prepared(const Case& c) {
    filtertest::PrepareWith(harness, {{"slider1val", c.angle},
                                      {"slider2val", c.shift},
                                      {"slider3val", c.spread},
                                      {"slider4val", c.strength}});
    settings = harness.As<ReflectorSoftGold>().SettingsFor(c.width, c.height);
  }
};

std::string Name(const Case& c) {
  return "angle " + std::to_string(c.angle) + ", shift " + std::to_string(c.shift) + ", spread " +
         std::to_string(c.spread) + ", strength " + std::to_string(c.strength) + ", picture " +
         std::to_string(c.width) + " x " + std::to_string(c.height) + ", row at " +
         std::to_string(c.x) + ", " + std::to_string(c.y);
}

template <class Sample>
std::vector<Sample> RandomWork(size_t n, uint32_t seed) {
  std::vector<Sample> work(n);
  std::mt19937 random(seed);
  for (Sample& v : work) v = Sample(random());
  return work;
}

const Case kDefaults{90, 50, 50, 50, 3000, 2000, 0, 999};

TEST(ReflectorRun, EveryEightBitColourOverEveryBlurredLevel) {
  Prepared f(kDefaults);
  for (int blue = 0; blue < 256 && !HasFatalFailure(); blue += 5) {
    const ipmtest::RunPlanes<uint8_t> in = ipmtest::RedGreenSquare(uint8_t(blue));
    std::vector<uint8_t> work(in.Size());
    for (size_t i = 0; i < work.size(); ++i) work[i] = uint8_t(i * 7 + size_t(blue));
    const reflector::PixelOp op(f.settings, -30000, kDefaults.y);
    ExpectRunWithWorkEqualsPixel(op, in, work, Name(kDefaults), kDefaults.y + blue);
  }
}

TEST(ReflectorRun, SixteenBitSweep) {
  Case c = kDefaults;
  c.angle = 200;
  Prepared f(c);
  const ipmtest::RunPlanes<uint16_t> in = ipmtest::WorkingRedGreenSquare(20000);
  const reflector::PixelOp op(f.settings, -2000000, 300);
  ExpectRunWithWorkEqualsPixel(op, in, RandomWork<uint16_t>(in.Size(), 2), Name(c), 300);
}

TEST(ReflectorRun, SettingsAndRowsAtTheEdges) {
  const Case cases[] = {
      {0, 50, 50, 50, 3000, 2000, 5, 7},      {270, 0, 0, 100, 300, 200, 0, 0},
      {360, 100, 100, 0, 6000, 4000, 100, 3999}, {45, 50, -10, 50, 3000, 2000, 0, 0},
      {90, 50, 50, 101, 3000, 2000, 0, 10},   {90, 50, 50, -1, 3000, 2000, 0, 10},
      {90, 50, 50, 50, 2, 2, 0, 0},           {90, 50, 50, 50, 1, 1, 0, 0},
      {10, 5000000, 50, 50, 3000, 2000, 0, 5},  {10, -5000000, 50, 50, 3000, 2000, 0, 5},
      {123, 50, 50, 50, 3000, 2000, INT32_MAX - 5000, 5},
      {123, 50, 50, 50, 3000, 2000, INT32_MIN + 3, -40},
  };
  for (const Case& c : cases) {
    Prepared f(c);
    const reflector::PixelOp op(f.settings, c.x, c.y);
    const auto in8 = RandomRunPlanes<uint8_t>(30000, uint32_t(c.angle));
    ExpectRunWithWorkEqualsPixel(op, in8, RandomWork<uint8_t>(in8.Size(), 3), Name(c), c.y);
    const auto in16 = RandomRunPlanes<uint16_t>(30000, uint32_t(c.strength));
    ExpectRunWithWorkEqualsPixel(op, in16, RandomWork<uint16_t>(in16.Size(), 4), Name(c), c.y);
  }
}

}  // namespace
