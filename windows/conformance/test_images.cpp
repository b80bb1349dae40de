#include "test_images.h"

#include "checksum.h"
#include "tests/support/pictures.h"
#include "tests/support/test_images.h"

namespace conformance {

std::string ImageCase::Name() const {
  const bool grey = pixelType == 8 || pixelType == 16;
  return std::string(grey ? "grey" : "rgb") + std::to_string(pixelType) + "-" + std::to_string(width) + "x" +
         std::to_string(height);
}

const std::vector<ImageCase>& ImageCases() {
  static const std::vector<ImageCase> cases = [] {
    std::vector<ImageCase> list;
    for (int32_t type : {8, 16, 24, 48}) {
      list.push_back({type, 97, 61});
      list.push_back({type, 5, 3});
    }
    return list;
  }();
  return cases;
}

const std::vector<LayoutCase>& LayoutCases() {
  using ipm::host::ImageLayout;
  static const std::vector<LayoutCase> cases = {
      // One tile, one request: every reader keeps its first lock.
      {"whole", ImageLayout::Whole(), 0, 0, 1},
      // The same request over a tiled source: readers lock row by row.
      {"tiles32x32", ImageLayout::Tiles(32, 32), 0, 0, 1},
      // Odd tiles and odd requests that span several of them.
      {"tiles13x7-requests23x17", ImageLayout::Tiles(13, 7), 23, 17, 1},
      // The same requests on three threads, over narrow column tiles: each
      // row lock gives many tiles side by side.
      {"tiles7x64-requests23x17-threads3", ImageLayout::Tiles(7, 64), 23, 17, 3},
  };
  return cases;
}

std::unique_ptr<ipm::host::HostImage> MakeSource(const ImageCase& image, const ipm::host::ImageLayout& layout,
                                               std::string* error) {
  auto source = ipmtest::NewImage(image.pixelType, image.width, image.height, layout, error);
  if (source) ipmtest::FillTestPattern(*source);
  return source;
}

uint64_t ImageChecksum(const ipm::host::HostImage& image) {
  Fnv1a64 hash;
  std::vector<uint16_t> row(size_t(image.Width()));
  for (int plane = 0; plane < image.Channels(); ++plane) {
    for (int32_t y = 0; y < image.Height(); ++y) {
      image.ReadRow(plane, y, 0, image.Width(), row.data());
      for (uint16_t sample : row) {
        if (image.SampleBytes() == 1) {
          hash.AddByte(uint8_t(sample));
        } else {
          hash.AddU16(sample);
        }
      }
    }
  }
  return hash.Value();
}

}  // namespace conformance
