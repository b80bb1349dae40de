// Every format and depth through a real filter: the output keeps the depth,
// the channels and the alpha channel, and its format follows its extension.
#include <gtest/gtest.h>

#include <algorithm>

#include "test_pictures.h"
#include "test_support.h"

namespace ipmtest {
namespace {

struct RoundTrip {
  const char* extension;
  Layout layout;
  const char* loader;
};

std::ostream& operator<<(std::ostream& out, const RoundTrip& c) {
  return out << c.extension << " " << c.layout.bits << "-bit " << (c.layout.channels == 1 ? "grey" : "RGB")
             << (c.layout.alpha ? "+alpha" : "");
}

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
    changed = changed || before != after;
    if (c.layout.bits == 16) {
      // The filters work on an 11-bit scale and hand 16-bit samples back as
      // multiples of 32: proof that the 16-bit path ran and nothing was
      // narrowed to 8 bits on the way.
      EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](int s) { return s % 32 == 0; }));
      EXPECT_GT(*std::max_element(after.begin(), after.end()), 255);
    }
  }
  EXPECT_TRUE(changed) << "the filter left the picture as it was";
  if (c.layout.alpha) {
    EXPECT_EQ(BandSamples(out, colourBands), BandSamples(in, colourBands));
  }
  ExpectOnlyFiles(folder, {"in" + std::string(c.extension), "out" + std::string(c.extension)});
}

std::string CaseName(const testing::TestParamInfo<RoundTrip>& param) {
  const RoundTrip& c = param.param;
  return std::string(c.extension + 1) + std::to_string(c.layout.bits) + (c.layout.channels == 1 ? "Grey" : "Rgb") +
         (c.layout.alpha ? "Alpha" : "");
}

INSTANTIATE_TEST_SUITE_P(EveryFormatAndDepth, FormatRoundTrip, testing::ValuesIn(kRoundTrips), CaseName);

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

}  // namespace
}  // namespace ipmtest
