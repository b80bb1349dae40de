// Endurance: many create/release cycles of every filter object. Memory
// stays flat (LeakSanitizer, in the sanitizer suite, names any leak) and the
// shared swatch pictures stay intact for every later object.
#include <gtest/gtest.h>

#include "built_filters.h"
#include "host/render_driver.h"

namespace reliability {
namespace {

constexpr int kCycles = 1000;
// A leak of one small block a cycle would pass this; LeakSanitizer finds
// those. This catches tables or bitmaps that stay behind.
constexpr int64_t kAllowedGrowth = 64 * 1024;

class Endurance : public testing::TestWithParam<size_t> {
 protected:
  const BuiltFilter& Filter() const { return BuiltFilters()[GetParam()]; }
};

std::string FilterName(const testing::TestParamInfo<size_t>& info) {
  return ShortName(BuiltFilters()[info.param].facts.identifier);
}

// What one object shows the host when it is made: logo and swatches.
std::vector<ipm::host::ImageLabelRecord> CreateAndRelease(const BuiltFilter& filter) {
  FilterOnHost f(filter);
  ipmRenderRequest prepare{nullptr, nullptr, {0, 0, 0, 0}, 1.0};
  EXPECT_EQ(f.instance->Prepare(prepare), 0);
  EXPECT_EQ(f.instance->Release(), 0);
  EXPECT_TRUE(f.host.Violations().Entries().empty());
  return f.host.ImageLabels();
}

bool SamePictures(const std::vector<ipm::host::ImageLabelRecord>& a,
                  const std::vector<ipm::host::ImageLabelRecord>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].name != b[i].name || a[i].nullHandle != b[i].nullHandle || a[i].rgb != b[i].rgb) return false;
  }
  return true;
}

TEST_P(Endurance, CreateReleaseCyclesLeaveMemoryFlatAndSharedPicturesIntact) {
  // The first object loads the module's shared pictures for good.
  const std::vector<ipm::host::ImageLabelRecord> first = CreateAndRelease(Filter());
  for (const ipm::host::ImageLabelRecord& label : first) EXPECT_FALSE(label.nullHandle) << label.name;
  const int64_t before = AllocatedBytes();
  for (int cycle = 1; cycle < kCycles; ++cycle) {
    const auto labels = CreateAndRelease(Filter());
    if (!SamePictures(labels, first)) {
      ADD_FAILURE() << "object " << cycle << " shows other pictures than the first";
      break;
    }
  }
  EXPECT_LE(AllocatedBytes() - before, kAllowedGrowth);
}

INSTANTIATE_TEST_SUITE_P(EveryFilter, Endurance, testing::Range<size_t>(0, 6), FilterName);

}  // namespace
}  // namespace reliability
