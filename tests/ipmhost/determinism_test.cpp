// Every filter the build made gives byte-identical files whatever the number
// of threads and the implementation level, and whatever the request grid
// unless the filter's pixels depend on the grid by design; and every filter
// changes the picture at its defaults.
#include <gtest/gtest.h>

#include <algorithm>

#include "test_pictures.h"
#include "test_support.h"

namespace ipmtest {
namespace {

// These two restart their dither at every request, seeded by the
// rectangle's corner: their pixels depend on the grid, never on the number
// of threads or on the level.
const char* const kGridDependent[] = {"vt2::GraduatedOrange", "vt2::ReflectorSoftGold"};

const std::vector<std::string> kReference = {"--tile", "64x48", "--threads", "1"};

// The reference's grid, rendered differently.
const std::vector<std::vector<std::string>> kSameGrid = {
    {"--tile", "64x48", "--threads", "4"},
    {"--tile", "64x48", "--threads", "16"},
    {"--tile", "64x48", "--level", "ANSIC"},
    {"--tile", "64x48", "--level", "SSE"},
    {"--tile", "64x48", "--level", "SSE2", "--threads", "3"},
};

// Other grids, from one request to one-pixel-wide columns.
const std::vector<std::vector<std::string>> kOtherGrids = {
    {"--tile", "0", "--threads", "1"},
    {"--tile", "37x23", "--threads", "3"},
    {"--tile", "1000x1", "--threads", "8"},
    {"--tile", "1x120", "--threads", "2"},
    {"--tile", "auto", "--threads", "4"},  // the host's choice, also the default
};

std::string Render(const ListedFilter& filter, const std::string& input, const std::string& output,
                   const std::vector<std::string>& options) {
  std::vector<std::string> arguments = {"apply", filter.identifier, input, output};
  arguments.insert(arguments.end(), options.begin(), options.end());
  const ProgramRun run = RunIpmhost(arguments);
  EXPECT_EQ(run.status, 0) << Joined(arguments) << "\n" << run.err;
  return ReadFileBytes(output);
}

void CheckFilter(const ListedFilter& filter, const std::string& input, const ScratchFolder& folder) {
  const std::string output = folder / ("out" + input.substr(input.rfind('.')));
  const std::string reference = Render(filter, input, output, kReference);
  EXPECT_NE(BandSamples(LoadPicture(output), 0), BandSamples(LoadPicture(input), 0))
      << filter.identifier << " left the picture unchanged";
  const bool gridDependent = std::find(std::begin(kGridDependent), std::end(kGridDependent), filter.identifier) !=
                             std::end(kGridDependent);
  for (const auto* variants : {&kSameGrid, &kOtherGrids}) {
    if (variants == &kOtherGrids && gridDependent) continue;
    for (const std::vector<std::string>& options : *variants) {
      EXPECT_TRUE(Render(filter, input, output, options) == reference)
          << filter.identifier << " with " << Joined(options) << " differs from " << Joined(kReference);
    }
  }
}

TEST(Determinism, EveryFilterGivesTheSameFileForEveryThreadCountLevelAndGrid) {
  ScratchFolder folder;
  const std::string photo = folder / "photo.png";  // 160 × 120: ragged tiles at every tile size used
  const std::string deep = folder / "deep.tif";
  SavePicture(SamplePicture({3, 8, false}), photo);
  SavePicture(SamplePicture({3, 16, false}), deep);
  const std::vector<ListedFilter> filters = BuiltFilters();
  ASSERT_FALSE(filters.empty());
  for (const ListedFilter& filter : filters) {
    SCOPED_TRACE(filter.identifier);
    CheckFilter(filter, photo, folder);
    CheckFilter(filter, deep, folder);
  }
}

}  // namespace
}  // namespace ipmtest
