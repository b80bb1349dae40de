// The pixel arithmetic and the falloff geometry on their own: the worked
// intermediate values, the angle table, the dither, and the limits that keep
// hostile control values and coordinates defined.
#include <gtest/gtest.h>

#include <climits>

#include "reflector_kernel.h"
#include "reflector_soft_gold.h"
#include "tests/support/filter_harness.h"

namespace {

using namespace reflector;

constexpr const char* kId = "vt2::ReflectorSoftGold";

// The tables as Prepare builds them, from a filter object of its own.
class ReflectorPrepared : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(harness_.Prepare(), 0); }
  const ReflectorSoftGold& Filter() { return harness_.As<ReflectorSoftGold>(); }
  const int32_t* Highlight() { return Filter().HighlightCurve().Zero(); }
  const int32_t* Contrast() { return Filter().ContrastCurve().Zero(); }

  ipmtest::FilterHarness harness_{kId};
};

// The 3000 x 2000 picture at the defaults, source (100, 80, 60), work image
// plane 2 at 50: one 1 x 1 request per pixel.
TEST_F(ReflectorPrepared, WorkedPixelsOfTheLargePicture) {
  const Falloff f = MakeFalloff(3000, 2000, 90, 50, 50);
  EXPECT_EQ(f.cx, 1499);
  EXPECT_EQ(f.cy, 999);
  EXPECT_EQ(f.direction.sn, -4);
  EXPECT_EQ(f.direction.cs, -999);
  EXPECT_EQ(f.scale, 1362);
  EXPECT_EQ(f.shift, 0);
  const int32_t k = MaxGain(50);
  EXPECT_EQ(k, 450);

  const struct {
    int32_t x, y;
    int64_t n;
    int32_t r, w, a;
    ipmtest::Pixel out;
  } rows[] = {
      {0, 999, 1497501, 0, 2048, 1024, {177, 158, 109}},
      {1499, 999, 0, 0, 1022, 511, {138, 119, 84}},
      {2999, 999, -1498500, 2, 0, 0, {100, 80, 60}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::Message() << "pixel " << row.x << "," << row.y);
    EXPECT_EQ(Distance(f, row.x, row.y), row.n);
    Dither dither = Dither::ForRectangle(row.x, row.y);
    const int32_t r = dither.Next();
    EXPECT_EQ(r, row.r);
    const int32_t w = FalloffWeight(row.n, f.scale, f.shift, r);
    EXPECT_EQ(w, row.w);
    EXPECT_EQ(Opacity(w, OpacityStrength(50)), row.a);

    const GainedPixel p = GainPixel(800, 640, 480, 400, k, LiftFor(k), Highlight());
    EXPECT_EQ(p.luminance, 640);
    EXPECT_EQ(p.localGain, 344);
    EXPECT_EQ(p.gain, 267);
    EXPECT_EQ(p.lifted[0], 2186);
    EXPECT_EQ(p.lifted[1], 1609);
    EXPECT_EQ(p.lifted[2], 1143);

    const RenderSettings settings =
        MakeRenderSettings(Highlight(), Contrast(), 3000, 2000, 90, 50, 50, 50);
    PixelOp op(settings, row.x, row.y);
    op.BeginRow(row.y);
    int32_t out[3];
    op.Pixel(800, 640, 480, 400, out);
    EXPECT_EQ((ipmtest::Pixel{out[0] >> 3, out[1] >> 3, out[2] >> 3}), row.out);
  }
}

TEST_F(ReflectorPrepared, BlackStaysBlack) {
  const int32_t k = MaxGain(50);
  for (int32_t blurred : {0, 400, 2040}) {
    const GainedPixel p = GainPixel(0, 0, 0, blurred, k, LiftFor(k), Highlight());
    EXPECT_EQ(p.localGain, 100);
    EXPECT_EQ(p.gain, 100);
    EXPECT_EQ(p.lifted[0], 50);
    EXPECT_EQ(p.lifted[1], 56);
    EXPECT_EQ(p.lifted[2], 75);
    for (int32_t s : p.lifted) EXPECT_EQ(Contrast()[s], 0);
  }
}

