// The filter object: its controls and defaults, Prepare and the tables it
// builds, the swatch pictures and the statistics the advanced tab shows
// after a render (its document: tests/filters/controls_test.cpp).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graduated_orange.h"
#include "tests/filters/common/filter_checks.h"
#include "tests/support/filter_harness.h"

namespace {

using ipmtest::FilterHarness;

constexpr const char* kId = "vt2::GraduatedOrange";
// The order matters: it is compared with the host's log of reads, and slider2adv has to come last
// because its status is the one Prepare returns.
const std::vector<std::string> kControls = {"slider1val", "slider2val", "slider3val", "slider4val",
                                            "popup",      "slider1adv", "slider2adv"};

// The getters stand in the order of kControls, so a list of control values can be compared with
// the stored fields position by position. A new control needs an entry in both.
std::vector<int32_t> Fields(const GraduatedOrange& g) {
  return {g.Rotation(), g.Position(), g.Softness(), g.Strength(),
          g.Tint(),     g.ProtectShadows(), g.ProtectHighlights()};
}

// Zero() points at the entry for input 0, so both bounds are offsets from there, and the + 1 makes
// the end exclusive so that kLast is included.
std::vector<int32_t> Entries(const cToneCurve& curve) {
  return std::vector<int32_t>(curve.Zero() + cToneCurve::kFirst, curve.Zero() + cToneCurve::kLast + 1);
}

// The tables are copied by value. A snapshot holding references would follow the next rebuild, and
// the before and after comparisons below would pass whatever Prepare did.
std::vector<std::vector<int32_t>> Tables(const GraduatedOrange& g) {
  return {Entries(g.TransitionCurve()), Entries(g.ToneWeightCurve()), Entries(g.OffsetCurve(0)),
          Entries(g.OffsetCurve(1)), Entries(g.OffsetCurve(2))};
}

TEST(GraduatedOrangeModule, DeclaresSevenControlsThenTheFourSwatches) {
  FilterHarness f(kId);
  EXPECT_EQ(filtertest::Declared(f),
            (std::vector<std::string>{"slider1val=180", "slider2val=40", "slider3val=33", "slider4val=75",
                                      "popup=0", "slider1adv=30", "slider2adv=30"}));
  EXPECT_EQ(filtertest::ImageLabels(f),
            (std::vector<std::string>{"oruvtplogo", "popupa1", "popupa2", "popupa3", "popupa4"}));
  // The advanced tab's statistics labels start empty.
  std::vector<std::string> texts;
  for (const auto& t : f.Host().Texts()) texts.push_back(t.name + "=" + t.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"RedIntegral=", "GreenIntegral=", "OrangeIntegral=",
                                             "BlueIntegral="}));
}

// Each label's status replaces the one before. A failure with code 12 at popupa4 therefore comes
// back, while one at popupa2 is overwritten by the later successes and gives 0; in both cases the
// remaining labels are still set.
TEST(GraduatedOrangeModule, DeclarationOrderAndTheResultOfTheLastLabel) {
  for (const char* failing : {"popupa4", "popupa2"}) {
    const filtertest::Declaration d = filtertest::DeclareWithFailingLabel<GraduatedOrange>(failing, 12);
    EXPECT_EQ(d.calls,
              (std::vector<std::string>{
                  "SetParameterDefault slider1val 180", "SetParameterDefault slider2val 40",
                  "SetParameterDefault slider3val 33", "SetParameterDefault slider4val 75",
                  "SetParameterDefault popup 0", "SetParameterDefault slider1adv 30",
                  "SetParameterDefault slider2adv 30", "SetImageLabel popupa1", "SetImageLabel popupa2",
                  "SetImageLabel popupa3", "SetImageLabel popupa4"}));
    EXPECT_EQ(d.status, std::string(failing) == "popupa4" ? 12 : 0) << failing;
  }
}

TEST(GraduatedOrangeModule, PrepareReadsTheControlsAndBuildsTheTables) {
  FilterHarness f(kId);
  auto& filter = f.As<GraduatedOrange>();
  // The fields hold the defaults before any Prepare, but the tables do not: entry 1000 is still
  // 1000 here and becomes 272 once the default transition is built.
  EXPECT_EQ(Fields(filter), (std::vector<int32_t>{180, 40, 33, 75, 0, 30, 30}));
  EXPECT_EQ(filter.TransitionCurve()[1000], 1000) << "identity before the first Prepare";

  ASSERT_EQ(f.Prepare(), 0);
  EXPECT_EQ(f.Host().Reads(), kControls);
  const struct {
    const cToneCurve& curve;
    int32_t input, entry;
  } entries[] = {{filter.TransitionCurve(), 1100, 666}, {filter.ToneWeightCurve(), 1024, 199},
                 {filter.OffsetCurve(0), 2047, 300},    {filter.OffsetCurve(1), 1530, -74},
                 {filter.OffsetCurve(2), 800, -113}};
  for (const auto& e : entries) EXPECT_EQ(e.curve[e.input], e.entry) << e.input;

  f.Set("slider2val", 100);
  f.Set("popup", 3);
  f.Set("slider1adv", 100);
  f.Set("slider2adv", 0);
  ASSERT_EQ(f.Prepare(), 0);
  EXPECT_EQ(filter.Position(), 100);
  // Position 100 puts the pivot at 2048 - 2000 = 48, so at input 1248 the line reaches 48 + 4728 =
  // 4776 and is cut to the top. At the default position the same entry is 1248.
  EXPECT_EQ(filter.TransitionCurve()[1248], 2047) << "the band moved down from 1248";
  EXPECT_EQ(filter.OffsetCurve(0)[0], 0);
  // Green full band (-30 + 10) x 30, lifted by one per smoothing.
  EXPECT_EQ(filter.OffsetCurve(1)[2047], -597);

  const auto before = Tables(filter);
  // Softness 0 would change the slope from 394 to 3000, so unchanged tables show that the request
  // with height 3 returned before any rebuild. The read log accumulates, hence two rounds of seven
  // reads from the earlier calls.
  f.Set("slider3val", 0);
  ipmRenderRequest busy{nullptr, nullptr, {0, 0, 10, 3}, 1.0};
  EXPECT_EQ(f.Instance().Prepare(busy), 0);
  EXPECT_EQ(f.Host().Reads().size(), 2 * kControls.size()) << "a nonzero height reads nothing";
  EXPECT_EQ(Tables(filter), before);
}

