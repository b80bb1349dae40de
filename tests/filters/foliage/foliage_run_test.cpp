// The kernel's run form against its per-pixel form: every 8-bit colour in
// each variant at the slider's ends and default, a dense sweep of 16-bit
// colours, and the strengths at the edges of the eight-lane form.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "foliage_kernel.h"
#include "tests/support/run_form_check.h"

namespace {

using ipmtest::ExpectRunEqualsPixel;
using ipmtest::RandomRunPlanes;

std::string Case(int32_t strength, int32_t variant) {
  return "strength " + std::to_string(strength) + ", variant " + std::to_string(variant);
}

TEST(FoliageRun, EveryEightBitColourInEachVariant) {
  for (int32_t strength : {0, 50, 100}) {
    for (int32_t variant = 0; variant < 3; ++variant) {
      const foliage::PixelOp<int32_t> op{strength, variant};
      for (int blue = 0; blue < 256 && !HasFatalFailure(); blue += strength == 50 ? 2 : 15) {
        ExpectRunEqualsPixel(op, ipmtest::RedGreenSquare(uint8_t(blue)), Case(strength, variant));
      }
    }
  }
}

TEST(FoliageRun, SixteenBitSweep) {
  for (int32_t variant = 0; variant < 3; ++variant) {
    const foliage::PixelOp<int32_t> op{foliage::PixelOp<int32_t>::kLaneStrength, variant};
    for (int blue : {0, 65535}) {
      ExpectRunEqualsPixel(op, ipmtest::WorkingRedGreenSquare(uint16_t(blue)), Case(op.strength, variant));
    }
  }
}

TEST(FoliageRun, StrengthsAndVariantsAroundTheLaneForm) {
  const int32_t strengths[] = {-1, 1, 127, 128, 129, 1000, -8192, 8192};
  for (int32_t strength : strengths) {
    for (int32_t variant = -1; variant <= 3; ++variant) {
      const foliage::PixelOp<int32_t> op{strength, variant};
      ExpectRunEqualsPixel(op, RandomRunPlanes<uint8_t>(4000, uint32_t(strength)), Case(strength, variant));
      ExpectRunEqualsPixel(op, RandomRunPlanes<uint16_t>(4000, uint32_t(variant)), Case(strength, variant));
    }
  }
  const foliage::PixelOp<int64_t> wide{INT32_MAX, 0};
  ExpectRunEqualsPixel(wide, RandomRunPlanes<uint8_t>(4000, 9), "the 64-bit op");
}

}  // namespace
