// The clipping statistics of the advanced tab, driven through the Photo
// Styler Varitone: combined counts, the four zone percentages and their
// order, the bar colours, the histogram handed back and released.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "framework/common_filter.h"
#include "module/ipm_registry.h"
#include "photo_styler_varitone.h"
#include "tests/support/filter_harness.h"
#include "tests/support/test_host.h"

namespace {

constexpr const char* kIdentifier = "vt2::PhotoStylerVaritone";

// A filter object on a recording host, with the calls of its creation
// cleared, and UpdateDisplay through the object's own interface.
class PhotoStylerStatistics : public ::testing::Test {
 protected:
  void SetUp() override {
    fi_ = ipm::ModuleFunctions()->CreateFilter(host_.Record(), kIdentifier);
    ASSERT_NE(fi_, nullptr);
    host_.ClearCalls();
    host_.ProgramHistogram();
  }
  void TearDown() override {
    if (fi_ != nullptr) fi_->Release(fi_);
  }
  int32_t UpdateDisplay() {
    ipmDisplayRequest request{0, &image_};
    return fi_->UpdateDisplay(fi_, &request);
  }
  const ipmCommonFilter& Object() const { return *static_cast<const ipmCommonFilter*>(fi_->self); }
  std::vector<std::string> TextCalls(const char* red, const char* green, const char* orange,
                                     const char* blue) const {
    return {std::string("SetText RedIntegral ") + red, std::string("SetText GreenIntegral ") + green,
            std::string("SetText OrangeIntegral ") + orange, std::string("SetText BlueIntegral ") + blue};
  }
  // The whole call sequence of one UpdateDisplay with these four texts.
  std::vector<std::string> Sequence(const char* red, const char* green, const char* orange,
                                    const char* blue) const {
    std::vector<std::string> calls = {"GetHistogram"};
    for (const std::string& text : TextCalls(red, green, orange, blue)) calls.push_back(text);
    calls.push_back("SetHistogram AdvancedHistogram");
    calls.push_back("release");
    return calls;
  }

  ipmtest::TestHost host_;
  ipmFilterInterface* fi_ = nullptr;
  ipmImage image_{};
};

TEST_F(PhotoStylerStatistics, AllCountsAtTheTopLevelAreSpecular) {
  host_.ProgramHistogram().red[255] = host_.ProgramHistogram().green[255] = host_.ProgramHistogram().blue[255] = 1000;
  EXPECT_EQ(UpdateDisplay(), 0);
  EXPECT_EQ(host_.Calls(), Sequence("100.0%", "0.0%", "0.0%", "0.0%"));
  EXPECT_EQ(host_.HistogramImage(), &image_);
  EXPECT_TRUE(host_.ShownTheProgrammedRecord());
  EXPECT_EQ(host_.ProgrammedReleases(), 1);
  EXPECT_STREQ(Object().StatisticsText(0), "100.0%");
  EXPECT_STREQ(Object().StatisticsText(1), "0.0%");
}

TEST_F(PhotoStylerStatistics, EvenCountsGiveEachZoneItsShareOfLevels) {
  for (int i = 0; i < 256; ++i) host_.ProgramHistogram().red[i] = host_.ProgramHistogram().green[i] = host_.ProgramHistogram().blue[i] = 3;
  EXPECT_EQ(UpdateDisplay(), 0);
  // 4, 4, 7 and 5 of 256 levels.
  EXPECT_EQ(host_.Calls(), Sequence("1.6%", "1.6%", "2.7%", "2.0%"));
  const char* texts[] = {"1.6%", "1.6%", "2.7%", "2.0%"};
  for (int label = 0; label < 4; ++label) EXPECT_STREQ(Object().StatisticsText(label), texts[label]);
}

// The percentages are undefined without any count: every label reads 0.0%.
TEST_F(PhotoStylerStatistics, EmptyHistogramReadsZeroEverywhere) {
  EXPECT_EQ(UpdateDisplay(), 0);
  EXPECT_EQ(host_.Calls(), Sequence("0.0%", "0.0%", "0.0%", "0.0%"));
}

// Combined count = green + red + blue per level; the channel arrays come
// back holding each level's bar colour, black outside the four zones.
TEST_F(PhotoStylerStatistics, CombinedCountsAndBarColours) {
  for (int i = 0; i < 256; ++i) {
    host_.ProgramHistogram().red[i] = i;
    host_.ProgramHistogram().green[i] = 1000 + i;
    host_.ProgramHistogram().blue[i] = 0.5;
  }
  EXPECT_EQ(UpdateDisplay(), 0);
  struct Bar {
    int level;
    double red, green, blue;
  };
  const Bar bars[] = {
      {0, 56 / 256.0, 146 / 256.0, 25 / 256.0},  {3, 56 / 256.0, 146 / 256.0, 25 / 256.0},
      {4, 248 / 256.0, 186 / 256.0, 16 / 256.0}, {10, 248 / 256.0, 186 / 256.0, 16 / 256.0},
      {11, 0, 0, 0},                             {128, 0, 0, 0},
      {246, 0, 0, 0},                            {247, 23 / 256.0, 83 / 256.0, 204 / 256.0},
      {251, 23 / 256.0, 83 / 256.0, 204 / 256.0}, {252, 240 / 256.0, 0, 0},
      {255, 240 / 256.0, 0, 0},
  };
  for (const Bar& bar : bars) {
    EXPECT_EQ(host_.Histograms().back().red[bar.level], bar.red) << "level " << bar.level;
    EXPECT_EQ(host_.Histograms().back().green[bar.level], bar.green) << "level " << bar.level;
    EXPECT_EQ(host_.Histograms().back().blue[bar.level], bar.blue) << "level " << bar.level;
  }
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(host_.Histograms().back().combined[i], (1000.0 + i) + i + 0.5) << "level " << i;
    if (i >= 11 && i <= 246) {
      EXPECT_EQ(host_.Histograms().back().red[i] + host_.Histograms().back().green[i] + host_.Histograms().back().blue[i], 0) << "level " << i;
    }
  }
}