// After a failed last read the fields and the tables disagree: Position() is already 90 while the
// transition still belongs to 40. The next successful Prepare brings them together again.
TEST(GraduatedOrangeModule, PrepareChecksOnlyTheLastRead) {
  FilterHarness f(kId);
  auto& filter = f.As<GraduatedOrange>();
  ASSERT_EQ(f.Prepare(), 0);
  const auto defaults = Tables(filter);

  // The last read fails: its code comes back, the earlier reads stay stored
  // and no table changes.
  f.Set("slider2val", 90);
  f.Host().FailParameter("slider2adv", 31);
  EXPECT_EQ(f.Prepare(), 31);
  EXPECT_EQ(filter.Position(), 90);
  EXPECT_EQ(Tables(filter), defaults);

  // An earlier read fails unnoticed: the tables follow the other controls.
  f.Host().FailParameter("slider2adv", 0);
  f.Host().FailParameter("slider1val", 32);
  f.Set("slider1val", 10);
  EXPECT_EQ(f.Prepare(), 0);
  // The failed read leaves the field at its former 180, although the host now holds 10. The tables
  // differ from the defaults because of slider2val, still 90 from the first half; rotation is not
  // an input of any table.
  EXPECT_EQ(filter.Rotation(), 180);
  EXPECT_NE(Tables(filter), defaults);
}

TEST(GraduatedOrangeModule, SwatchesAreOwned87By18PicturesThatDiffer) {
  FilterHarness f(kId);
  // Both harnesses stay alive through the comparison, so different addresses mean separate
  // pictures and equal ones could not come from reused memory.
  FilterHarness other(kId);
  filtertest::SwatchPictures(f, 4);
  // Owned copies, one per filter object (a leak check sees them freed).
  for (int i = 0; i < GraduatedOrange::SwatchCount(); ++i) {
    EXPECT_NE(f.As<GraduatedOrange>().Swatch(i), other.As<GraduatedOrange>().Swatch(i));
  }
  EXPECT_EQ(f.Host().Violations().Size(), 0u);
}

// The committed pictures and their generator have to change together, since a difference between
// them fails here.
TEST(GraduatedOrangeModule, CommittedSwatchesAreWhatTheGeneratorDraws) {
  filtertest::ExpectGeneratorDrawsTheCommittedSwatches(GRADUATED_ORANGE_SWATCH_GENERATOR,
                                                       GRADUATED_ORANGE_SWATCH_DIR, 4,
                                                       "oruVT_GraduatedOrange_swatches");
}

TEST(GraduatedOrangeModule, StatisticsLabelsAreNotEnabled) {
  FilterHarness f(kId);
  for (const char* label : {"RedIntegral", "GreenIntegral", "OrangeIntegral", "BlueIntegral"}) {
    // Starting from true makes the check meaningful: a call that returned 0 without writing the
    // flag would fail the test.
    bool enabled = true;
    ASSERT_EQ(f.Instance().IsControlEnabled(label, &enabled), 0);
    EXPECT_FALSE(enabled) << label;
  }
}

TEST(GraduatedOrangeModule, UpdateDisplayShowsTheClippingStatistics) {
  FilterHarness f(kId);
  // Declaring the controls has already put the four labels into the host's texts, with empty
  // strings. Clearing them first means the names found below come from the render's display
  // update.
  f.Host().ClearShown();
  auto source = ipmtest::NoiseImage(24, 40, 30, 3);
  ipm::host::RenderReport report;
  ASSERT_NE(f.Render(*source, {}, ipmtest::kModuleDispatch, &report), nullptr);
  EXPECT_TRUE(report.Clean()) << report.Describe();
  EXPECT_TRUE(report.displayUpdated);
  EXPECT_EQ(report.displayStatus, 0);

  std::vector<std::string> names;
  for (const auto& t : f.Host().Texts()) {
    names.push_back(t.name);
    // A percent sign tells a filled-in statistic from the empty text the labels start with,
    // without tying the test to exact figures of the noise picture.
    EXPECT_NE(t.text.find('%'), std::string::npos) << t.name << ": " << t.text;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"RedIntegral", "GreenIntegral", "OrangeIntegral",
                                             "BlueIntegral"}));
  const auto histograms = f.Host().Histograms();
  // This has to be an ASSERT, because the next line indexes the first histogram and an empty list
  // would be read out of bounds.
  ASSERT_EQ(histograms.size(), 1u);
  EXPECT_EQ(histograms[0].name, "AdvancedHistogram");
  // The histogram shown during the update must have been released again by the time the render
  // returns.
  EXPECT_EQ(f.Host().LiveHistograms(), 0);
}

}  // namespace
