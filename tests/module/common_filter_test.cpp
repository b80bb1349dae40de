/*
 * Checks the common filter behaviour that modules share, partly through a small filter with chosen
 * margins and partly through the Skylight filter in the test harness. The margin filter is called
 * directly and its region arithmetic compared with a table, while the harness tests look at what
 * comes back or what the host recorded.
 */
#include <gtest/gtest.h>

#include <climits>

#include "framework/common_filter.h"
#include "framework/module_identity.h"
#include "skylight_filter.h"
#include "tests/support/filter_harness.h"

namespace {

constexpr ipm::KernelTable kNoKernels = {};

// A common filter with margins of its own.
class MarginFilter : public ipmCommonFilter {
 public:
  MarginFilter(ipmHost* host, int32_t margin) : ipmCommonFilter(host, false, kNoKernels), margin_(margin) {}
  // Ignores the first argument, so a case's margin applies unchanged on both axes.
  void GetMargins(double, int32_t* h, int32_t* v) override { *h = *v = margin_; }
  int32_t GetUIDescription(const char** document) override {
    *document = "";
    return 0;
  }

 private:
  int32_t margin_;
};

TEST(CommonFilter, RegionOfInterestWidensByTheMarginsAndClips) {
  // With margin 10 on a 100 by 80 picture, {95, 70, 5, 10} widens to {85, 60, 25, 30}. Its right
  // edge 110 and bottom 90 are then cut to 100 and 80, leaving 15 by 20.
  struct Case {
    int32_t margin;
    ipmRect requested, needed;
  } const cases[] = {
      {10, {0, 0, 50, 50}, {0, 0, 60, 60}},
      {10, {95, 70, 5, 10}, {85, 60, 15, 20}},
      {10, {20, 20, 10, 10}, {10, 10, 30, 30}},
      {0, {-5, 70, 20, 30}, {0, 70, 15, 10}},
      {0, {200, 0, 10, 10}, {200, 0, -100, 10}},  // wholly outside: the host decides
      {INT32_MAX, {INT32_MAX, INT32_MIN, INT32_MAX, INT32_MAX}, {0, 0, 100, 80}},
  };
  ipm::host::Host host;
  for (const Case& c : cases) {
    MarginFilter filter(host.Record(), c.margin);
    ipmRegionRequest request{100, 80, c.requested, {}, 1.0};
    EXPECT_EQ(filter.GetRegionOfInterest(&request), 0);
    EXPECT_EQ(request.needed.x, c.needed.x);
    EXPECT_EQ(request.needed.y, c.needed.y);
    EXPECT_EQ(request.needed.width, c.needed.width);
    EXPECT_EQ(request.needed.height, c.needed.height);
  }
}

TEST(CommonFilter, HandsOutTheModulesStaticDocument) {
  ipmtest::FilterHarness f("vt2::SkylightFilter");
  const char* document = nullptr;
  EXPECT_EQ(f.Instance().GetUserInterface(&document), 0);
  // Compares addresses, not text: a copy with equal contents would fail.
  EXPECT_EQ(document, ipm::kModuleUiDocument);
}

TEST(CommonFilter, StatisticsLabelsAreNotEnabled) {
  ipmtest::FilterHarness f("vt2::SkylightFilter");
  for (const auto& [name, enabled] : {std::pair{"RedIntegral", false}, {"GreenIntegral", false},
                                      {"OrangeIntegral", false}, {"BlueIntegral", false},
                                      {"redIntegral", true}, {"slider1val", true}}) {
    // Starts as the opposite of the expected answer, so a call that returns 0 without writing
    // fails.
    bool answer = !enabled;
    EXPECT_EQ(f.Instance().IsControlEnabled(name, &answer), 0);
    EXPECT_EQ(answer, enabled) << name;
  }
}

TEST(CommonFilter, WithoutTheAdvancedTabUpdateDisplayCallsNothing) {
  ipmtest::FilterHarness f("vt2::SkylightFilter");
  auto image = ipmtest::FlatImage(24, 4, 4, {255, 255, 255});
  // Forgets what the host recorded earlier, so the checks below see the effects of UpdateDisplay
  // alone.
  f.Host().ClearShown();
  EXPECT_EQ(f.Instance().UpdateDisplay(image->Record()), 0);
  EXPECT_TRUE(f.Host().Texts().empty());
  EXPECT_TRUE(f.Host().Histograms().empty());
  EXPECT_EQ(f.Host().LiveHistograms(), 0);
}

}  // namespace
