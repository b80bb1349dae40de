// The pixel op on its own: geometry, dither, the choice between the 32-bit
// and the 64-bit op, and the guards for far-out input.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstdint>

#include "framework/tone_curve.h"
#include "graduated_orange_curves.h"
#include "graduated_orange_kernel.h"

namespace {

using namespace graduated_orange;
using Pixel = std::array<int32_t, 3>;

// The five tables of a Prepare with the given tint shift controls.
struct Tables {
  cToneCurve transition, toneWeight, offsets[3];
  Tables(int32_t tint = 0, int32_t protectShadows = 30, int32_t protectHighlights = 30) {
    BuildTransitionCurve(transition, 40, 33);
    BuildToneWeightCurve(toneWeight);
    const TintBands bands = MakeTintBands(tint, protectShadows, protectHighlights);
    for (int c = 0; c < 3; ++c) BuildOffsetCurve(offsets[c], bands.middle[c], bands.full[c]);
  }
};

template <class Int>
PixelOp<Int> MakeOp(const Tables& t, int32_t strength, const Geometry& geometry, int32_t x,
                    int32_t y) {
  RenderSettings s{};
  s.transition = t.transition.Zero();
  s.toneWeight = t.toneWeight.Zero();
  for (int c = 0; c < 3; ++c) s.offset[c] = t.offsets[c].Zero();
  s.strength = strength;
  s.geometry = geometry;
  s.firstColumn = x;
  s.dither = uint32_t(x) + uint32_t(y);
  return PixelOp<Int>(s);
}

// One single-pixel request at (x, y).
template <class Int>
Pixel RenderOne(const Tables& t, int32_t strength, const Geometry& geometry, int32_t x, int32_t y,
                Pixel in) {
  PixelOp<Int> op = MakeOp<Int>(t, strength, geometry, x, y);
  op.BeginRow(y);
  Pixel out{};
  op.Pixel(in[0], in[1], in[2], out.data());
  return out;
}

TEST(GraduatedOrangeKernel, DirectionForEachRotation) {
  struct Case {
    int32_t rotation, cos, sin;
  };
  const Case cases[] = {{0, -1, 999}, {90, -999, -4}, {180, 6, -999}, {270, 999, 9}, {360, -11, 999}};
  for (const Case& c : cases) {
    const Geometry g = MakeGeometry(101, 101, c.rotation);
    EXPECT_EQ(g.cos, c.cos) << "rotation " << c.rotation;
    EXPECT_EQ(g.sin, c.sin) << "rotation " << c.rotation;
  }
  // Far-out rotations still give a direction of at most 1000.
  for (int32_t rotation : {INT32_MAX, INT32_MIN}) {
    const Geometry g = MakeGeometry(101, 101, rotation);
    EXPECT_LE(g.cos * int64_t(g.cos) + g.sin * int64_t(g.sin), 1000000) << rotation;
  }
}

TEST(GraduatedOrangeKernel, CentreAndNormaliserOfThePicture) {
  struct Case {
    int32_t width, height, cx, cy, d;
    bool direction;  // false: every pixel takes the centre's position
  };
  const Case cases[] = {
      {101, 101, 50, 50, 100, true},
      {100, 60, 49, 29, 78, true},
      {3, 1, 1, 0, 1, true},
      {1, 3, 0, 1, 1, true},
      // Width and height at most 2: cx + cy = 0.
      {2, 2, 0, 0, 1, false},
      {1, 1, 0, 0, 1, false},
      {2, 1, 0, 0, 1, false},
      // Pictures the host should never hand over.
      {0, 0, 0, 0, 1, false},
      {-5, 2, -3, 0, 1, false},
      {INT32_MIN, INT32_MIN, -1073741824, -1073741824, 1, false},
      {INT32_MAX, INT32_MAX, 1073741823, 1073741823, 2147483646, true},
  };
  for (const Case& c : cases) {
    const Geometry g = MakeGeometry(c.width, c.height, 180);
    EXPECT_EQ(g.cx, c.cx) << c.width << " x " << c.height;
    EXPECT_EQ(g.cy, c.cy) << c.width << " x " << c.height;
    EXPECT_EQ(g.d, c.d) << c.width << " x " << c.height;
    EXPECT_EQ(g.cos != 0 || g.sin != 0, c.direction) << c.width << " x " << c.height;
  }
}

TEST(GraduatedOrangeKernel, DitherOfTheFirstPixelOfASingleRequest) {
  // Seeds x + y of the worked requests at x = 50.
  const std::pair<uint32_t, int32_t> cases[] = {{50, 3}, {70, 3}, {80, 5}, {90, 2}, {100, 5}, {150, 0}};
  for (const auto& [seed, dither] : cases) {
    EXPECT_EQ(DitherValue(NextDither(seed)), dither) << "seed " << seed;
  }
}

TEST(GraduatedOrangeKernel, PixelsOfAPictureTooSmallForAGradientTakeTheCentre) {
  const Tables tables;
  const Pixel grey = {1024, 1024, 1024};
  // The centre of the 101 x 101 picture and every pixel of a 2 x 2 one get
  // gradient positions 1021..1026: weights too low for any offset.
  const Geometry big = MakeGeometry(101, 101, 180);
  const Geometry tiny = MakeGeometry(2, 2, 180);
  EXPECT_EQ(RenderOne<int32_t>(tables, 75, big, 50, 50, grey), grey);
  for (int32_t y = 0; y < 2; ++y) {
    for (int32_t x = 0; x < 2; ++x) EXPECT_EQ(RenderOne<int32_t>(tables, 75, tiny, x, y, grey), grey);
  }
}

TEST(GraduatedOrangeKernel, NarrowRangeEndsWhereInt32ProductsWouldOverflow) {
  const Geometry g = MakeGeometry(101, 101, 180);
  const int64_t defaultBound = 1047;  // the blue curve's largest magnitude
  EXPECT_TRUE(FitsInt32(g, 75, defaultBound));
  EXPECT_TRUE(FitsInt32(g, -200000, defaultBound));
  EXPECT_FALSE(FitsInt32(g, INT32_MIN, defaultBound));
  EXPECT_FALSE(FitsInt32(g, 75, 1100000));
  // N / D in 32 bits needs 1100 D within int32.
  const Geometry huge = MakeGeometry(2000000, 2000000, 180);
  EXPECT_FALSE(FitsInt32(huge, 75, defaultBound));
}

TEST(GraduatedOrangeKernel, NarrowAndWideOpsAgree) {
  const Tables tints[] = {Tables(0), Tables(1, 100, 0), Tables(3, 0, 100)};
  const Geometry g = MakeGeometry(101, 101, 180);
  const int32_t strengths[] = {-100000, -75, 0, 1, 75, 100, 100000};
  for (const Tables& t : tints) {
    int64_t bound = 0;
    for (const cToneCurve& curve : t.offsets) {
      for (int32_t w = 0; w <= 2048; ++w) bound = std::max<int64_t>(bound, std::abs(curve[w]));
    }
    for (int32_t strength : strengths) {
      ASSERT_TRUE(FitsInt32(g, strength, bound)) << "strength " << strength;
      for (int32_t y = -20; y <= 120; y += 7) {
        auto narrow = MakeOp<int32_t>(t, strength, g, -10, y);
        auto wide = MakeOp<int64_t>(t, strength, g, -10, y);
        narrow.BeginRow(y);
        wide.BeginRow(y);
        for (int32_t x = -10; x <= 110; ++x) {
          const int32_t v = (x * 37 + y * 11) & 2047;
          const Pixel in = {v, 2047 - v, (v * 5) & 2047};
          Pixel a{}, b{};
          narrow.Pixel(in[0], in[1], in[2], a.data());
          wide.Pixel(in[0], in[1], in[2], b.data());
          ASSERT_EQ(a, b) << "strength " << strength << " at " << x << "," << y;
        }
      }
    }
  }
}

TEST(GraduatedOrangeKernel, FarOutInputStaysDefinedAndPinsTheChannels) {
  const Tables defaults;
  const Geometry g = MakeGeometry(101, 101, 180);
  const Pixel grey = {1024, 1024, 1024};
  // Far above the picture: the gradient position clamps to the top, the
  // same full tint as the top row.
  const Pixel topRow = RenderOne<int32_t>(defaults, 75, g, 50, 0, grey);
  EXPECT_EQ(topRow, (Pixel{1303, 888, 49}));
  EXPECT_EQ(RenderOne<int64_t>(defaults, 75, g, 50, INT32_MIN, grey), topRow);
  EXPECT_EQ(RenderOne<int64_t>(defaults, 75, g, INT32_MAX, INT32_MIN, grey), topRow);
  // Far-out strengths: red up, green and blue down at full weight, and the
  // reverse for a negative strength.
  EXPECT_EQ(RenderOne<int64_t>(defaults, INT32_MAX, g, 50, 0, grey), (Pixel{2047, 0, 0}));
  EXPECT_EQ(RenderOne<int64_t>(defaults, INT32_MIN, g, 50, 0, grey), (Pixel{0, 2047, 2047}));
  // Far-out protections saturate the offset entries; a strength of 1 then
  // still pins every channel the tint reaches.
  const Tables extreme(0, INT32_MAX, INT32_MIN);
  EXPECT_EQ(RenderOne<int64_t>(extreme, 1, g, 50, 0, grey), (Pixel{2047, 2047, 2047}));
  EXPECT_EQ(RenderOne<int64_t>(extreme, INT32_MIN, g, 50, 0, grey), (Pixel{0, 0, 0}));
  // The bottom row of the same picture gets no weight at all.
  EXPECT_EQ(RenderOne<int64_t>(extreme, INT32_MAX, g, 50, 100, grey), grey);
}

}  // namespace