// Counts that are not counts (negative totals, infinities, NaN) still give
// texts within the label buffers and no fault.
TEST_F(PhotoStylerStatistics, HostileCountsStayWithinTheTextBuffers) {
  const double inf = std::numeric_limits<double>::infinity();
  const double values[] = {-5, 1e300, inf, -inf, std::numeric_limits<double>::quiet_NaN()};
  for (double value : values) {
    host_.ClearCalls();
    for (int i = 0; i < 256; ++i) host_.ProgramHistogram().red[i] = host_.ProgramHistogram().green[i] = host_.ProgramHistogram().blue[i] = 0;
    host_.ProgramHistogram().red[0] = value;
    host_.ProgramHistogram().green[255] = 1e-300;
    EXPECT_EQ(UpdateDisplay(), 0);
    ASSERT_EQ(host_.Calls().size(), 7u);
    for (int label = 0; label < 4; ++label) {
      EXPECT_LT(std::string(Object().StatisticsText(label)).size(), 32u);
    }
  }
  host_.ProgramHistogram().red[0] = -5;  // a negative total: no share to show
  host_.ProgramHistogram().green[255] = 0;
  host_.ClearCalls();
  UpdateDisplay();
  EXPECT_EQ(host_.Calls(), Sequence("0.0%", "0.0%", "0.0%", "0.0%"));
}

TEST_F(PhotoStylerStatistics, NoHistogramLeavesTheLabelsAlone) {
  host_.FailGetHistogram(true);
  EXPECT_EQ(UpdateDisplay(), 0);
  EXPECT_EQ(host_.Calls(), std::vector<std::string>{"GetHistogram"});
}

// A host record without parameter services: nothing to show the results
// with, so nothing is asked for (no histogram left unreleased).
TEST_F(PhotoStylerStatistics, HostWithoutParameterServicesIsNotAsked) {
  host_.DropParameterServices();
  EXPECT_EQ(UpdateDisplay(), 0);
  EXPECT_TRUE(host_.Calls().empty());
}

TEST_F(PhotoStylerStatistics, TheFourLabelsAreNotEnabled) {
  const struct {
    const char* name;
    uint8_t enabled;
  } cases[] = {{"RedIntegral", 0}, {"GreenIntegral", 0}, {"OrangeIntegral", 0}, {"BlueIntegral", 0},
               {"redIntegral", 1}, {"slider1val", 1},   {"AdvancedHistogram", 1}};
  for (const auto& c : cases) {
    ipmControlQuery query{c.name, 9};
    EXPECT_EQ(fi_->IsControlEnabled(fi_, &query), 0);
    EXPECT_EQ(query.enabled, c.enabled) << c.name;
  }
}

// A filter of the same base without the advanced tab makes no host call at
// all in UpdateDisplay (nor any SetText at construction).
class WithoutAdvancedTab : public ipmCommonFilter {
 public:
  explicit WithoutAdvancedTab(ipmHost* host) : ipmCommonFilter(host, false, kNoKernels) {}
  int32_t GetUIDescription(const char** document) override {
    *document = "";
    return 0;
  }

 private:
  static const ipm::KernelTable kNoKernels;
};
const ipm::KernelTable WithoutAdvancedTab::kNoKernels = {};

TEST(PhotoStylerStatisticsBase, FilterWithoutTheTabMakesNoHostCall) {
  ipmtest::TestHost host;
  host.ProgramHistogram().red[255] = 1;
  WithoutAdvancedTab filter(host.Record());
  EXPECT_EQ(host.Calls(), std::vector<std::string>{"SetImageLabel oruvtplogo"});
  host.ClearCalls();
  ipmImage image{};
  ipmDisplayRequest request{0, &image};
  EXPECT_EQ(filter.UpdateDisplay(&request), 0);
  EXPECT_TRUE(host.Calls().empty());
}

// Through the reference host after a real render: white in style 2 becomes
// (199, 255, 255), so two of three channel counts sit at level 255.
TEST(PhotoStylerStatisticsRender, RenderedPictureShowsItsClipping) {
  ipmtest::FilterHarness f(kIdentifier);
  f.Set("popup", 2);
  auto source = ipmtest::FlatImage(24, 16, 8, {255, 255, 255});
  ipm::host::RenderReport report;
  auto out = f.Render(*source, {}, ipmtest::kModuleDispatch, &report);
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(report.Clean()) << report.Describe();
  EXPECT_TRUE(report.displayUpdated);
  EXPECT_EQ(f.Host().LastText("RedIntegral"), "66.7%");
  EXPECT_EQ(f.Host().LastText("GreenIntegral"), "0.0%");
  EXPECT_EQ(f.Host().LastText("OrangeIntegral"), "0.0%");
  EXPECT_EQ(f.Host().LastText("BlueIntegral"), "0.0%");
  const std::vector<ipm::host::HistogramRecord> shown = f.Host().Histograms();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].name, "AdvancedHistogram");
  EXPECT_EQ(shown[0].combined[199], 16 * 8);
  EXPECT_EQ(shown[0].combined[255], 2 * 16 * 8);
  EXPECT_EQ(f.Host().LiveHistograms(), 0);
}

}  // namespace
