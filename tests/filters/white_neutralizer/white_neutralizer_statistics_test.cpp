// The statistics that the advanced tab shows after a render (the document:
// tests/filters/controls_test.cpp).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/filter_harness.h"

namespace {

using ipmtest::FilterHarness;

// Renders flat black and flat white and checks which of four labels the filter reports the clipped
// share in, then that these labels answer as not enabled. Each render goes through a new harness,
// whose host records the texts and histograms that the test reads back.
constexpr const char* kId = "vt2::WhiteNeutralizer";

TEST(WhiteNeutralizerStatistics, UpdateDisplayShowsTheClippingStatistics) {
  // Flat black renders as (2, 3, 3): every level lies in the pure-black
  // zone. Flat white renders as (252, 252, 255): the specular zone.
  const struct {
    ipmtest::Pixel in;
    const char* texts[4];  // red, green, orange, blue label
  } cases[] = {
      {{0, 0, 0}, {"0.0%", "100.0%", "0.0%", "0.0%"}},
      {{255, 255, 255}, {"100.0%", "0.0%", "0.0%", "0.0%"}},
  };
  const char* labels[] = {"RedIntegral", "GreenIntegral", "OrangeIntegral", "BlueIntegral"};
  for (const auto& c : cases) {
    FilterHarness f(kId);
    // Drops the empty texts sent during construction, so that the four counted below come from the
    // render.
    f.Host().ClearShown();
    auto source = ipmtest::FlatImage(24, 12, 5, c.in);
    ipm::host::RenderReport report;
    auto out = f.Render(*source, {}, ipmtest::kModuleDispatch, &report);
    ASSERT_TRUE(report.Clean()) << report.Describe();
    EXPECT_TRUE(report.displayUpdated);

    const auto texts = f.Host().Texts();
    ASSERT_EQ(texts.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(texts[i].name, labels[i]);
      EXPECT_EQ(texts[i].text, c.texts[i]) << labels[i];
    }
    const auto histograms = f.Host().Histograms();
    ASSERT_EQ(histograms.size(), 1u);
    EXPECT_EQ(histograms[0].name, "AdvancedHistogram");
    // Black puts its 3 * 60 = 180 samples into bins 2 and 3; white must leave both empty.
    EXPECT_EQ(histograms[0].combined[2] + histograms[0].combined[3], 3.0 * 12 * 5 * (c.in[0] == 0));
    EXPECT_EQ(f.Host().LiveHistograms(), 0);
  }
}

TEST(WhiteNeutralizerStatistics, StatisticsLabelsAreNotEnabled) {
  FilterHarness f(kId);
  for (const char* name : {"RedIntegral", "GreenIntegral", "OrangeIntegral", "BlueIntegral"}) {
    // Preset to the wrong answer, so the call has to write the flag for the test to pass.
    bool enabled = true;
    EXPECT_EQ(f.Instance().IsControlEnabled(name, &enabled), 0);
    EXPECT_FALSE(enabled) << name;
  }
  bool enabled = false;
  f.Instance().IsControlEnabled("advancedColor1", &enabled);
  EXPECT_TRUE(enabled);
}

}  // namespace
