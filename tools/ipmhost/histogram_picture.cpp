#include "histogram_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <vips/vips8>

#include "cli_error.h"
#include "file_format.h"

namespace ipmhost {
namespace {

constexpr int kLevels = 256;
constexpr int kBarWidth = 2;
constexpr int kHeight = 200;

uint8_t ColourLevel(double component) {
  return static_cast<uint8_t>(std::lround(std::clamp(component, 0.0, 1.0) * 255.0));
}

}  // namespace

void WriteHistogramPicture(const ipm::embed::Histogram& histogram, AtomicOutput& output, const SaveOptions& options) {
  const std::string& path = output.Target();
  const FileFormat format = FormatForPath(path);
  CheckFormatHolds(format, PixelLayout{3, 8, false}, path);
  const int width = kLevels * kBarWidth;
  std::vector<uint8_t> rgb(static_cast<std::size_t>(width) * kHeight * 3, 255);
  const double tallest = *std::max_element(histogram.counts.begin(), histogram.counts.end());
  for (int level = 0; level < kLevels; ++level) {
    const double share = tallest > 0.0 ? histogram.counts[level] / tallest : 0.0;
    const int barHeight = static_cast<int>(std::lround(share * kHeight));
    const ipm::embed::Colour& bar = histogram.barColours[level];
    const uint8_t colour[3] = {ColourLevel(bar.red), ColourLevel(bar.green), ColourLevel(bar.blue)};
    for (int y = kHeight - barHeight; y < kHeight; ++y) {
      for (int x = level * kBarWidth; x < (level + 1) * kBarWidth; ++x) {
        std::copy(colour, colour + 3, rgb.begin() + (static_cast<std::ptrdiff_t>(y) * width + x) * 3);
      }
    }
  }
  try {
    const vips::VImage image =
        vips::VImage::new_from_memory(rgb.data(), rgb.size(), width, kHeight, 3, VIPS_FORMAT_UCHAR)
            .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    SavePictureFile(image, output.TemporaryPath(), format, options, path);
  } catch (const vips::VError& error) {
    throw CliError(path + ": cannot write: " + VipsErrorLine(error));
  }
}

}  // namespace ipmhost
