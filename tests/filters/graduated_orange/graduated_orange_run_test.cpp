// The kernel's run form against its per-pixel form, on the tables Prepare
// builds: the dither and the gradient position carried from pixel to pixel
// along long rows of every 8-bit colour, a dense sweep of 16-bit colours,
// and pictures, directions, strengths and row starts at the edges of the
// eight-lane form.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "graduated_orange.h"
#include "graduated_orange_kernel.h"
#include "tests/filters/common/filter_checks.h"
#include "tests/support/filter_harness.h"
#include "tests/support/run_form_check.h"

namespace {

using ipmtest::ExpectRunEqualsPixel;
using ipmtest::RandomRunPlanes;

struct Case {
  int32_t rotation, position, softness, strength, tint, shadows, highlights;
  int32_t width, height;  // the picture
  int32_t x, y;           // where the row starts
};

// What the kernel reads for a request starting at (x, y) of the picture,
// after a Prepare with the case's controls.
graduated_orange::RenderSettings PreparedSettings(ipmtest::FilterHarness& harness, const Case& c) {
  filtertest::PrepareWith(harness, {{"slider1val", c.rotation},
                                    {"slider2val", c.position},
                                    {"slider3val", c.softness},
                                    {"slider4val", c.strength},
                                    {"popup", c.tint},
                                    {"slider1adv", c.shadows},
                                    {"slider2adv", c.highlights}});
  ipmImage picture{};
  picture.width = c.width;
  picture.height = c.height;
  const ipmRenderRequest request{&picture, &picture, {c.x, c.y, 1, 1}, 1.0};
  return harness.As<GraduatedOrange>().SettingsFor(request);
}

// The op the kernel builds for that request (the 32-bit one, whatever the
// settings' choice).
struct Prepared {
  ipmtest::FilterHarness harness{"vt2::GraduatedOrange"};
  graduated_orange::PixelOp<int32_t> op;

  explicit Prepared(const Case& c) : op(PreparedSettings(harness, c)) {}
};

std::string Name(const Case& c) {
  return "rotation " + std::to_string(c.rotation) + ", strength " + std::to_string(c.strength) +
         ", picture " + std::to_string(c.width) + " x " + std::to_string(c.height) + ", row at " +
         std::to_string(c.x) + ", " + std::to_string(c.y);
}

const Case kDefaults{180, 40, 33, 75, 0, 30, 30, 6000, 4000, 0, 1500};

TEST(GraduatedOrangeRun, EveryEightBitColourAlongRowsAcrossTheGradient) {
  // Rows of 65536 pixels run through the whole transition whatever the
  // direction; the rotations pick directions across the row and along it.
  for (int32_t rotation : {180, 90, 0}) {
    Case c = kDefaults;
    c.rotation = rotation;
    c.x = -20000;
    Prepared f(c);
    for (int blue = 0; blue < 256 && !HasFatalFailure(); blue += rotation == 180 ? 1 : 7) {
      ExpectRunEqualsPixel(f.op, ipmtest::RedGreenSquare(uint8_t(blue)), Name(c), c.y + blue);
    }
  }
}

TEST(GraduatedOrangeRun, SixteenBitSweep) {
  Case c = kDefaults;
  c.rotation = 90;
  c.x = -2000000;
  Prepared f(c);
  for (int blue : {0, 30000, 65535}) {
    ExpectRunEqualsPixel(f.op, ipmtest::WorkingRedGreenSquare(uint16_t(blue)), Name(c), 2000);
  }
}

TEST(GraduatedOrangeRun, PicturesDirectionsAndSettingsAtTheEdges) {
  const Case cases[] = {
      {180, 40, 33, 75, 0, 30, 30, 6000, 4000, 5990, 3999},
      {45, 0, 0, 100, 1, 0, 0, 300, 200, 0, 0},
      {180, 40, 33, -75, 0, 30, 30, 6000, 4000, 0, 1500},       // negative strength, narrow lanes
      {300, 100, 100, 0, 2, 100, 100, 300, 200, 17, 5},
      {200, 50, -5, -100, 3, -300, 400, 1, 1, 0, 0},           // no usable centre distance
      {360, 60, 20, 60, 0, 0, 0, 3, 2, -5, 1},                  // tiny: a divisor of 1 or 2
      {123, 70, 10, 32767, 1, 0, 0, 5000, 5000, 0, 100},        // strength at 16 bits
      {123, 70, 10, 40000, 1, 0, 0, 5000, 5000, 0, 100},        // beyond
      {10, 30, 40, 90, 2, 0, 0, 6000, 4000, INT32_MAX - 70000, -40},   // far out: quotients past 2^30
      {10, 30, 40, 90, 2, 2000, -2000, 6000, 4000, INT32_MIN + 5, 9},  // offsets far out
  };
  for (const Case& c : cases) {
    Prepared f(c);
    ExpectRunEqualsPixel(f.op, RandomRunPlanes<uint8_t>(70000, uint32_t(c.x)), Name(c), c.y);
    ExpectRunEqualsPixel(f.op, RandomRunPlanes<uint16_t>(20000, uint32_t(c.y)), Name(c), c.y);
  }
}

}  // namespace
