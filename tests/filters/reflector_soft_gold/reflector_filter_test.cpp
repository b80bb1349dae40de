// The filter object: its list entry, controls, margins, Prepare and its
// tables (its document: tests/filters/controls_test.cpp).
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "module/ipm_registry.h"
#include "reflector_soft_gold.h"
#include "tests/filters/common/filter_checks.h"
#include "tests/support/filter_harness.h"

namespace {

using ipmtest::FilterHarness;

constexpr const char* kId = "vt2::ReflectorSoftGold";

TEST(ReflectorSoftGold, ListEntry) {
  const ipmFilterEntry* entry = ipm::ModuleFunctions()->GetModuleInfo()->filters;
  ASSERT_NE(entry, nullptr);
  // The module's list must end at this entry, so linking a second filter behind it fails here.
  EXPECT_EQ(entry->next, nullptr);
  EXPECT_STREQ(entry->identifier, "vt2::ReflectorSoftGold");
  EXPECT_STREQ(entry->displayName, "Reflector: Soft Gold");
  EXPECT_STREQ(entry->category, "Oru Vivetone 2.0: Traditional");
  EXPECT_EQ(entry->kind, 2);
}

TEST(ReflectorSoftGold, DeclaresFourControlsInOrder) {
  FilterHarness f(kId);
  // Each string joins a control's name and its default, and the vector comparison makes the order
  // count as well as the values.
  EXPECT_EQ(filtertest::Declared(f), (std::vector<std::string>{"slider1val=90", "slider2val=50",
                                                               "slider3val=50", "slider4val=50"}));
  // No advanced tab: no statistics labels are ever set.
  EXPECT_TRUE(f.Host().Texts().empty());
}

TEST(ReflectorSoftGold, MarginsAreFiveBlurRadii) {
  FilterHarness f(kId);
  const struct {
    double scale;
    int32_t margin;
  } rows[] = {
      {1.0, 100}, {0.25, 25}, {0.333, 33}, {2.0, 200}, {0.009, 0},
      // Not numbers a host should send: limited so the conversion is defined.
      {0.0, 0}, {-1.0, 0}, {std::nan(""), 0}, {1e300, INT32_MAX}, {-1e300, 0},
  };
  for (const auto& row : rows) {
    // No row expects -7, so a GetMargins that leaves either output unwritten fails. The margin is
    // 100 times the scale with the fraction dropped: 0.333 gives 33, and 0.009 gives 0.9 and so 0.
    int32_t h = -7, v = -7;
    f.Object().GetMargins(row.scale, &h, &v);
    EXPECT_EQ(h, row.margin) << row.scale;
    EXPECT_EQ(v, row.margin) << row.scale;
  }
}

TEST(ReflectorSoftGold, RegionOfInterestWidensByTheMargins) {
  FilterHarness f(kId);
  // Rectangles are x, y, width, height. Inside the picture both sides grow: 1000 - 100 = 900 and
  // 64 + 2 × 100 = 264. At an edge the result is cut to the picture: from 2990 the left side moves
  // to 2890 and the right stops at 3000, which leaves a width of 110.
  filtertest::ExpectRegionsOfInterest(f, 3000, 2000,
                                      {{1.0, {0, 0, 50, 50}, {0, 0, 150, 150}},
                                       {1.0, {1000, 500, 64, 64}, {900, 400, 264, 264}},
                                       {1.0, {2990, 1990, 10, 10}, {2890, 1890, 110, 110}},
                                       {0.25, {1000, 500, 64, 64}, {975, 475, 114, 114}}});
}

TEST(ReflectorSoftGold, PrepareBuildsTheTwoTables) {
  FilterHarness f(kId);
  // Whatever the controls say.
  filtertest::PrepareWith(f, {{"slider1val", 7}, {"slider2val", 0}, {"slider3val", 100}, {"slider4val", 100}});
  const auto& filter = f.As<ReflectorSoftGold>();
  // The samples lift the dark end (0 becomes 47), match the index from 256 to 1871, and compress
  // the bright end so that 2047 gives 2000.
  const std::pair<int32_t, int32_t> highlight[] = {
      {0, 47},     {60, 81},     {120, 127},   {180, 181},   {255, 256},   {256, 256},
      {1000, 1000}, {1871, 1871}, {1900, 1896}, {2000, 1974}, {2040, 1996}, {2047, 2000}};
  for (const auto& [index, value] : highlight) {
    EXPECT_EQ(filter.HighlightCurve()[index], value) << "highlight " << index;
  }
  // Indices run from -1000 to 3000, the range of the lifted values, so negative ones must be
  // readable; below 0 the samples stay at 0 and above 2047 at 2047. Between them the curve is
  // symmetric about 1024: 512 gives 212 and 1536 gives 1836, which add up to 2048.
  const std::pair<int32_t, int32_t> contrast[] = {
      {-1000, 0},   {-1, 0},      {0, 0},       {256, 31},    {512, 212},   {768, 543},
      {1023, 1022}, {1024, 1024}, {1025, 1026}, {1280, 1505}, {1536, 1836}, {1792, 2017},
      {2047, 2047}, {2500, 2047}, {3000, 2047}};
  for (const auto& [index, value] : contrast) {
    EXPECT_EQ(filter.ContrastCurve()[index], value) << "contrast " << index;
  }
}

TEST(ReflectorSoftGold, PrepareReadsTheControlsInOrder) {
  FilterHarness f(kId);
  const auto& filter = f.As<ReflectorSoftGold>();
  // Before the first Prepare: the defaults and identity tables.
  EXPECT_EQ(filter.LightAngle(), 90);
  EXPECT_EQ(filter.Strength(), 50);
  // A built highlight table holds 47 at index 0 and a built contrast table 212 at 512, so these
  // two entries tell identity tables from built ones, here and in the tests below.
  EXPECT_EQ(filter.HighlightCurve()[0], 0);
  EXPECT_EQ(filter.ContrastCurve()[512], 512);

  f.Set("slider1val", 270);
  f.Set("slider2val", 40);
  f.Set("slider3val", 20);
  f.Set("slider4val", 80);
  ASSERT_EQ(f.Prepare(), 0);
  EXPECT_EQ(f.Host().Reads(),
            (std::vector<std::string>{"slider1val", "slider2val", "slider3val", "slider4val"}));
  EXPECT_EQ(filter.LightAngle(), 270);
  EXPECT_EQ(filter.GradientShift(), 40);
  EXPECT_EQ(filter.GradientSpread(), 20);
  EXPECT_EQ(filter.Strength(), 80);
}

TEST(ReflectorSoftGold, PrepareWithARectangleReadsNothing) {
  FilterHarness f(kId);
  f.Set("slider4val", 10);
  // The 10 x 3 rectangle is what makes this call skip its work. Strength was set to 10 above, so a
  // read would show as a change from the default 50.
  ipmRenderRequest busy{nullptr, nullptr, {0, 0, 10, 3}, 1.0};
  EXPECT_EQ(f.Instance().Prepare(busy), 0);
  EXPECT_TRUE(f.Host().Reads().empty());
  const auto& filter = f.As<ReflectorSoftGold>();
  EXPECT_EQ(filter.Strength(), 50);
  EXPECT_EQ(filter.HighlightCurve()[0], 0) << "the tables are not built";
}

TEST(ReflectorSoftGold, OnlyTheLastReadDecides) {
  FilterHarness f(kId);
  const auto& filter = f.As<ReflectorSoftGold>();
  // A failing earlier read does not stop Prepare.
  f.Host().FailParameter("slider1val", 9);
  EXPECT_EQ(f.Prepare(), 0);
  // 47 instead of 0 shows that the tables were built despite the failed read.
  EXPECT_EQ(filter.HighlightCurve()[0], 47);
  f.Host().FailParameter("slider1val", 0);

  // A failing last read returns its code and keeps the previous tables.
  FilterHarness g(kId);
  // A second filter is needed because the first already holds built tables, which could not show
  // whether a failing Prepare had rebuilt them.
  const auto& fresh = g.As<ReflectorSoftGold>();
  g.Host().FailParameter("slider4val", 77);
  EXPECT_EQ(g.Prepare(), 77);
  EXPECT_EQ(fresh.HighlightCurve()[0], 0);
  EXPECT_EQ(fresh.ContrastCurve()[512], 512);
}

}  // namespace
