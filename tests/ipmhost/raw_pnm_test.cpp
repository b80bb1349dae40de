// Binary PGM and PPM files are read straight from the file, not through
// libvips: the header parser takes only what it is sure of, and every file
// it takes gives the same output as the same pixels read by libvips.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "raw_pnm.h"
#include "test_pictures.h"
#include "test_support.h"

namespace ipmtest {
namespace {

using ipmhost::ParseRawPnmHeader;
using ipmhost::RawPnmHeader;

struct HeaderCase {
  const char* name;
  std::string header;
  uint64_t rasterBytes;  // the bytes after the header
  bool taken;
  int width = 0, height = 0, bands = 0, bytesPerSample = 0;
};

TEST(RawPnmHeader, TakesOnlyBinaryFilesOfEightOrSixteenBitsThatEndWithTheirRaster) {
  const HeaderCase cases[] = {
      {"plain P6", "P6\n4 3\n255\n", 36, true, 4, 3, 3, 1},
      {"plain P5", "P5 4 3 255\n", 12, true, 4, 3, 1, 1},
      {"16-bit P6", "P6\n4 3\n65535\n", 72, true, 4, 3, 3, 2},
      {"comments and other blanks", "P5\r\n# made by hand\n4\t3 # size\n#\n255\r", 12, true, 4, 3, 1, 1},
      {"raster one byte short", "P6\n4 3\n255\n", 35, false, 0, 0, 0, 0},
      {"bytes after the raster", "P6\n4 3\n255\n", 37, false, 0, 0, 0, 0},
      {"maxval other than 255 or 65535", "P5\n4 3\n1023\n", 24, false, 0, 0, 0, 0},
      {"ASCII pixels", "P3\n4 3\n255\n", 36, false, 0, 0, 0, 0},
      {"bitmap", "P4\n8 2\n", 2, false, 0, 0, 0, 0},
      {"zero width", "P5\n0 3\n255\n", 0, false, 0, 0, 0, 0},
      {"a sign", "P5\n+4 3\n255\n", 12, false, 0, 0, 0, 0},
      {"ten digits", "P5\n0000000004 3\n255\n", 12, false, 0, 0, 0, 0},
      {"no blank after maxval", "P5\n4 3\n255", 12, false, 0, 0, 0, 0},
      {"comment straight after maxval", "P5\n4 3\n255#\n", 12, false, 0, 0, 0, 0},
      {"no blank after the magic", "P54 3\n255\n", 12, false, 0, 0, 0, 0},
  };
  for (const HeaderCase& c : cases) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(c.header.data());
    const std::optional<RawPnmHeader> header =
        ParseRawPnmHeader(bytes, c.header.size(), c.header.size() + c.rasterBytes);
    ASSERT_EQ(header.has_value(), c.taken) << c.name;
    if (!header) continue;
    EXPECT_EQ(header->width, c.width) << c.name;
    EXPECT_EQ(header->height, c.height) << c.name;
    EXPECT_EQ(header->bands, c.bands) << c.name;
    EXPECT_EQ(header->bytesPerSample, c.bytesPerSample) << c.name;
    EXPECT_EQ(header->rasterOffset, c.header.size()) << c.name;
  }
}

struct FileCase {
  const char* name;
  const char* header;  // "%d %d" for the size
  int bands;
  int bytesPerSample;
};

// Noise whose first bytes are a newline, a '#' and a blank: a reader that
// took the header to run on would lose or shift them.
std::string Raster(std::size_t bytes, uint32_t seed) {
  std::mt19937 random(seed);
  std::string raster(bytes, '\0');
  for (char& b : raster) b = static_cast<char>(random() & 0xFF);
  raster.replace(0, 3, "\n# ");
  return raster;
}

TEST(RawPnmFile, FiltersToTheSameOutputAsThePixelsReadByLibvips) {
  const FileCase cases[] = {
      {"grey8", "P5\n%d %d\n255\n", 1, 1},
      {"rgb8", "P6\n# by hand\r\n%d\t%d\n255\n", 3, 1},
      {"grey16", "P5 %d %d 65535\n", 1, 2},
      {"rgb16", "P6\n%d %d\n#\n65535\r", 3, 2},
  };
  const int width = 301, height = 77;  // odd widths leave a tail on every row
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    char header[64];
    std::snprintf(header, sizeof header, c.header, width, height);
    const std::string pnm = folder / (std::string("in") + (c.bands == 1 ? ".pgm" : ".ppm"));
    WriteFileBytes(pnm, header + Raster(std::size_t(width) * height * c.bands * c.bytesPerSample, 7));
    // The same pixels as libvips reads them, in a file it has to decode.
    const std::string png = folder / "in.png";
    SavePicture(LoadPicture(pnm), png);

    for (const char* filter : {"SkylightFilter", "ReflectorSoftGold"}) {
      SCOPED_TRACE(filter);
      const ProgramRun direct = RunIpmhost({"apply", filter, pnm, folder / "direct.png"});
      ASSERT_EQ(direct.status, 0) << direct.err;
      const ProgramRun decoded = RunIpmhost({"apply", filter, png, folder / "decoded.png"});
      ASSERT_EQ(decoded.status, 0) << decoded.err;
      const vips::VImage a = LoadPicture(folder / "direct.png");
      const vips::VImage b = LoadPicture(folder / "decoded.png");
      ASSERT_EQ(a.bands(), c.bands);
      for (int band = 0; band < c.bands; ++band) EXPECT_EQ(BandSamples(a, band), BandSamples(b, band));
    }
  }
}

}  // namespace
}  // namespace ipmtest
