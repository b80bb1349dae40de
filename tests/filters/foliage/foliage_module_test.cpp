// The filter object: its controls and their defaults, Prepare, the region
// of interest, the swatch pictures and the UI document.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "foliage.h"
#include "host/bitmap_reader.h"
#include "tests/support/filter_harness.h"
#include "tests/support/test_host.h"
#include "tests/support/ui_document_check.h"

namespace {

using ipmtest::FilterHarness;

constexpr const char* kId = "vt2::Foliage";

TEST(FoliageModule, DeclaresTwoControlsThenTheThreeSwatches) {
  FilterHarness f(kId);
  const auto declared = f.Host().Declarations();
  ASSERT_EQ(declared.size(), 2u);
  EXPECT_EQ(declared[0].name, "slider1val");
  EXPECT_EQ(declared[0].value, 50);
  EXPECT_EQ(declared[1].name, "popup");
  EXPECT_EQ(declared[1].value, 0);

  std::vector<std::string> labels;
  for (const auto& label : f.Host().ImageLabels()) labels.push_back(label.name);
  EXPECT_EQ(labels, (std::vector<std::string>{"oruvtplogo", "popupa1", "popupa2", "popupa3"}));
  EXPECT_TRUE(f.Host().Texts().empty()) << "no advanced tab, no statistics labels";
}

TEST(FoliageModule, DeclarationOrderAndTheResultOfTheLastLabel) {
  for (const char* failing : {"popupa3", "popupa1"}) {
    ipmtest::TestHost log;
    Foliage filter(log.Record());
    log.ClearCalls();
    log.FailImageLabel(failing, 9);
    const int32_t status = filter.DeclareParameters();
    EXPECT_EQ(log.Calls(), (std::vector<std::string>{
                             "SetParameterDefault slider1val 50", "SetParameterDefault popup 0",
                             "SetImageLabel popupa1", "SetImageLabel popupa2", "SetImageLabel popupa3"}));
    // Only the last label's result counts.
    EXPECT_EQ(status, std::string(failing) == "popupa3" ? 9 : 0) << failing;
  }
}

TEST(FoliageModule, PrepareReadsBothControlsForZeroHeightOnly) {
  FilterHarness f(kId);
  auto& filter = f.As<Foliage>();
  EXPECT_EQ(filter.Strength(), 50) << "the defaults before the first Prepare";
  EXPECT_EQ(filter.ColorVariant(), 0);

  f.Set("slider1val", 80);
  f.Set("popup", 2);
  ASSERT_EQ(f.Prepare(), 0);
  EXPECT_EQ(f.Host().Reads(), (std::vector<std::string>{"slider1val", "popup"}));
  EXPECT_EQ(filter.Strength(), 80);
  EXPECT_EQ(filter.ColorVariant(), 2);

  f.Set("slider1val", 10);
  ipmRenderRequest busy{nullptr, nullptr, {0, 0, 10, 3}, 1.0};
  EXPECT_EQ(f.Instance().Prepare(busy), 0);
  EXPECT_EQ(f.Host().Reads().size(), 2u) << "a nonzero height reads nothing";
  EXPECT_EQ(filter.Strength(), 80);
}

TEST(FoliageModule, PrepareReportsOnlyThePopupRead) {
  FilterHarness f(kId);
  auto& filter = f.As<Foliage>();
  // A failing strength read goes unnoticed; the value stays as it was.
  f.Host().FailParameter("slider1val", 41);
  f.Set("popup", 1);
  EXPECT_EQ(f.Prepare(), 0);
  EXPECT_EQ(filter.Strength(), 50);
  EXPECT_EQ(filter.ColorVariant(), 1);

  // A failing popup read is returned; the strength read before it counts.
  f.Host().FailParameter("slider1val", 0);
  f.Host().FailParameter("popup", 42);
  f.Set("slider1val", 90);
  EXPECT_EQ(f.Prepare(), 42);
  EXPECT_EQ(filter.Strength(), 90);
  EXPECT_EQ(filter.ColorVariant(), 1);
}

TEST(FoliageModule, RegionOfInterestIsTheRequestClippedToThePicture) {
  FilterHarness f(kId);
  const struct {
    ipmRect requested, needed;
  } cases[] = {{{0, 0, 50, 50}, {0, 0, 50, 50}}, {{95, 70, 10, 20}, {95, 70, 5, 10}},
               {{-3, -2, 10, 10}, {0, 0, 7, 8}}};
  for (const auto& c : cases) {
    ipmRegionRequest request{100, 80, c.requested, {}, 1.0};
    ASSERT_EQ(f.Instance().GetRegionOfInterest(request), 0);
    EXPECT_EQ(request.needed.x, c.needed.x);
    EXPECT_EQ(request.needed.y, c.needed.y);
    EXPECT_EQ(request.needed.width, c.needed.width);
    EXPECT_EQ(request.needed.height, c.needed.height);
  }
}

TEST(FoliageModule, SwatchesReadBackAs87By18AndDiffer) {
  FilterHarness f(kId);
  std::vector<std::vector<uint8_t>> pictures;
  for (const auto& label : f.Host().ImageLabels()) {
    if (label.name == "oruvtplogo") continue;
    EXPECT_FALSE(label.nullHandle) << label.name;
    EXPECT_EQ(label.width, 87) << label.name;
    EXPECT_EQ(label.height, 18) << label.name;
    pictures.push_back(label.rgb);
  }
  ASSERT_EQ(pictures.size(), 3u);
  EXPECT_NE(pictures[0], pictures[1]);
  EXPECT_NE(pictures[1], pictures[2]);
  EXPECT_NE(pictures[0], pictures[2]);
  EXPECT_EQ(f.Host().Violations().Size(), 0u);
}

TEST(FoliageModule, SwatchesAreSharedImagesThatOutliveTheFilter) {
  auto first = std::make_unique<FilterHarness>(kId);
  FilterHarness second(kId);
  ipmBitmapHandle handles[Foliage::kSwatches];
  for (int i = 0; i < Foliage::kSwatches; ++i) {
    handles[i] = first->As<Foliage>().Swatch(i);
    ASSERT_NE(handles[i], nullptr);
    EXPECT_EQ(second.As<Foliage>().Swatch(i), handles[i]) << "one image per module and resource";
  }
  first.reset();  // releases the first filter
  for (ipmBitmapHandle handle : handles) {
    ipm::host::BitmapPixels pixels;
    std::string error;
    EXPECT_TRUE(ipm::host::ReadBitmap(handle, &pixels, &error)) << error;
    EXPECT_EQ(pixels.width, 87);
  }
}

std::vector<char> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(FoliageModule, CommittedSwatchesAreWhatTheGeneratorDraws) {
  const std::filesystem::path out =
      std::filesystem::path(::testing::TempDir()) / ("foliage_swatches_" + std::to_string(::getpid()));
  std::filesystem::create_directories(out);
  const std::string command = std::string("\"") + FOLIAGE_SWATCH_GENERATOR + "\" \"" + out.string() + "\"";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  for (const char* name : {"popupa1.bmp", "popupa2.bmp", "popupa3.bmp"}) {
    const std::vector<char> drawn = ReadFile(out / name);
    EXPECT_FALSE(drawn.empty()) << name;
    EXPECT_EQ(drawn, ReadFile(std::filesystem::path(FOLIAGE_SWATCH_DIR) / name))
        << name << " differs from the generator's; run the oruVT_Foliage_swatches target";
  }
  std::filesystem::remove_all(out);
}

TEST(FoliageModule, UiDocumentHasTheFrameThePopupAndTheSlider) {
  FilterHarness f(kId);
  const char* text = nullptr;
  ASSERT_EQ(f.Instance().GetUserInterface(&text), 0);
  EXPECT_TRUE(ipm_test::CheckDocumentText(text));
  const ipm_test::UiDocument doc(text);
  ASSERT_TRUE(doc.Parsed()) << doc.ParseError();
  EXPECT_TRUE(ipm_test::CheckDocumentFrame(doc, "Foliage", false));
  EXPECT_TRUE(ipm_test::CheckLabelledCombobox(doc.BasicRow(0), "popupLabel",
                                              "@oruVT.Foliage.slider2", "popup", 3));
  ipm_test::SliderExpectation strength;
  strength.name = "slider1val";
  strength.key = "@oruVT.Foliage.slider1";
  strength.unit = "%";
  strength.hasGradient = true;
  strength.gradientStart = "ffffff";
  strength.gradientEnd = "000000";
  EXPECT_TRUE(ipm_test::CheckSlider(doc.BasicRow(1).child("control"), strength));
  EXPECT_FALSE(doc.BasicRow(2)) << "two rows only";

  std::vector<std::string> declared;
  for (const auto& d : f.Host().Declarations()) declared.push_back(d.name);
  EXPECT_TRUE(ipm_test::CheckValueControlsDeclared(doc, declared));
}

}  // namespace
