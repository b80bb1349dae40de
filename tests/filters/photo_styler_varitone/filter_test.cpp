// The Photo Styler Varitone as the host sees it: its registration, the
// controls and swatch pictures it declares, and Prepare's early exits.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "module/ipm_registry.h"
#include "photo_styler_varitone.h"
#include "platform/bitmap_object.h"
#include "platform/bmp_file.h"
#include "tests/filters/common/filter_checks.h"
#include "tests/support/filter_harness.h"
#include "tests/support/test_host.h"

namespace {

// Drives the filter through the interfaces a host uses and checks what each side sees. Tests of
// creation use a bare TestHost and release the filter themselves, while the others let a harness
// make the filter and set its controls. The test host records calls, reads and image labels and
// can be told to fail some of them, which shows the order of the filter's requests and which
// failures it passes on. The Prepare tests then look at the stored control values and curve
// entries to tell what a skipped, failed or complete run changed.
constexpr const char* kIdentifier = "vt2::PhotoStylerVaritone";

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Stream buffer iterators deliver every byte, whitespace included, and the empty braces make the
  // end iterator. A file that cannot be opened gives an empty vector.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string SwatchPath(const std::string& folder, int item) {
  return folder + "/popupa" + std::to_string(item) + ".bmp";
}

TEST(PhotoStylerFilter, IsListedUnderStylizing) {
  const ipmFilterEntry* entry = ipm::ModuleInfo()->filters;
  ASSERT_NE(entry, nullptr);
  // The filter must be the only entry in the module's list.
  EXPECT_EQ(entry->next, nullptr);
  EXPECT_STREQ(entry->identifier, kIdentifier);
  EXPECT_STREQ(entry->displayName, "Photo Styler: Varitone");
  EXPECT_STREQ(entry->category, "Oru Vivetone 2.0: Stylizing");
  EXPECT_EQ(entry->kind, 2);
}

// Construction clears the four statistics labels and shows the logo; then
// four defaults, then the seven swatches in item order.
TEST(PhotoStylerFilter, CreationMakesTheHostCallsInOrder) {
  ipmtest::TestHost host;
  ipmFilterInterface* fi = ipm::ModuleFunctions()->CreateFilter(host.Record(), kIdentifier);
  ASSERT_NE(fi, nullptr);
  // The defaults come in the same order as Prepare's reads. The whole list is compared, so an
  // added, missing or moved call fails the test.
  const std::vector<std::string> expected = {
      "SetText RedIntegral ",          "SetText GreenIntegral ",      "SetText OrangeIntegral ",
      "SetText BlueIntegral ",         "SetImageLabel oruvtplogo",    "SetParameterDefault slider1val 90",
      "SetParameterDefault popup 0",   "SetParameterDefault slider1adv 0",
      "SetParameterDefault slider2adv 0", "SetImageLabel popupa1",    "SetImageLabel popupa2",
      "SetImageLabel popupa3",         "SetImageLabel popupa4",       "SetImageLabel popupa5",
      "SetImageLabel popupa6",         "SetImageLabel popupa7"};
  EXPECT_EQ(host.Calls(), expected);
  fi->Release(fi);
}

TEST(PhotoStylerFilter, DeclareParametersAnswersTheLastImageLabelResult) {
  ipmtest::TestHost host;
  ipmFilterInterface* fi = ipm::ModuleFunctions()->CreateFilter(host.Record(), kIdentifier);
  ASSERT_NE(fi, nullptr);
  // The interface record's self pointer leads to the filter object, which lets the test call
  // DeclareParameters again after creation has already run it.
  auto* filter = static_cast<PhotoStylerVaritone*>(fi->self);
  host.FailImageLabels(17);
  EXPECT_EQ(filter->DeclareParameters(), 17);
  // Clearing the failure and calling once more shows that the 17 was not kept in the filter.
  host.FailImageLabels(0);
  EXPECT_EQ(filter->DeclareParameters(), 0);
  fi->Release(fi);
}

// The pictures handed over as "popupa1".."popupa7" are resources 2500..2506
// in that order: the committed swatch files, 87 x 18, each the object's own.
TEST(PhotoStylerFilter, SwatchesAreTheCommittedPicturesOwnedByTheObject) {
  ipmtest::FilterHarness f(kIdentifier);
  // A second filter stays alive beside the first, so the differing swatch addresses compared below
  // mean separate objects and not reused memory.
  ipmtest::FilterHarness other(kIdentifier);
  const std::vector<ipm::host::ImageLabelRecord> labels = f.Host().ImageLabels();
  ASSERT_EQ(labels.size(), 8u);
  EXPECT_EQ(labels[0].name, "oruvtplogo");
  const auto& filter = f.As<PhotoStylerVaritone>();
  for (int i = 0; i < PhotoStylerVaritone::SwatchCount(); ++i) {
    // Label 0 is the logo, so swatch i sits at label i + 1. The same shift turns the index into
    // the 1-based number in the label and file names.
    const ipm::host::ImageLabelRecord& label = labels[size_t(i) + 1];
    EXPECT_EQ(label.name, "popupa" + std::to_string(i + 1));
    ASSERT_FALSE(label.nullHandle) << label.name;
    EXPECT_EQ(label.width, 87);
    EXPECT_EQ(label.height, 18);

    const std::vector<uint8_t> file = ReadFile(SwatchPath(PSV_SWATCH_FOLDER, i + 1));
    ipm::platform::RgbPicture picture;
    ASSERT_TRUE(ipm::platform::DecodeBmp24(file.data(), file.size(), &picture)) << label.name;
    EXPECT_EQ(label.rgb, picture.rgb) << label.name;

    const auto* object = static_cast<const ipm::platform::BitmapObject*>(filter.Swatch(i));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->shared, 0) << "swatch " << i << " must be owned, not shared";
    EXPECT_EQ(object->bitsPerPixel, 24);
    EXPECT_NE(filter.Swatch(i), other.As<PhotoStylerVaritone>().Swatch(i));
  }
}

