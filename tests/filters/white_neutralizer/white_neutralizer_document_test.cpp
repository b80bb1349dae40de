// The UI document, and the statistics that the advanced tab shows after a
// render.
#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <string>
#include <vector>

#include "tests/support/filter_harness.h"
#include "tests/support/ui_document_check.h"

namespace {

using ipmtest::FilterHarness;

// Checks the user interface document of the filter created as vt2::WhiteNeutralizer, and the texts
// and histogram that reach the host after a render. The document tests fetch the text through
// DocumentOf, parse it into a UiDocument and compare its rows and controls with literal names,
// keys and ranges. The statistics tests go through the harness and read back what its host
// recorded or what the instance answers. Each test builds its own FilterHarness, so no setting or
// shown text passes from one test to another.
constexpr const char* kId = "vt2::WhiteNeutralizer";

// The pointer starts as null and the status check is not fatal, so after a failing
// GetUserInterface the caller still gets a pointer and has to check it.
const char* DocumentOf(FilterHarness& f) {
  const char* text = nullptr;
  EXPECT_EQ(f.Instance().GetUserInterface(&text), 0);
  return text;
}

TEST(WhiteNeutralizerDocument, FrameAndAdvancedTab) {
  FilterHarness f(kId);
  const char* text = DocumentOf(f);
  EXPECT_TRUE(ipm_test::CheckDocumentText(text));
  const ipm_test::UiDocument doc(text);
  ASSERT_TRUE(doc.Parsed()) << doc.ParseError();
  EXPECT_TRUE(ipm_test::CheckDocumentFrame(doc, "White Neutralizer", true));
  EXPECT_TRUE(ipm_test::CheckAdvancedTabPage(doc));
}

TEST(WhiteNeutralizerDocument, BasicPageRows) {
  FilterHarness f(kId);
  const ipm_test::UiDocument doc(DocumentOf(f));
  ASSERT_TRUE(doc.Parsed()) << doc.ParseError();
  EXPECT_FALSE(doc.BasicRow(3)) << "the basic page has three rows";

  // Row 1: the label with its key, then the colour picker, in two columns
  // without factor.
  const pugi::xml_node row = doc.BasicRow(0);
  const pugi::xml_node label = row.child("col");
  const pugi::xml_node picker = label.next_sibling("col");
  EXPECT_FALSE(label.attribute("factor"));
  EXPECT_FALSE(picker.attribute("factor"));
  EXPECT_FALSE(picker.next_sibling());
  const pugi::xml_node caption = label.child("control").child("label").child("textitem");
  EXPECT_STREQ(caption.attribute("name").value(), "Color");
  EXPECT_STREQ(caption.attribute("text").value(), "@oruVT.WhiteNeutralizer.slider3");
  const pugi::xml_node colorpicker = picker.child("control").child("colorpicker");
  EXPECT_STREQ(colorpicker.attribute("name").value(), "advancedColor1");
  EXPECT_STREQ(colorpicker.attribute("eyedropper").value(), "true");

  ipm_test::SliderExpectation balance;
  balance.name = "slider2val";
  balance.key = "@oruVT.WhiteNeutralizer.slider2";
  balance.unit = "%";
  balance.hasProposed = true;
  balance.minProposed = 20;
  balance.maxProposed = 70;
  EXPECT_TRUE(ipm_test::CheckSlider(doc.BasicRow(1).child("control"), balance));
  // The copy keeps the unit and the proposed range of 20 to 70, so just name and key change. On
  // the page slider2val stands above slider1val.
  ipm_test::SliderExpectation neutralize = balance;
  neutralize.name = "slider1val";
  neutralize.key = "@oruVT.WhiteNeutralizer.slider1";
  EXPECT_TRUE(ipm_test::CheckSlider(doc.BasicRow(2).child("control"), neutralize));
}

TEST(WhiteNeutralizerDocument, EveryValueControlIsDeclared) {
  FilterHarness f(kId);
  const ipm_test::UiDocument doc(DocumentOf(f));
  std::vector<std::string> declared;
  for (const auto& d : f.Host().Declarations()) declared.push_back(d.name);
  EXPECT_TRUE(ipm_test::CheckValueControlsDeclared(doc, declared));
}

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
    // Construction has already sent four empty texts to the host. They must go first, or the count
    // of four below would include them.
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
    // Black gives one level 2 and two levels 3 per pixel, so for 12 by 5 pixels the two bins hold
    // 3 * 60 = 180 together. For white the comparison yields 0 and both bins must be empty.
    EXPECT_EQ(histograms[0].combined[2] + histograms[0].combined[3], 3.0 * 12 * 5 * (c.in[0] == 0));
    EXPECT_EQ(f.Host().LiveHistograms(), 0);
  }
}

TEST(WhiteNeutralizerStatistics, StatisticsLabelsAreNotEnabled) {
  FilterHarness f(kId);
  for (const char* name : {"RedIntegral", "GreenIntegral", "OrangeIntegral", "BlueIntegral"}) {
    // Starts as the opposite of the expected answer, so a call that leaves the flag alone fails
    // the test. The colour control below starts from false for the same reason.
    bool enabled = true;
    EXPECT_EQ(f.Instance().IsControlEnabled(name, &enabled), 0);
    EXPECT_FALSE(enabled) << name;
  }
  bool enabled = false;
  f.Instance().IsControlEnabled("advancedColor1", &enabled);
  EXPECT_TRUE(enabled);
}

}  // namespace
