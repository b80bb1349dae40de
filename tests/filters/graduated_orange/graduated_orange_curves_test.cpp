// The five tables and the values Prepare derives for them from the controls.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "framework/tone_curve.h"
#include "graduated_orange_curves.h"

namespace {

using namespace graduated_orange;
using Entries = std::vector<std::pair<int32_t, int32_t>>;

// Mismatches are reported with EXPECT, so one run lists each wrong entry with its table's name and
// input instead of stopping at the first.
void ExpectEntries(const cToneCurve& curve, const Entries& entries, const char* name) {
  for (const auto& [input, entry] : entries) {
    EXPECT_EQ(curve[input], entry) << name << " at input " << input;
  }
}

// The transition entries follow pivot + (slope x (input - pivot) + 50) / 100 with pivot 1248 and
// slope 394: input 1400 gives 1248 + 599 = 1847. At input 900 the line is down at -122 and cut to
// 0; the 6 expected there comes from smoothing across that corner.
TEST(GraduatedOrangeCurves, DefaultTablesHoldTheirWorkedEntries) {
  cToneCurve transition, toneWeight, offsets[3];
  BuildTransitionCurve(transition, 40, 33);
  BuildToneWeightCurve(toneWeight);
  // Equal protections cancel, so these bands are the plain row of tint 0. The offsets end near 30
  // times the full band: 10 gives 300, and -35 gives -1050, which smoothing lifts to -1047.
  const TintBands bands = MakeTintBands(0, 30, 30);
  for (int c = 0; c < 3; ++c) BuildOffsetCurve(offsets[c], bands.middle[c], bands.full[c]);

  ExpectEntries(transition,
                {{500, 0}, {900, 6}, {1000, 272}, {1100, 666}, {1248, 1248}, {1400, 1847}, {1500, 2047}},
                "transition");
  ExpectEntries(toneWeight, {{0, 67}, {99, 91}, {512, 166}, {1024, 199}, {1536, 166}, {2047, 66}},
                "tone weight");
  ExpectEntries(offsets[0], {{0, 0}, {1000, 69}, {1275, 150}, {1530, 226}, {2047, 300}}, "red");
  ExpectEntries(offsets[1], {{0, 0}, {1100, 0}, {1275, -16}, {1530, -74}, {2047, -147}}, "green");
  ExpectEntries(offsets[2], {{0, 0}, {800, -113}, {1020, -378}, {1275, -697}, {1530, -899}, {2047, -1047}},
                "blue");
}

TEST(GraduatedOrangeCurves, TableRangesAfterPrepare) {
  cToneCurve transition, toneWeight;
  BuildTransitionCurve(transition, 40, 33);
  BuildToneWeightCurve(toneWeight);
  for (int32_t x = cToneCurve::kFirst; x <= cToneCurve::kLast; ++x) {
    ASSERT_GE(transition[x], 0);
    ASSERT_LE(transition[x], 2047);
    ASSERT_GE(toneWeight[x], 0);
    ASSERT_LE(toneWeight[x], 2047);
  }
  // The tighter bounds are claimed for inputs 0 to 2047; the loop above covers the table's whole
  // range with the wider ones.
  for (int32_t x = 0; x <= 2047; ++x) {
    ASSERT_GE(toneWeight[x], 66) << x;
    ASSERT_LE(toneWeight[x], 199) << x;
  }
}

// Each expected band is the tint's row plus one delta shared by the three channels. Protections
// -19 and 19 give -1 - 1 = -2, so 5, 0, -25 becomes 3, -2, -27; rounding down instead would give a
// delta of -3.
TEST(GraduatedOrangeCurves, TintRowsAndTheirShift) {
  struct Case {
    int32_t tint, protectShadows, protectHighlights;
    int64_t middle[3], full[3];
  };
  const Case cases[] = {
      {0, 30, 30, {5, 0, -25}, {10, -5, -35}},
      {1, 30, 30, {20, 0, -30}, {15, -10, -40}},
      {2, 30, 30, {10, -10, -30}, {5, -12, -30}},
      {3, 30, 30, {10, -20, -30}, {0, -30, -45}},
      // Any tint other than 0, 1 and 2 takes the row of 3.
      {4, 30, 30, {10, -20, -30}, {0, -30, -45}},
      {-1, 30, 30, {10, -20, -30}, {0, -30, -45}},
      {INT32_MIN, 30, 30, {10, -20, -30}, {0, -30, -45}},
      // delta = trunc(shadows / 10) - trunc(highlights / 10), toward zero.
      {0, 100, 0, {15, 10, -15}, {20, 5, -25}},
      {0, 100, 30, {12, 7, -18}, {17, 2, -28}},
      {0, 0, 100, {-5, -10, -35}, {0, -15, -45}},
      {0, -19, 19, {3, -2, -27}, {8, -7, -37}},
      {0, INT32_MAX, INT32_MIN, {429496733, 429496728, 429496703}, {429496738, 429496723, 429496693}},
  };
  for (const Case& c : cases) {
    const TintBands bands = MakeTintBands(c.tint, c.protectShadows, c.protectHighlights);
    for (int ch = 0; ch < 3; ++ch) {
      EXPECT_EQ(bands.middle[ch], c.middle[ch]) << "tint " << c.tint << " channel " << ch;
      EXPECT_EQ(bands.full[ch], c.full[ch]) << "tint " << c.tint << " channel " << ch;
    }
  }
}

// The slopes match 15000 / (softness + 5), truncated: softness 33 gives 15000 / 38 = 394. The sum
// needs more than int32, where INT32_MAX + 5 would overflow.
TEST(GraduatedOrangeCurves, TransitionSlopeAndPivot) {
  const std::pair<int32_t, int32_t> slopes[] = {
      {0, 3000}, {33, 394}, {100, 142}, {145, 100},
      // softness -5 would divide by zero: it takes the slope of -4.
      {-4, 15000}, {-5, 15000}, {-6, -15000}, {-20, -1000},
      {INT32_MAX, 0}, {INT32_MIN, 0},
  };
  for (const auto& [softness, slope] : slopes) {
    EXPECT_EQ(TransitionSlope(softness), slope) << "softness " << softness;
  }
  // A pivot is 2048 - 20 x position, held at the int32 limits: position 40 gives 1248, while
  // INT32_MAX would lead to about -43 billion.
  const std::pair<int32_t, int32_t> pivots[] = {
      {0, 2048}, {40, 1248}, {100, 48}, {-10, 2248},
      {INT32_MAX, INT32_MIN}, {INT32_MIN, INT32_MAX},
  };
  for (const auto& [position, pivot] : pivots) {
    EXPECT_EQ(TransitionPivot(position), pivot) << "position " << position;
  }
}

// The pivot's limit to int32 changes no entry: the table built from the
// limited pivot equals one built from the exact 64-bit line, for slopes on
// both sides of 100 % and at it.
TEST(GraduatedOrangeCurves, PivotLimitChangesNoEntry) {
  // These give the slopes 394, 100, 15000, -15000 and 14. At exactly 100 the pivot cancels out of
  // the line, so what counts there is which side of the input it lies on, and the limit keeps that
  // side.
  const int32_t softnesses[] = {33, 145, -4, -6, 1000};
  const int32_t positions[] = {INT32_MAX, INT32_MIN, 200000000, -200000000};
  for (int32_t softness : softnesses) {
    for (int32_t position : positions) {
      const int64_t pivot = 2048 - 20 * int64_t(position);
      const int64_t slope = TransitionSlope(softness);
      cToneCurve exact;
      for (int32_t x = cToneCurve::kFirst; x <= cToneCurve::kLast; ++x) {
        const int64_t v = pivot + (slope * (x - pivot) + 50) / 100;
        // The cut to 0..2048 has to come before the cast, because v can lie far outside int32 for
        // these pivots.
        exact[x] = int32_t(v < 0 ? 0 : (v > 2048 ? 2048 : v));
      }
      exact.Clamp();
      exact.Smooth(30);
      cToneCurve built;
      BuildTransitionCurve(built, position, softness);
      for (int32_t x = cToneCurve::kFirst; x <= cToneCurve::kLast; ++x) {
        ASSERT_EQ(built[x], exact[x]) << "softness " << softness << " position " << position
                                      << " input " << x;
      }
    }
  }
}

TEST(GraduatedOrangeCurves, FarOutBandsSaturateTheOffsetEntries) {
  cToneCurve up, down;
  // These are the red bands that tint 0 gets from protections INT32_MAX and INT32_MIN. Thirty
  // times either is about 12.9 billion in size, so the entries must be limited before they are
  // stored as int32.
  BuildOffsetCurve(up, 429496733, 429496738);
  BuildOffsetCurve(down, -429496733, -429496738);
  EXPECT_EQ(up[0], 0);
  EXPECT_EQ(down[0], 0);
  EXPECT_EQ(up[2047], INT32_MAX);
  // Each smoothing's +4 and truncation toward zero lift the floor by one.
  EXPECT_EQ(down[2047], INT32_MIN + 3);
}

}  // namespace
