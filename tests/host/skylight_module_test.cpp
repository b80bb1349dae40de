// The host against a real module: the Skylight Filter, with its defaults.
#include <gtest/gtest.h>

#include "host/host_image.h"
#include "host/module_loader.h"
#include "host/reference_host.h"
#include "host/render_driver.h"
#include "tile_access.h"
#include "tests/support/test_images.h"
#include "tests/support/test_host.h"

namespace {

using ipm::host::HostImage;
using ipm::host::ImageLayout;

const std::string kModulePath = std::string(IPM_MODULE_DIR) + "/oruVT_SkylightFilter.ipm";

class SkylightModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    module = ipm::host::Module::Load(kModulePath, &error);
    ASSERT_NE(module, nullptr) << error;
  }

  // Renders a pattern image with the defaults; the report must be clean.
  std::unique_ptr<HostImage> Render(const ipm::host::RenderOptions& options, ImageLayout layout) {
    ipmtest::TestHost host;
    std::string error;
    auto filter = module->CreateFilter(host, "vt2::SkylightFilter", &error);
    EXPECT_NE(filter, nullptr) << error;
    if (filter == nullptr) return nullptr;
    auto source = testing_support::PatternImage(24, 53, 31, layout);
    auto destination = ipmtest::NewImage(24, 53, 31, layout);
    destination->Checks()->FillUnwritten();
    ipm::host::RenderReport report;
    EXPECT_EQ(ipm::host::RenderImage(*filter, *source, *destination, options, &report), 0);
    EXPECT_TRUE(report.Clean()) << report.Describe();
    EXPECT_EQ(report.openLocks, 0);
    EXPECT_TRUE(report.guardFailures.empty());
    EXPECT_TRUE(host.Violations().Entries().empty());
    return destination;
  }

  std::unique_ptr<ipm::host::Module> module;
};

TEST_F(SkylightModuleTest, ListsAndDeclaresTheFilter) {
  ASSERT_EQ(module->Filters().size(), 1u);
  EXPECT_EQ(module->Filters()[0].identifier, "vt2::SkylightFilter");
  EXPECT_EQ(module->Filters()[0].displayName, "Skylight Filter");
  ipmtest::TestHost host;
  std::string error;
  auto filter = module->CreateFilter(host, "vt2::SkylightFilter", &error);
  ASSERT_NE(filter, nullptr) << error;
  const auto declared = host.Declarations();
  ASSERT_EQ(declared.size(), 1u);
  EXPECT_EQ(declared[0].name, "slider1val");
  EXPECT_EQ(declared[0].value, 25);
}

TEST_F(SkylightModuleTest, RendersCleanlyAndAlikeOnEveryGridLayoutAndThreadCount) {
  ipm::host::RenderOptions whole;
  auto reference = Render(whole, ImageLayout::Whole());
  ASSERT_NE(reference, nullptr);
  for (int32_t y = 0; y < reference->Height(); ++y) {
    for (int32_t x = 0; x < reference->Width(); ++x) {
      ASSERT_FALSE(reference->Checks()->IsUnwritten(x, y)) << x << "," << y;
    }
  }

  ipm::host::RenderOptions tiles;
  tiles.tileWidth = 16;
  tiles.tileHeight = 7;
  tiles.threads = 3;
  auto tiled = Render(tiles, ImageLayout::Tiles(10, 6));
  ASSERT_NE(tiled, nullptr);
  for (int32_t y = 0; y < reference->Height(); ++y) {
    for (int32_t x = 0; x < reference->Width(); ++x) {
      for (int p = 0; p < 3; ++p) {
        ASSERT_EQ(tiled->Sample(x, y, p), reference->Sample(x, y, p)) << x << "," << y;
      }
    }
  }
}

}  // namespace
