/*
 * Exercises the tone curve table through its index operator. A new curve is the identity, and the
 * calls then change the entries in place, so their order matters: the filter tables are built as
 * shape, Clamp, Smooth. Expected values are spot checks at the pivot, the ends and the places
 * where limits bite.
 */
#include <gtest/gtest.h>

#include "framework/tone_curve.h"

namespace {

struct Entry {
  int32_t index;
  int32_t value;
};

void ExpectEntries(const cToneCurve& curve, std::initializer_list<Entry> entries) {
  for (const Entry& e : entries) EXPECT_EQ(curve[e.index], e.value) << "index " << e.index;
}

TEST(ToneCurve, StartsAndResetsAsIdentity) {
  cToneCurve curve;
  ExpectEntries(curve, {{-2048, -2048}, {0, 0}, {4094, 4094}});
  curve.AddOffset(7);
  curve.Reset();
  ExpectEntries(curve, {{-2048, -2048}, {0, 0}, {4094, 4094}});
}

TEST(ToneCurve, SetLinearLimitsTo2048AndLiftsBelowPivot) {
  cToneCurve curve;
  curve.SetLinear(0, 100);
  // The linear form stops at 2048, one above the 2047 that Clamp leaves.
  ExpectEntries(curve, {{-5, 0}, {2047, 2047}, {3000, 2048}});
  curve.SetLinear(256, 100);
  ExpectEntries(curve, {{0, 1}, {255, 256}, {256, 256}, {1000, 1000}});
  curve.Clamp();
  EXPECT_EQ(curve[3000], 2047);
}

TEST(ToneCurve, AddContrastBendsBothHalves) {
  cToneCurve curve;
  curve.AddContrast(300, 1024);
  // The push is full halfway to the pivot, 512 - 300 and 1536 + 300, and nothing at 0, 1024 and
  // 2048.
  ExpectEntries(curve, {{512, 212}, {1536, 1836}, {1024, 1024}, {0, 0}, {2048, 2048}});
}

TEST(ToneCurve, MidtoneBumpChangesSignOutsideTheRange) {
  cToneCurve curve;
  curve.AddMidtoneBump(100);
  // The values fit the parabola 100 * (1 - ((x - 1024) / 1024)^2): 100 at the middle, 0 at both
  // ends, and -300 at -1024.
  ExpectEntries(curve, {{1024, 1124}, {0, 0}, {2048, 2048}, {-1024, -1324}});
}

TEST(ToneCurve, SmoothWithHugeRadiusStaysInsideTheTable) {
  cToneCurve curve;
  curve.Smooth(100000);
  // Every neighbour clamps to the first or last entry, so on the identity
  // pass 1 gives B(x) = 2046 + x and pass 2 v(x) = trunc((8188 + x) / 9).
  ExpectEntries(curve, {{-2048, 682}, {0, 909}, {4094, 1364}});
}

TEST(ToneCurve, FilterTablesMatchTheirCheckValues) {
  // The Skylight Filter's warmth table and the reflector's highlight table.
  cToneCurve warmth;
  warmth.SetLinear(0, 105);
  warmth.Clamp();
  warmth.Smooth(60);
  // In the middle only the 105 percent shows, 1000 giving 1050. Near the top the smoothing rounds
  // the corner: 2000 would be 2100, clamped to 2047, and reads 2041.
  ExpectEntries(warmth, {{0, 25}, {30, 42}, {60, 67}, {1000, 1050}, {1024, 1075},
                         {1500, 1575}, {2000, 2041}, {2040, 2047}, {2047, 2047}});

  cToneCurve highlight;
  highlight.SetLinear(256, 100);
  highlight.Clamp();
  highlight.Smooth(120);
  ExpectEntries(highlight, {{0, 47}, {60, 81}, {120, 127}, {180, 181}, {255, 256}, {256, 256},
                            {1000, 1000}, {1871, 1871}, {1900, 1896}, {2000, 1974}, {2040, 1996},
                            {2047, 2000}});

  cToneCurve contrast;
  contrast.AddContrast(60, 1100);
  contrast.Clamp();
  // With the pivot at 1100 the halfway points move to 550 and 1574, which shift by the full 60.
  ExpectEntries(contrast, {{-5, 0}, {550, 490}, {1100, 1100}, {1574, 1634}, {2000, 2012}, {2047, 2047}});
}

TEST(ToneCurve, HostileArgumentsStayDefined) {
  cToneCurve curve;
  curve.SetLinear(INT32_MIN, INT32_MAX);
  curve.AddOffset(INT32_MAX);
  curve.AddOffset(INT32_MAX);
  // Repeated offsets have to saturate; a sum that wrapped would not end at INT32_MAX.
  EXPECT_EQ(curve[0], INT32_MAX);
  curve.AddMidtoneBump(INT32_MIN);
  curve.AddContrast(INT32_MAX, INT32_MIN);
  curve.Smooth(INT32_MIN);
  curve.Clamp();
  for (int32_t x = cToneCurve::kFirst; x <= cToneCurve::kLast; ++x) {
    ASSERT_GE(curve[x], 0);
    ASSERT_LE(curve[x], 2047);
  }
}

}  // namespace
