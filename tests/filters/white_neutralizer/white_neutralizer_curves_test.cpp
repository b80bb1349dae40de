// The four tables and the colour analysis that Prepare builds them from.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "white_color.h"
#include "white_neutralizer_curves.h"

namespace {

using neutralizer::AnalyzeColor;
using neutralizer::BuildBalanceCurve;
using neutralizer::BuildProtectCurve;
using neutralizer::ColorAnalysis;

// Fractions of 255, so the colour reads back as the exact levels 255, 235 and 160 used in the
// worked cases.
constexpr double kCream[3] = {1.0, 235.0 / 255.0, 160.0 / 255.0};
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Walks the whole table, including the entries outside 0 to 2047, since those can be indexed too
// and must hold working values as well.
void ExpectWithinWorkingRange(const cToneCurve& curve) {
  for (int32_t x = cToneCurve::kFirst; x <= cToneCurve::kLast; ++x) {
    ASSERT_GE(curve[x], 0) << "index " << x;
    ASSERT_LE(curve[x], 2047) << "index " << x;
  }
}

TEST(WhiteNeutralizerColorLevel, TruncatesAndLimitsEveryDouble) {
  struct Case {
    double component;
    int32_t level;
  };
  // The product with 255 is cut, not rounded: 0.3 gives 76.5 and so 76, 0.999 gives 254.745 and so
  // 254. Infinities, NaN and huge values need limiting before the conversion, because casting a
  // double that does not fit an integer is undefined.
  const Case cases[] = {{0.0, 0},   {1.0, 255},   {0.3, 76},    {0.25, 63},  {0.2, 51},
                        {0.999, 254}, {-0.5, 0},  {-1e300, 0},  {1.5, 255},  {1e300, 255},
                        {kInf, 255},  {-kInf, 0}, {kNaN, 0},    {-0.0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(neutralizer::ColorLevel(c.component), c.level) << "component " << c.component;
  }
}

TEST(WhiteNeutralizerColorLevel, NearestDoubleToAFractionGivesItsLevel) {
  // Since the level is cut, a product that landed just below n would read as n - 1. All 256 levels
  // are tried because rounding differs from one fraction to the next.
  for (int32_t n = 0; n <= 255; ++n) EXPECT_EQ(neutralizer::ColorLevel(n / 255.0), n) << n;
}

TEST(WhiteNeutralizerProtectCurve, SampleEntries) {
  struct Case {
    int32_t shadows, highlights;
    int32_t at0, at512, at1024, at1536, at2047;
  };
  // Shadows lift the dark end by 4 per unit (50 puts index 0 at 200) and fade out towards white,
  // where 2047 becomes 2042. Highlights leave 0 alone and pull the bright end down, 2047 to 1842
  // at 50. With both at 100 the range shrinks to 400 to 1628.
  const Case cases[] = {
      {0, 0, 0, 512, 1024, 1536, 2047},
      {50, 0, 200, 624, 1073, 1545, 2042},
      {0, 50, 0, 499, 973, 1420, 1842},
      {100, 100, 400, 711, 1019, 1326, 1628},
  };
  cToneCurve curve;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "shadows " << c.shadows << ", highlights " << c.highlights);
    BuildProtectCurve(curve, c.shadows, c.highlights);
    EXPECT_EQ(curve[0], c.at0);
    EXPECT_EQ(curve[512], c.at512);
    EXPECT_EQ(curve[1024], c.at1024);
    EXPECT_EQ(curve[1536], c.at1536);
    EXPECT_EQ(curve[2047], c.at2047);
  }
}

TEST(WhiteNeutralizerProtectCurve, IdentityOverTheWorkingRangeAtZero) {
  cToneCurve curve;
  BuildProtectCurve(curve, 0, 0);
  for (int32_t x = 0; x <= 2047; ++x) ASSERT_EQ(curve[x], x) << "index " << x;
}

