// The kernel's run form against its per-pixel form, on the curves Prepare
// builds: every 8-bit colour at the defaults, a dense sweep of 16-bit
// colours, and settings that move the weights to the ends of the
// eight-lane form and beyond.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "tests/filters/common/filter_checks.h"
#include "tests/support/filter_harness.h"
#include "tests/support/run_form_check.h"
#include "white_neutralizer.h"
#include "white_neutralizer_kernel.h"

namespace {

using ipmtest::ExpectRunEqualsPixel;
using ipmtest::RandomRunPlanes;

struct Settings {
  int32_t neutralize, balance, shadows, highlights;
  double white[3];
};

// The op the kernel builds after a Prepare with `s`.
struct Prepared {
  ipmtest::FilterHarness harness{"vt2::WhiteNeutralizer"};
  neutralizer::PixelOp op{};

  explicit Prepared(const Settings& s) {
    harness.SetColor("advancedColor1", s.white[0], s.white[1], s.white[2]);
    filtertest::PrepareWith(harness, {{"slider1val", s.neutralize},
                                      {"slider2val", s.balance},
                                      {"slider1adv", s.shadows},
                                      {"slider2adv", s.highlights}});
    op = neutralizer::PixelOp{harness.As<WhiteNeutralizer>().Settings()};
  }
};

std::string Name(const Settings& s) {
  return "amounts " + std::to_string(s.neutralize) + "/" + std::to_string(s.balance) +
         ", protection " + std::to_string(s.shadows) + "/" + std::to_string(s.highlights);
}

const Settings kDefaults{30, 30, 0, 0, {1.0, 235.0 / 255.0, 160.0 / 255.0}};

TEST(WhiteNeutralizerRun, EveryEightBitColourAtTheDefaults) {
  Prepared f(kDefaults);
  for (int blue = 0; blue < 256 && !HasFatalFailure(); ++blue) {
    ExpectRunEqualsPixel(f.op, ipmtest::RedGreenSquare(uint8_t(blue)), "defaults");
  }
}

TEST(WhiteNeutralizerRun, SixteenBitSweep) {
  Prepared f(kDefaults);
  for (int blue : {0, 41000, 65535}) {
    ExpectRunEqualsPixel(f.op, ipmtest::WorkingRedGreenSquare(uint16_t(blue)), "defaults");
  }
}

TEST(WhiteNeutralizerRun, SettingsAcrossTheirRangesAndBeyond) {
  const Settings cases[] = {
      {0, 0, 0, 0, {1, 1, 1}},          {100, 100, 100, 100, {0, 0, 0}},
      {60, 80, 40, 20, {0.5, 0.9, 0.2}}, {-25, 30, 0, 0, {1, 0.92, 0.63}},
      {-80, -50, -200, 300, {1, 0, 1}},  {INT32_MAX, INT32_MAX, 0, 0, {0.2, 0.4, 0.6}},
      {INT32_MIN, 50, 0, 0, {1, 1, 0}},  {-100000, 10, 5, 5, {0.3, 0.3, 0.3}},
  };
  for (const Settings& s : cases) {
    Prepared f(s);
    ExpectRunEqualsPixel(f.op, RandomRunPlanes<uint8_t>(30000, uint32_t(s.neutralize)), Name(s));
    ExpectRunEqualsPixel(f.op, RandomRunPlanes<uint16_t>(30000, uint32_t(s.balance)), Name(s));
  }
}

}  // namespace
