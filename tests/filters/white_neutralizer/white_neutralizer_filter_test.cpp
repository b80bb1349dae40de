// The filter object: its controls and defaults, what Prepare reads and when,
// and the statistics labels of its advanced tab.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "tests/filters/common/filter_checks.h"
#include "tests/support/filter_harness.h"
#include "white_neutralizer.h"

namespace {

using ipmtest::FilterHarness;

// Drives the filter object without rendering a pixel: first what construction declares and shows,
// then what Prepare reads and which curves it leaves behind. Settings go in through the harness,
// Prepare turns them into members and tables, and the accessors of WhiteNeutralizer read these
// back. Curves are compared with worked values at single points, or entry by entry between
// channels or between two filters. Read failures are injected by control name and status, and a
// status of 0 lifts them again.
constexpr const char* kId = "vt2::WhiteNeutralizer";

TEST(WhiteNeutralizerFilter, DeclaresItsFiveControlsInOrder) {
  FilterHarness f(kId);
  const auto declared = f.Host().Declarations();
  // Fatal, because the loop below uses the declared count to index the five expected entries.
  ASSERT_EQ(declared.size(), 5u);
  const struct {
    const char* name;
    bool isColor;
    int32_t value;
  } expected[] = {{"slider1val", false, 30}, {"slider2val", false, 30}, {"advancedColor1", true, 0},
                  {"slider1adv", false, 0},  {"slider2adv", false, 0}};
  for (size_t i = 0; i < declared.size(); ++i) {
    EXPECT_EQ(declared[i].name, expected[i].name);
    EXPECT_EQ(declared[i].isColor, expected[i].isColor) << expected[i].name;
    // The colour control has no integer default to compare; its three components are checked after
    // the loop.
    if (!expected[i].isColor) {
      EXPECT_EQ(declared[i].value, expected[i].value) << expected[i].name;
    }
  }
  // The doubles nearest to 255/255, 235/255 and 160/255, exactly.
  EXPECT_EQ(declared[2].color.red, 1.0);
  EXPECT_EQ(declared[2].color.green, 235.0 / 255.0);
  EXPECT_EQ(declared[2].color.blue, 160.0 / 255.0);
  // Read before any Prepare: construction alone must already leave the default colour in the
  // member.
  const double* white = f.As<WhiteNeutralizer>().WhiteColor();
  EXPECT_EQ(white[1], 235.0 / 255.0);
  EXPECT_EQ(white[2], 160.0 / 255.0);
}

TEST(WhiteNeutralizerFilter, ConstructionClearsTheFourStatisticsLabels) {
  FilterHarness f(kId);
  const auto texts = f.Host().Texts();
  ASSERT_EQ(texts.size(), 4u);
  const char* labels[] = {"RedIntegral", "GreenIntegral", "OrangeIntegral", "BlueIntegral"};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(texts[i].name, labels[i]);
    EXPECT_EQ(texts[i].text, "");
  }
  EXPECT_TRUE(f.As<WhiteNeutralizer>().HasAdvancedTab());
}

TEST(WhiteNeutralizerFilter, PrepareReadsTheFiveControlsAndBuildsTheTables) {
  FilterHarness f(kId);
  filtertest::PrepareWith(f, {{"slider1val", 45}, {"slider2val", 100}, {"slider1adv", 50}, {"slider2adv", 7}});
  EXPECT_EQ(f.Host().Reads(), (std::vector<std::string>{"slider1val", "slider2val",
                                                        "advancedColor1", "slider1adv",
                                                        "slider2adv"}));
  const auto& filter = f.As<WhiteNeutralizer>();
  EXPECT_EQ(filter.NeutralizeAmount(), 45);
  EXPECT_EQ(filter.BalanceAmount(), 100);
  EXPECT_EQ(filter.ProtectShadows(), 50);
  EXPECT_EQ(filter.ProtectHighlights(), 7);
  // Balance 100 on the cream: h = (25, 37, 113).
  EXPECT_EQ(filter.RedBalanceCurve()[1024], 1130);
  EXPECT_EQ(filter.GreenBalanceCurve()[1024], 1196);
  EXPECT_EQ(filter.BlueBalanceCurve()[1024], 1618);
  EXPECT_EQ(filter.BlueBalanceCurve()[2047], 2032);
  EXPECT_EQ(filter.ProtectCurve()[0], 200);  // black lifted by 4 * 50
}

