// Every format and depth through a real filter: the output keeps the depth,
// the channels and the alpha channel, and its format follows its extension.
#include <gtest/gtest.h>

#include <algorithm>

#include "test_pictures.h"
#include "test_support.h"

namespace ipmtest {
namespace {

// One case of the round trip. layout.channels counts only the colour bands, so an alpha channel is
// one band more; loader is the name LoaderOf must report for the written file.
struct RoundTrip {
  const char* extension;
  Layout layout;
  const char* loader;
};

// GoogleTest finds this operator by argument-dependent lookup and prints a failing case with it,
// for example ".png 16-bit grey+alpha", instead of a dump of the struct's bytes.
std::ostream& operator<<(std::ostream& out, const RoundTrip& c) {
  return out << c.extension << " " << c.layout.bits << "-bit " << (c.layout.channels == 1 ? "grey" : "RGB")
             << (c.layout.alpha ? "+alpha" : "");
}

// Each layout reads channels, bits, alpha. The .jpg rows stay at 8 bits without alpha because
// baseline JPEG holds nothing else, and .pgm and .ppm share one loader.
const RoundTrip kRoundTrips[] = {
    {".png", {1, 8, false}, "pngload"},  {".png", {3, 8, false}, "pngload"},  {".png", {1, 16, false}, "pngload"},
    {".png", {3, 16, false}, "pngload"}, {".png", {3, 8, true}, "pngload"},   {".png", {1, 16, true}, "pngload"},
    {".tif", {1, 8, false}, "tiffload"}, {".tif", {3, 16, false}, "tiffload"}, {".tif", {1, 16, false}, "tiffload"},
    {".tif", {3, 8, true}, "tiffload"},  {".pgm", {1, 8, false}, "ppmload"},  {".pgm", {1, 16, false}, "ppmload"},
    {".ppm", {3, 8, false}, "ppmload"},  {".ppm", {3, 16, false}, "ppmload"}, {".jpg", {1, 8, false}, "jpegload"},
    {".jpg", {3, 8, false}, "jpegload"},
};

class FormatRoundTrip : public testing::TestWithParam<RoundTrip> {};

TEST_P(FormatRoundTrip, KeepsDepthChannelsAndAlpha) {
  const RoundTrip& c = GetParam();
  ScratchFolder folder;
  const std::string input = folder / (std::string("in") + c.extension);
  const std::string output = folder / (std::string("out") + c.extension);
  SavePicture(SamplePicture(c.layout), input);

  const ProgramRun run = RunIpmhost({"apply", "SkylightFilter", input, output, "--set", "slider1val=80"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The input is read back from disk rather than reusing the generated picture, so whatever its
  // own encoding lost, as with JPEG, is already in the reference.
  const vips::VImage in = LoadPicture(input);
  const vips::VImage out = LoadPicture(output);
  EXPECT_EQ(LoaderOf(out), c.loader);
  EXPECT_EQ(out.width(), in.width());
  EXPECT_EQ(out.height(), in.height());
  EXPECT_EQ(out.bands(), in.bands());
  EXPECT_EQ(out.format(), c.layout.bits == 8 ? VIPS_FORMAT_UCHAR : VIPS_FORMAT_USHORT);

  const int colourBands = c.layout.channels;
  bool changed = false;
  for (int band = 0; band < colourBands; ++band) {
    const std::vector<int> before = BandSamples(in, band);
    const std::vector<int> after = BandSamples(out, band);
    // One differing colour band is enough; a filter may leave the others alone.
    changed = changed || before != after;
    if (c.layout.bits == 16) {
      // The filters work on an 11-bit scale and hand 16-bit samples back as
      // multiples of 32: proof that the 16-bit path ran and nothing was
      // narrowed to 8 bits on the way.
      EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](int s) { return s % 32 == 0; }));
      // Small multiples of 32 would pass the check above too, so at least one sample must also lie
      // beyond the 8-bit range.
      EXPECT_GT(*std::max_element(after.begin(), after.end()), 255);
    }
  }
  EXPECT_TRUE(changed) << "the filter left the picture as it was";
  if (c.layout.alpha) {
    // Bands count from 0 with alpha last, so its index equals the number of colour bands: 1 for
    // grey, 3 for RGB.
    EXPECT_EQ(BandSamples(out, colourBands), BandSamples(in, colourBands));
  }
  // Also fails if the program leaves a temporary file beside its output.
  ExpectOnlyFiles(folder, {"in" + std::string(c.extension), "out" + std::string(c.extension)});
}

// Test names may hold only letters, digits and underscores, and must be unique in the suite.
// Adding 1 to the extension skips its dot, so the grey 16-bit PNG with alpha becomes
// "png16GreyAlpha".
std::string CaseName(const testing::TestParamInfo<RoundTrip>& param) {
  const RoundTrip& c = param.param;
  return std::string(c.extension + 1) + std::to_string(c.layout.bits) + (c.layout.channels == 1 ? "Grey" : "Rgb") +
         (c.layout.alpha ? "Alpha" : "");
}

INSTANTIATE_TEST_SUITE_P(EveryFormatAndDepth, FormatRoundTrip, testing::ValuesIn(kRoundTrips), CaseName);

// The input is a PNG throughout, so another loader can only come from the output name. "out.TIF"
// covers upper case.
TEST(OutputFormat, FollowsTheOutputExtension) {
  ScratchFolder folder;
  const std::string input = folder / "in.png";
  SavePicture(SamplePicture({3, 8, false}), input);
  const std::pair<const char*, const char*> cases[] = {
      {"out.TIF", "tiffload"}, {"out.tiff", "tiffload"}, {"out.jpeg", "jpegload"},
      {"out.ppm", "ppmload"},  {"out.pnm", "ppmload"},   {"out.png", "pngload"},
  };
  for (const auto& [name, loader] : cases) {
    const ProgramRun run = RunIpmhost({"apply", "SkylightFilter", input, folder / name});
    ASSERT_EQ(run.status, 0) << name << ": " << run.err;
    EXPECT_EQ(LoaderOf(LoadPicture(folder / name)), loader) << name;
  }
}

// --flatten and --depth 8 convert the filtered picture, rounded, and say so;
// the encoders' effort changes the file, never the pixels.
TEST(OutputFormat, ConvertsOnRequestOnly) {
  ScratchFolder folder;
  SavePicture(SamplePicture({3, 16, true}), folder / "in.png");
  // kept.png, written without conversion options, is the 16-bit reference with alpha from which
  // the expected samples below are computed.
  ASSERT_EQ(RunIpmhost({"apply", "SkylightFilter", folder / "in.png", folder / "kept.png"}).status, 0);
  const ProgramRun run = RunIpmhost({"apply", "SkylightFilter", folder / "in.png", folder / "out.png", "--depth", "8",
                                     "--flatten=#000080", "--png-compression", "0"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "ipmhost: " + folder / "out.png" + ": alpha flattened over #000080; 16-bit samples reduced to 8\n");
  const vips::VImage kept = LoadPicture(folder / "kept.png");
  const vips::VImage out = LoadPicture(folder / "out.png");
  ASSERT_EQ(out.bands(), 3);
  ASSERT_EQ(out.format(), VIPS_FORMAT_UCHAR);
  const std::vector<int> alpha = BandSamples(kept, 3);
  // Multiplying by 257 widens 8 bits to 16, since 255 * 257 = 65535; the blue 0x80 becomes 32896.
  const int background[3] = {0, 0, 0x80 * 257};
  for (int band = 0; band < 3; ++band) {
    const std::vector<int> filtered = BandSamples(kept, band);
    std::vector<int> expected(filtered.size());
    for (std::size_t i = 0; i < filtered.size(); ++i) {
      // Blending happens at 16 bits, before the depth is reduced; the other order would round
      // differently. Adding 32767 rounds to nearest. The products can reach 65535 * 65535, too
      // large for a 32-bit int.
      const long over = (long(filtered[i]) * alpha[i] + long(background[band]) * (65535 - alpha[i]) + 32767) / 65535;
      // Divides by 257, rounded to nearest: 128 gives 513 / 514 = 0, 129 gives 515 / 514 = 1, and
      // 65535 gives 255.
      expected[i] = int((2 * over + 257) / 514);
    }
    EXPECT_EQ(BandSamples(out, band), expected) << "band " << band;
  }
  // Smallest and fastest PNG: the same pixels.
  ASSERT_EQ(RunIpmhost({"apply", "SkylightFilter", folder / "in.png", folder / "small.png", "--png-compression", "9"}).status, 0);
  // The + 1 lets both files be equally large.
  EXPECT_LT(ReadFileBytes(folder / "small.png").size(), ReadFileBytes(folder / "kept.png").size() + 1);
  EXPECT_EQ(BandSamples(LoadPicture(folder / "small.png"), 0), BandSamples(kept, 0));
  for (const char* compression : {"lzw", "deflate"}) {
    const std::string tiff = folder / (std::string(compression) + ".tif");
    ASSERT_EQ(RunIpmhost({"apply", "SkylightFilter", folder / "in.png", tiff, "--tiff-compression", compression}).status, 0);
    EXPECT_EQ(BandSamples(LoadPicture(tiff), 2), BandSamples(kept, 2)) << compression;
  }
}

}  // namespace
}  // namespace ipmtest
