// Hostile input files: each gets a correct result (converted where that is
// sensible, with a note on standard error) or one line of error, a nonzero
// exit and no output file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "program_run.h"
#include "scratch_folder.h"
#include "test_pictures.h"

namespace ipmtest {
namespace {

using ::testing::HasSubstr;

std::string BigEndian32(uint32_t v) {
  return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

std::string LittleEndian(uint32_t v, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += char(v >> (8 * i));
  return out;
}

uint32_t Crc32(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::string PngChunk(const std::string& type, const std::string& data) {
  return BigEndian32(uint32_t(data.size())) + type + data + BigEndian32(Crc32(type + data));
}

// A PNG header claiming width x height 8-bit RGB, with a few bytes of
// (uncompressed, deflate-stored) image data and no more.
std::string LyingPng(uint32_t width, uint32_t height) {
  const std::string header = BigEndian32(width) + BigEndian32(height) + std::string("\x08\x02\0\0\0", 5);
  const std::string stored("\x78\x01\x01\x04\x00\xfb\xff\0\0\0\0\0\x04\0\x01", 15);
  return "\x89PNG\r\n\x1a\n" + PngChunk("IHDR", header) + PngChunk("IDAT", stored) + PngChunk("IEND", "");
}

// A little-endian TIFF of one 8-bit grey strip claiming width x height,
// with 16 bytes of pixels.
std::string LyingTiff(uint32_t width, uint32_t height) {
  struct Entry {
    uint16_t tag;
    uint16_t type;  // 3 short, 4 long
    uint32_t value;
  };
  const Entry entries[] = {{256, 4, width}, {257, 4, height}, {258, 3, 8},   {259, 3, 1},  {262, 3, 1},
                           {273, 4, 0},     {277, 3, 1},      {278, 4, height}, {279, 4, 16}};
  const uint32_t count = sizeof entries / sizeof entries[0];
  const uint32_t data = 8 + 2 + 12 * count + 4;
  std::string ifd = LittleEndian(count, 2);
  for (Entry e : entries) {
    if (e.tag == 273) e.value = data;
    ifd += LittleEndian(e.tag, 2) + LittleEndian(e.type, 2) + LittleEndian(1, 4) + LittleEndian(e.value, 4);
  }
  return std::string("II*\0", 4) + LittleEndian(8, 4) + ifd + LittleEndian(0, 4) + std::string(16, '\0');
}

std::string Photo(const ScratchFolder& folder, const std::string& name) {
  SavePicture(SamplePicture({3, 8, false}), folder / name);
  return folder / name;
}

std::string Cut(const ScratchFolder& folder, const std::string& name, size_t keep) {
  const std::string path = Photo(folder, name);
  WriteFileBytes(path, ReadFileBytes(path).substr(0, keep));
  return path;
}

std::string Written(const ScratchFolder& folder, const std::string& name, const std::string& bytes) {
  WriteFileBytes(folder / name, bytes);
  return folder / name;
}

enum class Expect { kRefused, kConverted };

struct HostileCase {
  const char* name;
  // Makes the input in the folder and returns the command line's tail after
  // "apply SkylightFilter".
  std::function<std::vector<std::string>(const ScratchFolder&)> setup;
  const char* output;
  Expect expect;
  const char* message;  // in the error line, or in the note of a conversion
};

std::ostream& operator<<(std::ostream& out, const HostileCase& c) { return out << c.name; }

const HostileCase kCases[] = {
    {"ZeroBytes", [](const ScratchFolder& f) { return std::vector<std::string>{Written(f, "empty.png", ""), f / "out.png"}; },
     "out.png", Expect::kRefused, "empty.png: not a JPEG, PNG, TIFF or PNM picture"},
    // A strip of 16 bytes where the header needs 4096.
    {"TruncatedTiff",
     [](const ScratchFolder& f) { return std::vector<std::string>{Written(f, "cut.tif", LyingTiff(64, 64)), f / "out.tif"}; },
     "out.tif", Expect::kRefused, "cut.tif: corrupt or truncated picture"},
    {"TruncatedPpm", [](const ScratchFolder& f) { return std::vector<std::string>{Cut(f, "cut.ppm", 100), f / "out.ppm"}; },
     "out.ppm", Expect::kRefused, "cut.ppm: corrupt or truncated picture"},
    {"EnormousPng",
     [](const ScratchFolder& f) { return std::vector<std::string>{Written(f, "huge.png", LyingPng(1000000, 1000000)), f / "out.png"}; },
     "out.png", Expect::kRefused, "huge.png: 1000000 x 1000000 pixels is too large"},
    {"EnormousTiff",
     [](const ScratchFolder& f) { return std::vector<std::string>{Written(f, "huge.tif", LyingTiff(3000000, 3000000)), f / "out.tif"}; },
     "out.tif", Expect::kRefused, "huge.tif: 3000000 x 3000000 pixels is too large"},
    // Wider than the picture library holds: it must not shrink the picture.
    {"PnmWiderThanTheLibraryHolds",
     [](const ScratchFolder& f) {
       return std::vector<std::string>{Written(f, "wide.pgm", "P5\n20000000 3\n255\n" + std::string(64, '\0')), f / "out.pgm"};
     },
     "out.pgm", Expect::kRefused, "wide.pgm: corrupt picture"},
    {"CmykTiff",
     [](const ScratchFolder& f) {
       SavePicture(SamplePicture({3, 8, false}).colourspace(VIPS_INTERPRETATION_CMYK), f / "cmyk.tif");
       return std::vector<std::string>{f / "cmyk.tif", f / "out.tif"};
     },
     "out.tif", Expect::kRefused, "cmyk.tif: unsupported pixel layout: cmyk colour space"},
    {"MultiPageTiff",
     [](const ScratchFolder& f) {
       const vips::VImage page = SamplePicture({3, 8, false});
       page.join(page, VIPS_DIRECTION_VERTICAL)
           .tiffsave((f / "pages.tif").c_str(), vips::VImage::option()->set("page_height", page.height()));
       return std::vector<std::string>{f / "pages.tif", f / "out.tif"};
     },
     "out.tif", Expect::kRefused, "pages.tif: 2 pages"},
    // Without "--" a name starting with '-' is an option the program does not know.
    {"DashNameWithoutSeparator",
     [](const ScratchFolder& f) {
       Photo(f, "-in.png");
       return std::vector<std::string>{"-in.png", f / "out.png"};
     },
     "out.png", Expect::kRefused, "-in.png"},
    // The message stays one line, whatever the name holds.
    {"NewlineInTheName",
     [](const ScratchFolder& f) { return std::vector<std::string>{Written(f, "two\nlines.png", ""), f / "out.png"}; },
     "out.png", Expect::kRefused, "two\\nlines.png: not a JPEG, PNG, TIFF or PNM picture"},
    {"PalettePng",
     [](const ScratchFolder& f) {
       SamplePicture({3, 8, false}).pngsave((f / "palette.png").c_str(), vips::VImage::option()->set("palette", true));
       return std::vector<std::string>{f / "palette.png", f / "out.png"};
     },
     "out.png", Expect::kConverted, "palette.png: a palette picture, filtered and written as 8-bit RGB"},
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

class HostileFile : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileFile, GetsACorrectResultOrOneLineOfErrorAndNoOutput) {
  const HostileCase& c = GetParam();
  ScratchFolder folder;
  std::vector<std::string> arguments = {"apply", "-q", "SkylightFilter"};
  for (const std::string& argument : c.setup(folder)) arguments.push_back(argument);
  const std::vector<std::string> inputs = folder.Names();

  const ProgramRun run = RunIpmhost(arguments);
  const std::vector<std::string> lines = Lines(run.err);
  ASSERT_EQ(lines.size(), 1u) << run.err;
  EXPECT_EQ(lines[0].rfind("ipmhost: ", 0), 0u) << run.err;
  EXPECT_THAT(lines[0], HasSubstr(c.message));
  if (c.expect == Expect::kRefused) {
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(folder.Names(), inputs) << "nothing written beside the inputs";
  } else {
    EXPECT_EQ(run.status, 0) << run.err;
    const vips::VImage output = LoadPicture(folder / c.output);
    EXPECT_EQ(output.bands(), 3);
    EXPECT_EQ(output.format(), VIPS_FORMAT_UCHAR);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryHostileFile, HostileFile, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<HostileCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace ipmtest
