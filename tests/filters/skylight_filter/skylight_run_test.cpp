// The kernel's run form against its per-pixel form: every 8-bit colour, a
// dense sweep of 16-bit ones, and the weights and tables at the edges of
// its fast path.
#include <gtest/gtest.h>

#include <climits>

#include "skylight_filter.h"
#include "skylight_kernel.h"
#include "tests/support/filter_harness.h"
#include "tests/support/run_form_check.h"

namespace {

using ipmtest::ExpectRunEqualsPixel;
using ipmtest::RandomRunPlanes;

// The filter after Prepare at `strength` (or, with `prepare` false, as
// constructed), with the op its kernel builds.
struct Prepared {
  ipmtest::FilterHarness harness{"vt2::SkylightFilter"};
  skylight::RunTables tables;
  skylight::PixelOp op{};

  Prepared(int32_t strength, bool prepare) {
    harness.Set("slider1val", strength);
    if (prepare) {
      EXPECT_EQ(harness.Prepare(), 0);
    }
    const auto& filter = harness.As<SkylightFilter>();
    tables.Build(filter.ContrastCurve(), filter.WarmthCurve());
    const int32_t weight = skylight::MixWeight(filter.Strength());
    op = {filter.ContrastCurve().Zero(), filter.WarmthCurve().Zero(), weight, 128 - weight,
          &tables};
  }
};

TEST(SkylightRun, EveryEightBitColourAtFullStrength) {
  // The indices do not depend on the strength; at 100 every result is the
  // contrast curve's entry alone.
  Prepared f(100, true);
  ASSERT_TRUE(f.tables.inRange);
  for (int blue = 0; blue < 256 && !HasFatalFailure(); ++blue) {
    ExpectRunEqualsPixel(f.op, ipmtest::RedGreenSquare(uint8_t(blue)), "8-bit");
  }
}

TEST(SkylightRun, SixteenBitSweepWithEveryLowBitPattern) {
  Prepared f(25, true);
  for (int blue : {0, 32768, 65535}) {
    ExpectRunEqualsPixel(f.op, ipmtest::WorkingRedGreenSquare(uint16_t(blue)), "16-bit");
  }
}

TEST(SkylightRun, WeightsAtAndBeyondTheEndsOfTheFastPath) {
  // 0 and 100 are the weights 0 and 128; just outside, and far outside,
  // the run form falls back to Pixel.
  for (int32_t strength : {0, 1, 25, 99, 100, 101, -1, -100, 5000, INT32_MAX, INT32_MIN}) {
    Prepared f(strength, true);
    const std::string what = "strength " + std::to_string(strength);
    ExpectRunEqualsPixel(f.op, RandomRunPlanes<uint8_t>(20000, uint32_t(strength)), what);
    ExpectRunEqualsPixel(f.op, RandomRunPlanes<uint16_t>(20000, uint32_t(strength) + 1), what);
  }
}

TEST(SkylightRun, TablesAsConstructedBeforeAnyPrepare) {
  Prepared f(25, false);
  ExpectRunEqualsPixel(f.op, RandomRunPlanes<uint8_t>(50000, 3), "8-bit");
  ExpectRunEqualsPixel(f.op, RandomRunPlanes<uint16_t>(50000, 4), "16-bit");
}

TEST(SkylightRun, TablesOutOfTheWorkingRangeUseThePixelForm) {
  Prepared f(40, true);
  auto& contrast = const_cast<cToneCurve&>(f.harness.As<SkylightFilter>().ContrastCurve());
  contrast[1200] = 5000;
  contrast[-3] = -77;
  f.tables.Build(contrast, f.harness.As<SkylightFilter>().WarmthCurve());
  EXPECT_FALSE(f.tables.inRange);
  ExpectRunEqualsPixel(f.op, RandomRunPlanes<uint8_t>(20000, 5), "8-bit");
}

}  // namespace