TEST(WhiteNeutralizerProtectCurve, HostileAmountsStayDefinedAndInRange) {
  // Values just past 100 either way and at the ends of int32. At 4 per unit, 536870912 gives 2^31,
  // one more than an int32 can hold. Every pair is built, so both amounts are also extreme at the
  // same time.
  const int32_t amounts[] = {INT32_MIN, -1000000, -101, 101, 536870912, INT32_MAX};
  cToneCurve curve;
  for (int32_t shadows : amounts) {
    for (int32_t highlights : amounts) {
      SCOPED_TRACE(testing::Message() << shadows << ", " << highlights);
      BuildProtectCurve(curve, shadows, highlights);
      ExpectWithinWorkingRange(curve);
    }
  }
  // A huge shadow amount lifts everything to white, a hugely negative one
  // drops everything to black.
  BuildProtectCurve(curve, INT32_MAX, 0);
  EXPECT_EQ(curve[0], 2047);
  EXPECT_EQ(curve[2047], 2047);
  BuildProtectCurve(curve, INT32_MIN, 0);
  EXPECT_EQ(curve[0], 0);
  EXPECT_EQ(curve[2047], 0);
}

// The arrays follow the calculation for each channel. For the default blue, k 58 is 21 above the
// smallest k, 37, and 21 * 100 / 37 gives lack 56. Four fifths of that is gain 44, and 44 * 30 /
// 50 gives h 26. Each step drops its fraction, so merging steps would change results. A balance
// above 75 adds its excess to every channel, which is why neutral white at 90 has h 15.
struct AnalysisCase {
  const char* name;
  double color[3];
  int32_t balance;
  int32_t level[3], k[3], lack[3], gain[3];
  int64_t h[3];
};

TEST(WhiteNeutralizerColorAnalysis, WorkedColours) {
  const AnalysisCase cases[] = {
      {"defaults", {kCream[0], kCream[1], kCream[2]}, 30,
       {255, 235, 160}, {37, 40, 58}, {0, 8, 56}, {0, 6, 44}, {0, 3, 26}},
      {"balance 100", {kCream[0], kCream[1], kCream[2]}, 100,
       {255, 235, 160}, {37, 40, 58}, {0, 8, 56}, {0, 6, 44}, {25, 37, 113}},
      {"balance 0", {kCream[0], kCream[1], kCream[2]}, 0,
       {255, 235, 160}, {37, 40, 58}, {0, 8, 56}, {0, 6, 44}, {0, 0, 0}},
      {"neutral", {1.0, 1.0, 1.0}, 30,
       {255, 255, 255}, {37, 37, 37}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
      {"neutral, balance 90", {1.0, 1.0, 1.0}, 90,
       {255, 255, 255}, {37, 37, 37}, {0, 0, 0}, {0, 0, 0}, {15, 15, 15}},
      {"primary red", {1.0, 0.0, 0.0}, 30,
       {255, 0, 0}, {37, 1000, 1000}, {0, 2602, 2602}, {0, 2081, 2081}, {0, 1248, 1248}},
      {"dark", {0.3, 0.25, 0.2}, 30,
       {76, 63, 51}, {116, 136, 163}, {0, 17, 40}, {0, 13, 32}, {0, 7, 19}},
  };
  for (const AnalysisCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ColorAnalysis a = AnalyzeColor(c.color, c.balance);
    for (int ch = 0; ch < 3; ++ch) {
      SCOPED_TRACE(testing::Message() << "channel " << ch);
      EXPECT_EQ(a.level[ch], c.level[ch]);
      EXPECT_EQ(a.k[ch], c.k[ch]);
      EXPECT_EQ(a.lack[ch], c.lack[ch]);
      EXPECT_EQ(a.gain[ch], c.gain[ch]);
      EXPECT_EQ(a.h[ch], c.h[ch]);
    }
  }
}

TEST(WhiteNeutralizerColorAnalysis, ComponentsOutsideZeroToOneReadAsTheNearestLevel) {
  // NaN and everything below 0 read as level 0 (k 1000), everything above 1
  // as level 255 (k 37): the same analysis as the primary red.
  const double hostile[3] = {kInf, kNaN, -3.0};
  const double primary[3] = {1.0, 0.0, 0.0};
  const ColorAnalysis a = AnalyzeColor(hostile, 30);
  const ColorAnalysis b = AnalyzeColor(primary, 30);
  // Compares the level and the final strength of all three channels; kMin comes from the one
  // channel at level 255.
  EXPECT_EQ(a.level, b.level);
  EXPECT_EQ(a.h, b.h);
  EXPECT_EQ(a.kMin, 37);
}

TEST(WhiteNeutralizerColorAnalysis, HostileBalanceAmountsDoNotOverflow) {
  const double primary[3] = {1.0, 0.0, 0.0};
  // The first term is the excess of the balance over 75, the second the gain 2081 scaled by
  // balance / 50. The product is far beyond int32, so it has to be formed in 64 bits before the
  // division.
  EXPECT_EQ(AnalyzeColor(primary, INT32_MAX).h[1],
            int64_t(INT32_MAX) - 75 + int64_t(2081) * INT32_MAX / 50);
  // Below 75 there is no excess term, so only the scaled gain remains. Red has gain 0 and stays at
  // 0 however extreme the balance is.
  EXPECT_EQ(AnalyzeColor(primary, INT32_MIN).h[1], int64_t(2081) * INT32_MIN / 50);
  EXPECT_EQ(AnalyzeColor(primary, INT32_MIN).h[0], 0);
}

TEST(WhiteNeutralizerBalanceCurve, EntriesOfTheWorkedColours) {
  struct Case {
    int64_t h;
    int32_t at0, at1024, at2047;
  };
  // h of the cream at balance 30 (0, 3, 26) and at balance 100 (25, 37, 113).
  const Case cases[] = {{0, 23, 1024, 2024},  {3, 24, 1033, 2024},  {26, 28, 1143, 2044},
                        {25, 28, 1130, 2042}, {37, 30, 1196, 2042}, {113, 45, 1618, 2032}};
  cToneCurve curve;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "h " << c.h);
    BuildBalanceCurve(curve, c.h);
    EXPECT_EQ(curve[0], c.at0);
    EXPECT_EQ(curve[1024], c.at1024);
    EXPECT_EQ(curve[2047], c.at2047);
  }
}

