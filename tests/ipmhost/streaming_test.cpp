// ipmhost decodes, renders and saves a picture row by row at once. Its file
// must hold exactly what the embedding interface makes of the whole picture
// in one buffer (given with strides of its own: rows padded, the channels
// last to first), for a picture of many decoding strips and source tiles,
// with several threads: a render that read rows before they were decoded,
// or a saver that took rows before they were rendered, shows up here.
#include <gtest/gtest.h>

#include "host/embed/filter_host.h"
#include "test_pictures.h"
#include "test_support.h"

namespace ipmtest {
namespace {

constexpr int kWidth = 900;
constexpr int kHeight = 600;

// The bundled photograph enlarged: rows of 2700 bytes, so a few dozen rows
// a decoding strip and five source strips of 128 rows.
vips::VImage LargePhoto() {
  const vips::VImage photo = vips::VImage::new_from_file((SampleFolder() + "/chelsea.png").c_str());
  return photo.resize(2.0).crop(0, 0, kWidth, kHeight).copy_memory();
}

// Sample (x, y, c) of a buffer with rows of kRowBytes, pixels of three
// samples and the channels stored blue first.
constexpr std::ptrdiff_t kRowBytes = 3 * kWidth + 13;
size_t At(int x, int y, int c) { return size_t(y) * kRowBytes + size_t(x) * 3 + size_t(2 - c); }

// The filter's render of `photo` in memory, its samples at At().
std::vector<uint8_t> InMemoryRender(const ListedFilter& filter, const vips::VImage& photo) {
  auto catalog = ipm::embed::Catalog::Load(filter.module);
  EXPECT_TRUE(catalog.Ok()) << catalog.Error().Message();
  if (!catalog.Ok()) return {};
  auto instance = catalog->Create(filter.identifier);
  EXPECT_TRUE(instance.Ok()) << instance.Error().Message();
  if (!instance.Ok()) return {};
  std::vector<uint8_t> source(size_t(kRowBytes) * kHeight), destination(source.size());
  for (int c = 0; c < 3; ++c) {
    const std::vector<int> samples = BandSamples(photo, c);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) source[At(x, y, c)] = uint8_t(samples[size_t(y) * kWidth + x]);
    }
  }
  const ipm::embed::PixelFormat rgb{3, 8, false};
  const ipm::embed::ConstImageView in(source.data() + 2, kWidth, kHeight, rgb, kRowBytes, 3, -1);
  const ipm::embed::ImageView out{destination.data() + 2, kWidth, kHeight, rgb, kRowBytes, 3, -1};
  ipm::embed::RenderOptions options;
  options.grid = ipm::embed::TileGrid::Tiles(256, 96);
  const ipm::embed::Status status = instance->Render(in, out, options);
  EXPECT_TRUE(status.Ok()) << status.Message();
  return destination;
}

TEST(Streaming, EveryFilterWritesWhatTheInterfaceRendersInMemory) {
  ScratchFolder folder;
  const vips::VImage photo = LargePhoto();
  SavePicture(photo, folder / "large.png");
  for (const ListedFilter& filter : BuiltFilters()) {
    const std::vector<uint8_t> expected = InMemoryRender(filter, photo);
    ASSERT_FALSE(expected.empty());
    // A file of its own for each filter: libvips caches what it loaded by name.
    const std::string output = folder / (filter.identifier.substr(5) + ".png");
    const ProgramRun run =
        RunIpmhost({"apply", filter.identifier, folder / "large.png", output, "--tile", "256x96", "--threads", "4"});
    ASSERT_EQ(run.status, 0) << run.err;
    const vips::VImage written = LoadPicture(output);
    int64_t differing = 0;
    std::string first;
    for (int c = 0; c < 3; ++c) {
      const std::vector<int> samples = BandSamples(written, c);
      for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
          if (samples[size_t(y) * kWidth + x] == expected[At(x, y, c)]) continue;
          if (differing++ == 0) first = "plane " + std::to_string(c) + " at " + std::to_string(x) + "," + std::to_string(y);
        }
      }
    }
    EXPECT_EQ(differing, 0) << filter.identifier << ": samples differ, the first " << first;
  }
}

}  // namespace
}  // namespace ipmtest
