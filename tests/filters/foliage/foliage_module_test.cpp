// The filter object: its controls and their defaults, Prepare, the region
// of interest and the swatch pictures (its document: tests/filters/controls_test.cpp).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foliage.h"
#include "host/bitmap_reader.h"
#include "tests/filters/common/filter_checks.h"
#include "tests/support/filter_harness.h"

namespace {

using ipmtest::FilterHarness;

constexpr const char* kId = "vt2::Foliage";

TEST(FoliageModule, DeclaresTwoControlsThenTheThreeSwatches) {
  FilterHarness f(kId);
  EXPECT_EQ(filtertest::Declared(f), (std::vector<std::string>{"slider1val=50", "popup=0"}));
  EXPECT_EQ(filtertest::ImageLabels(f),
            (std::vector<std::string>{"oruvtplogo", "popupa1", "popupa2", "popupa3"}));
  EXPECT_TRUE(f.Host().Texts().empty()) << "no advanced tab, no statistics labels";
}

// Unlike the harness's list above, the expected calls hold no oruvtplogo: DeclareParameters itself
// sets only the swatch labels.
TEST(FoliageModule, DeclarationOrderAndTheResultOfTheLastLabel) {
  for (const char* failing : {"popupa3", "popupa1"}) {
    const filtertest::Declaration d = filtertest::DeclareWithFailingLabel<Foliage>(failing, 9);
    // The full list is expected in both runs, so a failure at popupa1 must not keep the two later
    // labels from being set.
    EXPECT_EQ(d.calls, (std::vector<std::string>{
                           "SetParameterDefault slider1val 50", "SetParameterDefault popup 0",
                           "SetImageLabel popupa1", "SetImageLabel popupa2", "SetImageLabel popupa3"}));
    // Only the last label's result counts.
    EXPECT_EQ(d.status, std::string(failing) == "popupa3" ? 9 : 0) << failing;
  }
}

TEST(FoliageModule, PrepareReadsBothControlsForZeroHeightOnly) {
  FilterHarness f(kId);
  // A reference to the very object the harness prepares, so its getters show what each Prepare
  // changed.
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
  // The last number of the rectangle is its height, 3, so this Prepare must leave the new slider
  // value 10 unread.
  ipmRenderRequest busy{nullptr, nullptr, {0, 0, 10, 3}, 1.0};
  EXPECT_EQ(f.Instance().Prepare(busy), 0);
  // The log keeps growing over the calls: these two entries are the first Prepare's, and a further
  // read would make it three.
  EXPECT_EQ(f.Host().Reads().size(), 2u) << "a nonzero height reads nothing";
  EXPECT_EQ(filter.Strength(), 80);
}

TEST(FoliageModule, PrepareReportsOnlyThePopupRead) {
  FilterHarness f(kId);
  auto& filter = f.As<Foliage>();
  // A failing strength read goes unnoticed; the value stays as it was.
  f.Host().FailParameter("slider1val", 41);
  // A value other than the default 0 proves that the popup is still read after the strength read
  // has failed.
  f.Set("popup", 1);
  EXPECT_EQ(f.Prepare(), 0);
  EXPECT_EQ(filter.Strength(), 50);
  EXPECT_EQ(filter.ColorVariant(), 1);

  // A failing popup read is returned; the strength read before it counts.
  f.Host().FailParameter("slider1val", 0);
  f.Host().FailParameter("popup", 42);
  // The result 0 set above lets the strength read succeed again, so 90 must arrive although
  // Prepare returns the popup's 42.
  f.Set("slider1val", 90);
  EXPECT_EQ(f.Prepare(), 42);
  EXPECT_EQ(filter.Strength(), 90);
  EXPECT_EQ(filter.ColorVariant(), 1);
}

TEST(FoliageModule, RegionOfInterestIsTheRequestClippedToThePicture) {
  FilterHarness f(kId);
  // The second request leaves 100 - 95 = 5 columns and 80 - 70 = 10 rows. The third starts 3
  // columns and 2 rows outside the picture, so 10 x 10 shrinks to 7 x 8 at the origin.
  filtertest::ExpectRegionsOfInterest(f, 100, 80,
                                      {{1.0, {0, 0, 50, 50}, {0, 0, 50, 50}},
                                       {1.0, {95, 70, 10, 20}, {95, 70, 5, 10}},
                                       {1.0, {-3, -2, 10, 10}, {0, 0, 7, 8}}});
}

TEST(FoliageModule, SwatchesReadBackAs87By18AndDiffer) {
  FilterHarness f(kId);
  filtertest::SwatchPictures(f, 3);
  EXPECT_EQ(f.Host().Violations().Size(), 0u);
}

TEST(FoliageModule, SwatchesAreSharedImagesThatOutliveTheFilter) {
  // Held by pointer so that reset can destroy this filter in the middle of the test while the
  // second one lives on.
  auto first = std::make_unique<FilterHarness>(kId);
  FilterHarness second(kId);
  ipmBitmapHandle handles[Foliage::SwatchCount()];
  for (int i = 0; i < Foliage::SwatchCount(); ++i) {
    handles[i] = first->As<Foliage>().Swatch(i);
    ASSERT_NE(handles[i], nullptr);
    // Equal handles show that the image is shared; a copy made for each filter would have a handle
    // of its own.
    EXPECT_EQ(second.As<Foliage>().Swatch(i), handles[i]) << "one image per module and resource";
  }
  first.reset();  // releases the first filter
  // Reading the pixels, not just comparing handles, shows that the first filter did not delete
  // images the second still uses.
  for (ipmBitmapHandle handle : handles) {
    ipm::host::BitmapPixels pixels;
    std::string error;
    EXPECT_TRUE(ipm::host::ReadBitmap(handle, &pixels, &error)) << error;
    EXPECT_EQ(pixels.width, 87);
  }
}

TEST(FoliageModule, CommittedSwatchesAreWhatTheGeneratorDraws) {
  // The last argument names the scratch folder and appears in the failure message as the target to
  // run; it does not choose the generator.
  filtertest::ExpectGeneratorDrawsTheCommittedSwatches(FOLIAGE_SWATCH_GENERATOR, FOLIAGE_SWATCH_DIR, 3,
                                                       "oruVT_Foliage_swatches");
}

}  // namespace