TEST(WhiteNeutralizerBalanceCurve, PrimaryColourSaturatesMostOfTheRange) {
  cToneCurve curve;
  // 1248 is the h of green and blue for the primary red at balance 30. More than half of the 2048
  // working entries must then be at the limit.
  BuildBalanceCurve(curve, 1248);
  int32_t white = 0;
  for (int32_t x = 0; x <= 2047; ++x) white += curve[x] == 2047 ? 1 : 0;
  EXPECT_GT(white, 1024);
}

TEST(WhiteNeutralizerBalanceCurve, HostileStrengthsGiveTheLimitTable) {
  // From some strength on the clamped table stops changing: h = 10^7 (slope
  // and bump still inside int32) gives the same table as the strengths of a
  // hostile balance amount, for which slope and bump saturate.
  const double primary[3] = {1.0, 0.0, 0.0};
  cToneCurve limit, huge;
  BuildBalanceCurve(limit, 10000000);
  // This strength is about 9 * 10^10, well past int32. Wrapping anywhere in the slope or the bump
  // would make entries differ from the limit table.
  BuildBalanceCurve(huge, AnalyzeColor(primary, INT32_MAX).h[1]);
  for (int32_t x = cToneCurve::kFirst; x <= cToneCurve::kLast; ++x) {
    ASSERT_EQ(huge[x], limit[x]) << "index " << x;
  }
  ExpectWithinWorkingRange(huge);
  cToneCurve negative;
  // For the negative extreme there is no reference table; only the range of the entries is
  // checked.
  BuildBalanceCurve(negative, AnalyzeColor(primary, INT32_MIN).h[1]);
  ExpectWithinWorkingRange(negative);
}

}  // namespace
