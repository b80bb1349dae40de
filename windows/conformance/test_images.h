// The fixed test images: every pixel type, a size with odd, tile-crossing
// dimensions and a tiny one, filled with a reproducible pattern that
// reaches both ends of the sample range.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/host_image.h"

namespace conformance {

struct ImageCase {
  int32_t pixelType;
  int32_t width;
  int32_t height;
  std::string Name() const;  // "rgb24-97x61"
};

const std::vector<ImageCase>& ImageCases();

// Source and destination layouts and the host's request grid. A filter may
// depend on the request rectangles (a dither seeded by the rectangle, a blur
// over the needed area), but never on the tiles, the thread count or the
// implementation level.
struct LayoutCase {
  const char* name;
  ipm::host::ImageLayout layout;
  int32_t requestWidth;  // 0: the whole image in one request
  int32_t requestHeight;
  int threads;
};

const std::vector<LayoutCase>& LayoutCases();

// The pattern for (x, y, plane): a gradient, pseudo-random texture and
// scattered pixels at 0 and at the maximum.
std::unique_ptr<ipm::host::HostImage> MakeSource(const ImageCase& image, const ipm::host::ImageLayout& layout,
                                               std::string* error);

// FNV-1a of every sample of every channel, plane by plane, top row first,
// 16-bit samples little-endian: independent of the layout in memory.
uint64_t ImageChecksum(const ipm::host::HostImage& image);

}  // namespace conformance