TEST_F(ReflectorPrepared, GainLimitChangesNoResult) {
  // Above the limit the local gain never reaches k and every lift ends at
  // 3000; below it every value ends at -1000.
  for (int32_t c : {0, 8, 800, 2047}) {
    for (int32_t blurred : {0, 50, 2047}) {
      const GainedPixel at = GainPixel(c, c, c, blurred, MaxGain(INT32_MAX),
                                       LiftFor(MaxGain(INT32_MAX)), Highlight());
      const GainedPixel far = GainPixel(c, c, c, blurred, 1 << 30, LiftFor(1 << 30), Highlight());
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(at.lifted[i], far.lifted[i]);
        EXPECT_EQ(at.lifted[i], kLiftedMax);
      }
      const GainedPixel low = GainPixel(c, c, c, blurred, MaxGain(INT32_MIN),
                                        LiftFor(MaxGain(INT32_MIN)), Highlight());
      for (int32_t s : low.lifted) EXPECT_EQ(s, kLiftedMin);
    }
  }
}

TEST(ReflectorGeometry, AngleTable) {
  // Each angle with two pixels of the 3000 x 2000 picture at the defaults
  // (dither 0): the first on the side of the strongest effect, the second
  // opposite, and their falloff weights.
  const struct {
    int32_t angle;
    double theta;
    int32_t sn, cs;
    int32_t strongX, strongY, strongW, weakX, weakY, weakW;
  } rows[] = {
      {0, 1.572593, 999, -1, 1499, 1999, 1755, 1499, 0, 290},    // the last rows
      {90, 3.145926, -4, -999, 0, 999, 2048, 2999, 999, 0},      // the first columns
      {180, 4.719259, -999, 6, 1499, 0, 1754, 1499, 1999, 289},  // the first rows
      {270, 6.292593, 9, 999, 2999, 999, 2048, 0, 999, 0},       // the last columns
      {360, 7.865926, 999, -11, 1499, 1999, 1755, 1499, 0, 290}, // the last rows
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::Message() << "angle " << row.angle);
    EXPECT_NEAR(LightAngleRadians(row.angle), row.theta, 5e-7);
    const Direction d = LightDirection(row.angle);
    EXPECT_EQ(d.sn, row.sn);
    EXPECT_EQ(d.cs, row.cs);
    const Falloff f = MakeFalloff(3000, 2000, row.angle, 50, 50);
    EXPECT_EQ(FalloffWeight(Distance(f, row.strongX, row.strongY), f.scale, f.shift, 0), row.strongW);
    EXPECT_EQ(FalloffWeight(Distance(f, row.weakX, row.weakY), f.scale, f.shift, 0), row.weakW);
  }
}

TEST(ReflectorGeometry, ShiftAndSpread) {
  // Σ = 1499 + 999 = 2498 on the large picture.
  const struct {
    int32_t shift, spread;
    int64_t scale, offset;
  } rows[] = {
      {50, 50, 1362, 0},      {50, 0, 227, 0},        {50, 100, 2498, 0},
      {70, 50, 1362, 1664},   {30, 50, 1362, -1664},  {100, 0, 227, 24980},
      {0, 100, 2498, -2270},
  };
  for (const auto& row : rows) {
    const Falloff f = MakeFalloff(3000, 2000, 90, row.shift, row.spread);
    EXPECT_EQ(f.scale, row.scale) << row.shift << "," << row.spread;
    EXPECT_EQ(f.shift, row.offset) << row.shift << "," << row.spread;
  }
}

TEST(ReflectorGeometry, TinyPicturesFallOffWithScaleOne) {
  // Σ × (spread + 10) below 110 would give D = 0.
  const struct {
    int32_t width, height, spread;
  } rows[] = {{1, 1, 50}, {2, 3, 50}, {2, 3, 0}, {12, 1, 0}, {1, 1, 100}};
  for (const auto& row : rows) {
    EXPECT_EQ(MakeFalloff(row.width, row.height, 90, 50, row.spread).scale, 1)
        << row.width << "x" << row.height;
  }
  EXPECT_EQ(MakeFalloff(13, 1, 90, 50, 0).scale, 1);  // 6 × 10 / 110 = 0
  EXPECT_EQ(MakeFalloff(24, 1, 90, 50, 0).scale, 1);  // 11 × 10 / 110 = 1

  // 2 x 3: a hard step between the two columns.
  const Falloff f = MakeFalloff(2, 3, 90, 50, 50);
  EXPECT_EQ(FalloffWeight(Distance(f, 0, 1), f.scale, f.shift, 1), 1023);
  EXPECT_EQ(FalloffWeight(Distance(f, 1, 1), f.scale, f.shift, 1), 24);
}

TEST(ReflectorGeometry, DitherSequence) {
  Dither dither(999);
  EXPECT_EQ(dither.Next(), 0);
  EXPECT_EQ(dither.State(), 216329998u);
  // The seed wraps like the 32-bit sum it is.
  EXPECT_EQ(Dither::ForRectangle(INT32_MAX, 1).State(), 0x80000000u);
  EXPECT_EQ(Dither::ForRectangle(-1, -1).State(), 0xFFFFFFFEu);
  // Every step yields 0..3, and all four occur.
  int seen[4] = {};
  for (int i = 0; i < 1000; ++i) {
    const int32_t r = dither.Next();
    ASSERT_GE(r, 0);
    ASSERT_LE(r, 3);
    ++seen[r];
  }
  for (int count : seen) EXPECT_GT(count, 0);
}