TEST(WhiteNeutralizerFilter, NeutralPickedColourGivesThreeEqualCurves) {
  FilterHarness f(kId);
  f.SetColor("advancedColor1", 1.0, 1.0, 1.0);
  ASSERT_EQ(f.Prepare(), 0);
  const auto& filter = f.As<WhiteNeutralizer>();
  // A neutral pick leaves no difference between the channels to balance, so the three curves must
  // agree at each entry although the balance is at its default of 30.
  for (int32_t x = cToneCurve::kFirst; x <= cToneCurve::kLast; ++x) {
    ASSERT_EQ(filter.GreenBalanceCurve()[x], filter.RedBalanceCurve()[x]) << x;
    ASSERT_EQ(filter.BlueBalanceCurve()[x], filter.RedBalanceCurve()[x]) << x;
  }
  // The curve stops short of the full range at both ends: 0 goes to 23, which is 2 in 8 bits, and
  // 2047 goes to 2024.
  EXPECT_EQ(filter.RedBalanceCurve()[0], 23);
  EXPECT_EQ(filter.RedBalanceCurve()[2047], 2024);
}

TEST(WhiteNeutralizerFilter, PrepareWithANonzeroHeightReadsNothing) {
  FilterHarness f(kId);
  // The area has a height of 3 and both image pointers are null. Prepare must report success
  // without asking the host for a control.
  ipmRenderRequest busy{nullptr, nullptr, {0, 0, 10, 3}, 1.0};
  EXPECT_EQ(f.Instance().Prepare(busy), 0);
  EXPECT_TRUE(f.Host().Reads().empty());
}

TEST(WhiteNeutralizerFilter, OnlyTheLastReadDecides) {
  FilterHarness f(kId);
  ASSERT_EQ(f.Prepare(), 0);
  const auto& filter = f.As<WhiteNeutralizer>();
  // 1143 belongs to the default balance of 30. Further down it marks tables that were not rebuilt,
  // against 1618 for a balance of 100.
  ASSERT_EQ(filter.BlueBalanceCurve()[1024], 1143);

  // A failing last read returns its code; the earlier reads have written
  // their members, the tables stay.
  f.Set("slider1val", 80);
  f.Set("slider2val", 100);
  f.Host().FailParameter("slider2adv", 77);
  EXPECT_EQ(f.Prepare(), 77);
  EXPECT_EQ(filter.NeutralizeAmount(), 80);
  EXPECT_EQ(filter.BalanceAmount(), 100);
  EXPECT_EQ(filter.BlueBalanceCurve()[1024], 1143);

  // A failing earlier read goes unnoticed: the member keeps its value and
  // the tables are built from the rest.
  f.Host().FailParameter("slider2adv", 0);
  f.Host().FailParameter("slider1val", 9);
  f.Set("slider1val", 10);
  EXPECT_EQ(f.Prepare(), 0);
  // The amount stays at 80 instead of taking 10, while the balance of 100 now reaches the tables.
  EXPECT_EQ(filter.NeutralizeAmount(), 80);
  EXPECT_EQ(filter.BlueBalanceCurve()[1024], 1618);
}

TEST(WhiteNeutralizerFilter, HostileColoursBuildTheTablesOfTheNearestLevels) {
  // NaN and anything below 0 read as 0, anything above 1 as 1.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  FilterHarness hostile(kId), primary(kId);
  // Infinity becomes 1, NaN and -1e300 become 0, so this pick has to act like pure red.
  hostile.SetColor("advancedColor1", inf, nan, -1e300);
  primary.SetColor("advancedColor1", 1.0, 0.0, 0.0);
  ASSERT_EQ(hostile.Prepare(), 0);
  ASSERT_EQ(primary.Prepare(), 0);
  const auto& a = hostile.As<WhiteNeutralizer>();
  const auto& b = primary.As<WhiteNeutralizer>();
  for (int32_t x = cToneCurve::kFirst; x <= cToneCurve::kLast; ++x) {
    ASSERT_EQ(a.RedBalanceCurve()[x], b.RedBalanceCurve()[x]) << x;
    ASSERT_EQ(a.GreenBalanceCurve()[x], b.GreenBalanceCurve()[x]) << x;
    ASSERT_EQ(a.BlueBalanceCurve()[x], b.BlueBalanceCurve()[x]) << x;
  }
}

}  // namespace