#ifdef PSV_SWATCH_GENERATOR
// The committed pictures are what the generator draws now through the
// filter's own arithmetic.
TEST(PhotoStylerFilter, CommittedSwatchesEqualTheGeneratorsDrawing) {
  filtertest::ExpectGeneratorDrawsTheCommittedSwatches(PSV_SWATCH_GENERATOR, PSV_SWATCH_FOLDER,
                                                       PhotoStylerVaritone::SwatchCount(),
                                                       "oruVT_PhotoStylerVaritone_swatches");
}
#endif

TEST(PhotoStylerFilter, PrepareReadsTheFourControlsInOrder) {
  ipmtest::FilterHarness f(kIdentifier);
  // Four different values, so that a control stored in the wrong member shows up.
  f.Set("slider1val", 37);
  f.Set("popup", 4);
  f.Set("slider1adv", 12);
  f.Set("slider2adv", 88);
  ASSERT_EQ(f.Prepare(), 0);
  EXPECT_EQ(f.Host().Reads(), (std::vector<std::string>{"slider1val", "popup", "slider1adv", "slider2adv"}));
  const auto& filter = f.As<PhotoStylerVaritone>();
  EXPECT_EQ(filter.Amount(), 37);
  EXPECT_EQ(filter.Style(), 4);
  EXPECT_EQ(filter.ProtectShadows(), 12);
  EXPECT_EQ(filter.ProtectHighlights(), 88);
}

TEST(PhotoStylerFilter, PrepareWithARowToRenderChangesNothing) {
  ipmtest::FilterHarness f(kIdentifier);
  // At shadows 100 and highlights 0 a built input curve would start at 210 and the style curve at
  // 15. With shadows left at 0 a built input curve would also start at 0, and the check on it
  // could not tell the two apart.
  f.Set("slider1adv", 100);
  ipmRenderRequest request{nullptr, nullptr, {0, 0, 10, 1}, 1.0};
  EXPECT_EQ(f.Instance().Prepare(request), 0);
  EXPECT_TRUE(f.Host().Reads().empty());
  EXPECT_EQ(f.As<PhotoStylerVaritone>().InputCurve()[0], 0);  // still the identity
  EXPECT_EQ(f.As<PhotoStylerVaritone>().StyleCurve()[0], 0);
}

// Only the last read decides. Its failure is answered unchanged and keeps
// both tables (here the identity of a first Prepare at 30/30); the values read
// before it are kept.
TEST(PhotoStylerFilter, FailedLastReadKeepsTheTables) {
  ipmtest::FilterHarness f(kIdentifier);
  f.Set("slider1adv", 30);
  f.Set("slider2adv", 30);
  ASSERT_EQ(f.Prepare(), 0);
  const auto& filter = f.As<PhotoStylerVaritone>();
  const int32_t styleEntry = filter.StyleCurve()[1024];

  f.Set("slider1val", 55);
  f.Set("slider1adv", 100);
  f.Set("slider2adv", 100);
  f.Host().FailParameter("slider2adv", 7);
  // The failure comes after the first three reads, so the new amount 55 and shadows 100 are stored
  // while highlights stays at 30. From here the control values are newer than the tables: the
  // input curve is still the one built for 30/30.
  EXPECT_EQ(f.Prepare(), 7);
  EXPECT_EQ(filter.Amount(), 55);
  EXPECT_EQ(filter.ProtectShadows(), 100);
  EXPECT_EQ(filter.ProtectHighlights(), 30);
  for (int32_t x : {0, 512, 1024, 2047}) EXPECT_EQ(filter.InputCurve()[x], x);
  EXPECT_EQ(filter.StyleCurve()[1024], styleEntry);
}

TEST(PhotoStylerFilter, FailedEarlierReadIsIgnored) {
  ipmtest::FilterHarness f(kIdentifier);
  f.Host().FailParameter("slider1val", 5);
  f.Set("slider1adv", 100);
  f.Set("slider2adv", 100);
  EXPECT_EQ(f.Prepare(), 0);
  // The amount is 0 and not the declared default of 90: after a failed read the filter does not
  // fall back to the default.
  EXPECT_EQ(f.As<PhotoStylerVaritone>().Amount(), 0);  // never read successfully
  // 210 is the first entry of the worked curve for 100/100, so the table was built despite the
  // failed read.
  EXPECT_EQ(f.As<PhotoStylerVaritone>().InputCurve()[0], 210);
}

TEST(PhotoStylerFilter, NeedsNoMargins) {
  ipmtest::FilterHarness f(kIdentifier);
  // The wanted area reaches past the 100 x 80 picture and must be cut at its edges: 100 - 95
  // leaves 5 columns and 80 - 70 leaves 10 rows. The unchanged corner at 95, 70 shows that no
  // margin is added on the left or top.
  ipmRegionRequest request{100, 80, {95, 70, 10, 20}, {}, 1.0};
  ASSERT_EQ(f.Instance().GetRegionOfInterest(request), 0);
  EXPECT_EQ(request.needed.x, 95);
  EXPECT_EQ(request.needed.y, 70);
  EXPECT_EQ(request.needed.width, 5);
  EXPECT_EQ(request.needed.height, 10);
}

}  // namespace