TEST(ReflectorGeometry, HostileSizesAndControlsStayDefined) {
  const int32_t extremes[] = {INT32_MIN, -1000000, -10, -1, 0, 1, 100, 1000000, INT32_MAX};
  for (int32_t size : extremes) {
    for (int32_t control : extremes) {
      const Falloff f = MakeFalloff(size, size, control, control, control);
      EXPECT_NE(f.scale, 0);
      EXPECT_LE(f.shift, kShiftLimit);
      EXPECT_GE(f.shift, -kShiftLimit);
      for (int32_t x : {INT32_MIN, 0, INT32_MAX}) {
        const int32_t w = FalloffWeight(Distance(f, x, x), f.scale, f.shift, 3);
        EXPECT_GE(w, 0);
        EXPECT_LE(w, kFullWeight);
      }
    }
  }
  // Spread -10 divides the shift by 1, like spread -9.
  EXPECT_EQ(MakeFalloff(3000, 2000, 90, 60, -10).shift, MakeFalloff(3000, 2000, 90, 60, -9).shift);
  EXPECT_EQ(MakeFalloff(3000, 2000, 90, 60, -9).shift, 2 * 10 * 2498);
}

TEST(ReflectorGeometry, WideDistancesDivideIn64Bits) {
  // Beyond int32 the quotient is the exact 64-bit one.
  const int64_t n = int64_t(1) << 40;
  EXPECT_EQ(FalloffWeight(n, int64_t(1) << 30, 0, 0), 1022 + 1024);
  EXPECT_EQ(FalloffWeight(-n, int64_t(1) << 30, 0, 0), 0);
  EXPECT_EQ(FalloffWeight(n, int64_t(1) << 35, -40, 3), 1022 + 32 + 3 - 40);
  EXPECT_EQ(FalloffWeight(INT32_MIN, -1, -int64_t(INT32_MAX), 0), 1023);
  EXPECT_EQ(FalloffWeight(int64_t(INT32_MIN) * 3, int64_t(INT32_MAX) * 2, 0, 0), 1021);
}

TEST_F(ReflectorPrepared, HostileRectanglesStayDefined) {
  // A pixel op anywhere in the int32 plane, with every control at an extreme.
  for (int32_t control : {INT32_MIN, INT32_MAX}) {
    const RenderSettings settings = MakeRenderSettings(Highlight(), Contrast(), INT32_MAX,
                                                       INT32_MAX, control, control, control, control);
    for (int32_t at : {INT32_MIN, INT32_MAX}) {
      PixelOp op(settings, at, at);
      op.BeginRow(at);
      for (int i = 0; i < 4; ++i) {
        int32_t out[3];
        op.Pixel(2047, 1024, 0, 2047, out);
        for (int32_t v : out) {
          EXPECT_GE(v, 0);
          EXPECT_LE(v, 2047);
        }
      }
    }
  }
}

TEST(ReflectorLimits, OpacityAndGain) {
  const struct {
    int32_t strength, opacityStrength, maxGain;
  } rows[] = {
      {0, 0, 100},
      {50, 50, 450},
      {100, 100, 800},
      {-20, -20, -40},
      {25600, 25600, 179300},
      {25601, 25600, 179307},
      {INT32_MAX, 25600, 1 << 19},
      {INT32_MIN, -25600, -(1 << 19)},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(OpacityStrength(row.strength), row.opacityStrength) << row.strength;
    EXPECT_EQ(MaxGain(row.strength), row.maxGain) << row.strength;
  }
  EXPECT_EQ(Opacity(2048, 50), 1024);
  EXPECT_EQ(Opacity(1023, 50), 511);
  EXPECT_EQ(Opacity(2048, OpacityStrength(INT32_MAX)), 1 << 19);
  // At the opacity's limits the blend stays inside int32 and 0..2047.
  for (int32_t a : {-(1 << 19), 1 << 19}) {
    for (int32_t shaped : {0, 2047}) {
      for (int32_t c : {0, 2047}) {
        const int32_t v = Blend(shaped, a, c);
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 2047);
      }
    }
  }
  EXPECT_EQ(Blend(2047, 1024, 800), 1423);
  EXPECT_EQ(Blend(0, 0, 800), 800);
}

}  // namespace
