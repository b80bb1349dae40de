/*
 * Exercises a module through the table of functions it exports, as a host would: reading its
 * records, creating and releasing filters, calling through the filter's interface table and
 * opening the about window. Some tests make filters directly with CreateFilter and must release
 * them, while others let the harness hold one. The about window is state shared by the whole
 * process, so its test counts from a starting value and destroys the window at the end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "module/ipm_filter.h"
#include "module/ipm_registry.h"
#include "platform/platform.h"
#include "platform/platform_posix.h"
#include "tests/support/filter_harness.h"

namespace {

const ipmModuleFunctions& Functions() { return *ipm::ModuleFunctions(); }

TEST(ModuleFrame, RecordsAfterLoad) {
  const ipmModuleFunctions& f = Functions();
  EXPECT_EQ(f.version, 2);
  const ipmModuleInfo* info = f.GetModuleInfo();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->version, 2);
  EXPECT_STREQ(info->vendor, "Oru Software Inc.");
  EXPECT_STREQ(info->aboutMenuKey, "@oruVT.aboutMenu");
  ASSERT_NE(info->filters, nullptr);
  EXPECT_EQ(info->filters->next, nullptr) << "one filter per module";
  EXPECT_STREQ(info->filters->identifier, "vt2::SkylightFilter");
  EXPECT_STREQ(info->filters->displayName, "Skylight Filter");
  EXPECT_STREQ(info->filters->category, "Oru Vivetone 2.0: Traditional");
  EXPECT_EQ(info->filters->kind, 2);
  // Compares addresses, so a second call that built an equal record would fail.
  EXPECT_EQ(ipm::ModuleFunctions(), &f) << "the export hands out one static record";
}

TEST(ModuleFrame, CreateFilterMatchesIdentifiersExactly) {
  ipm::host::Host host;
  // Near misses: another letter case, a bare prefix, a trailing space, a different filter's name
  // and an empty string. None may be trimmed or folded into a match.
  for (const char* wrong : {"VT2::SkylightFilter", "vt2::", "vt2::SkylightFilter ", "vt2::Foliage", ""}) {
    EXPECT_EQ(Functions().CreateFilter(host.Record(), wrong), nullptr) << '"' << wrong << '"';
  }
  EXPECT_EQ(Functions().CreateFilter(host.Record(), nullptr), nullptr);
  ipmFilterInterface* a = Functions().CreateFilter(host.Record(), "vt2::SkylightFilter");
  ipmFilterInterface* b = Functions().CreateFilter(host.Record(), "vt2::SkylightFilter");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_NE(a->self, b->self) << "two independent objects";
  // Both are released separately, and the second release must still work after the first object
  // has gone.
  EXPECT_EQ(a->Release(a), 0);
  EXPECT_EQ(b->Release(b), 0);
}

TEST(ModuleFrame, InterfaceTableForwardsWithTheDefaults) {
  ipmtest::FilterHarness f("vt2::SkylightFilter");
  ipmFilterInterface* fi = f.Interface();
  EXPECT_EQ(fi->version, 3);
  // The cast selects the ipmFilter part of the object, since a base class need not share the
  // address of the whole object.
  EXPECT_EQ(fi->self, static_cast<ipmFilter*>(&f.Object()));
  EXPECT_EQ(reinterpret_cast<void*>(&f.Object().Interface()->version), static_cast<void*>(fi));

  ipmFormatRequest format{};
  // Gives the seven fields distinct values, 10 to 16, so a swapped or skipped field shows up in
  // the output.
  for (int i = 0; i < 7; ++i) format.input[i] = 10 + i;
  EXPECT_EQ(fi->DescribeOutput(fi, &format), 0);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(format.output[i], 10 + i);

  // 1234 is a marker in the field the call must leave alone; the two flags start at 0 and must
  // become 1.
  ipmOptionsQuery options{1234, 0, 0};
  EXPECT_EQ(fi->QueryOptions(fi, &options), 0);
  EXPECT_EQ(options.untouched, 1234);
  EXPECT_EQ(options.flagA, 1);
  EXPECT_EQ(options.flagB, 1);

  ipmControlEvent press{"slider1val"};
  EXPECT_EQ(fi->ButtonPressed(fi, &press), 0);
  EXPECT_EQ(fi->QueryA(fi, nullptr), 1);
  EXPECT_EQ(fi->QueryB(fi, nullptr), 0);

  // The request lies well inside the 100 by 80 picture, so clipping cannot alter it and an
  // unchanged result means that no margin was added.
  ipmRegionRequest region{100, 80, {5, 6, 20, 30}, {}, 1.0};
  EXPECT_EQ(fi->GetRegionOfInterest(fi, &region), 0);
  EXPECT_EQ(region.needed.x, 5);
  EXPECT_EQ(region.needed.height, 30);

  const char* document = nullptr;
  EXPECT_EQ(fi->GetUserInterface(fi, &document), 0);
  ASSERT_NE(document, nullptr);
  // The 39 characters compared include the newline after the XML declaration.
  EXPECT_EQ(std::strncmp(document, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", 39), 0);

  // The Prepare entry clears the flag even when the operation returns at once.
  ipmRenderRequest busy{nullptr, nullptr, {0, 0, 4, 4}, 1.0};
  EXPECT_EQ(fi->Prepare(fi, &busy), 0);
  EXPECT_EQ(f.Object().PrepareFlag(), 0);
}

TEST(ModuleFrame, ReleaseWithoutObjectDoesNothing) {
  ipm::host::Host host;
  ipmFilterInterface* fi = Functions().CreateFilter(host.Record(), "vt2::SkylightFilter");
  ASSERT_NE(fi, nullptr);
  // Copies the table so that clearing self leaves the real one intact. The original still knows
  // its object and can release it below.
  ipmFilterInterface copy = *fi;
  copy.self = nullptr;
  EXPECT_EQ(copy.Release(&copy), 0);
  EXPECT_EQ(fi->Release(fi), 0);
}

TEST(ModuleFrame, ShowAboutTwiceLeavesOneWindow) {
  const auto& about = ipm::platform::AboutWindow();
  // The count is copied while about stays a reference, so later changes to the window show through
  // about and are measured against this starting value.
  const int created = about.created;
  Functions().ShowAbout(nullptr);
  Functions().ShowAbout(nullptr);
  EXPECT_TRUE(about.open);
  // Two calls add just one to the count, because the second finds the window open and brings it to
  // the front.
  EXPECT_EQ(about.created, created + 1);
  EXPECT_GE(about.broughtToFront, 1);
  ipm::platform::CloseAboutWindowByUser();
  Functions().ShowAbout(nullptr);
  EXPECT_EQ(about.created, created + 2) << "a closed window opens anew";
  ipm::platform::DestroyAboutWindow();
  EXPECT_FALSE(about.open);
}

TEST(ModuleFrame, LogoReachesTheHostAsARealPicture) {
  ipmtest::FilterHarness f("vt2::SkylightFilter");
  const auto labels = f.Host().ImageLabels();
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_EQ(labels[0].name, "oruvtplogo");
  ASSERT_FALSE(labels[0].nullHandle);
  EXPECT_EQ(labels[0].width, 129);
  EXPECT_EQ(labels[0].height, 19);
  // Designed, not a flat block: many distinct colours.
  std::set<uint32_t> colours;
  // Steps through packed triples. Testing i + 2 keeps all three reads inside the buffer even if
  // its length were not a multiple of three.
  for (size_t i = 0; i + 2 < labels[0].rgb.size(); i += 3) {
    // Packs a triple into one number so the set can count colours: 1, 2, 3 becomes 0x010203.
    colours.insert(uint32_t(labels[0].rgb[i]) << 16 | uint32_t(labels[0].rgb[i + 1]) << 8 | labels[0].rgb[i + 2]);
  }
  EXPECT_GT(colours.size(), 50u);
  EXPECT_TRUE(f.Host().Texts().empty()) << "no advanced tab: no statistics labels";
}

}  // namespace
