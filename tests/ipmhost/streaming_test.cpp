// ipmhost decodes, renders and saves a picture row by row at once. Its file
// must hold exactly what the reference host makes of the whole picture in
// memory, for a picture of many decoding strips and source tiles, with
// several threads: a render that read rows before they were decoded, or a
// saver that took rows before they were rendered, shows up here.
#include <gtest/gtest.h>

#include "host/host_image.h"
#include "host/module_loader.h"
#include "host/reference_host.h"
#include "host/render_driver.h"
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

std::unique_ptr<ipm::host::HostImage> InMemoryRender(const ListedFilter& filter, const vips::VImage& photo) {
  std::string error;
  const auto module = ipm::host::Module::Load(filter.module, &error);
  EXPECT_NE(module, nullptr) << error;
  if (module == nullptr) return nullptr;
  ipm::host::Host host;
  const auto instance = module->CreateFilter(host, filter.identifier, &error);
  EXPECT_NE(instance, nullptr) << error;
  if (instance == nullptr) return nullptr;
  auto source = ipm::host::HostImage::Create(24, kWidth, kHeight);
  for (int c = 0; c < 3; ++c) {
    const std::vector<int> samples = BandSamples(photo, c);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) source->SetSample(x, y, c, uint16_t(samples[size_t(y) * kWidth + x]));
    }
  }
  auto destination = ipm::host::HostImage::Create(24, kWidth, kHeight);
  ipm::host::RenderOptions options;
  options.tileWidth = 256;
  options.tileHeight = 96;
  ipm::host::RenderReport report;
  EXPECT_EQ(ipm::host::RenderImage(*instance, *source, *destination, options, &report), 0);
  EXPECT_TRUE(report.Clean()) << report.Describe();
  return destination;
}

TEST(Streaming, EveryFilterWritesWhatTheHostRendersInMemory) {
  ScratchFolder folder;
  const vips::VImage photo = LargePhoto();
  SavePicture(photo, folder / "large.png");
  for (const ListedFilter& filter : BuiltFilters()) {
    const auto expected = InMemoryRender(filter, photo);
    ASSERT_NE(expected, nullptr);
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
          if (samples[size_t(y) * kWidth + x] == expected->Sample(x, y, c)) continue;
          if (differing++ == 0) first = "plane " + std::to_string(c) + " at " + std::to_string(x) + "," + std::to_string(y);
        }
      }
    }
    EXPECT_EQ(differing, 0) << filter.identifier << ": samples differ, the first " << first;
  }
}

}  // namespace
}  // namespace ipmtest
