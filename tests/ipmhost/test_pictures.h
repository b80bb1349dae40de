// Test pictures made with libvips from the bundled sample photograph, and
// the checks the tests make on what ipmhost writes.
#pragma once

#include <string>
#include <vector>

#include <vips/vips8>

namespace ipmtest {

struct Layout {
  int channels;  // 1 grey, 3 RGB
  int bits;      // 8 or 16
  bool alpha;
};

// A crop of the sample photo in `layout`; 16-bit samples use the full range
// (level × 257), the alpha channel is a diagonal ramp.
vips::VImage SamplePicture(const Layout& layout);

// Writes `image` with the saver its extension names (".png", ".tif" ...).
void SavePicture(const vips::VImage& image, const std::string& path);

// Loads a whole picture into memory (so the file can go away).
vips::VImage LoadPicture(const std::string& path);

// The loader libvips used: "pngload", "jpegload", "tiffload", "ppmload".
std::string LoaderOf(const vips::VImage& image);

// The bytes of a metadata blob ("icc-profile-data" ...), empty when absent.
std::string BlobField(const vips::VImage& image, const char* name);

// The samples of one band, as integers.
std::vector<int> BandSamples(const vips::VImage& image, int band);

// The samples of one pixel, band by band.
std::vector<int> PixelAt(const vips::VImage& image, int x, int y);

}  // namespace ipmtest
