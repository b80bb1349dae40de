// Through the stand-in "Paint" module: control values reach the filter as
// given, --stats and --histogram show what it hands the host, and a Ctrl-C
// during the render cancels it cleanly.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "histogram_picture.h"
#include "test_pictures.h"
#include "test_support.h"

namespace ipmtest {
namespace {

using ::testing::HasSubstr;

TEST(Display, SettingsReachTheFilterAndItsStatisticsAndHistogramAreShown) {
  ScratchFolder folder;
  SavePicture(SamplePicture({3, 8, false}), folder / "in.png");
  const ProgramRun run =
      RunIpmhost({"apply", FakePaintModule(), folder / "in.png", folder / "out.png", "--set", "slider1val=-7", "--set",
                  "popup=2", "--set", "advancedColor1=#102030", "--level", "SSE", "--stats", "--histogram",
                  folder / "hist.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("RedIntegral slider=-7  GreenIntegral popup=2  OrangeIntegral level=SSE  "
                                 "BlueIntegral colour=16,32,48"));
  // Then a line a figure, saying what it measures.
  EXPECT_THAT(run.out, HasSubstr("\n  slider=-7 specular highlights: share of samples at levels 252..255"));
  const vips::VImage out = LoadPicture(folder / "out.png");
  EXPECT_EQ(out.max(), 48.0);
  EXPECT_EQ(BandSamples(out, 0), std::vector<int>(BandSamples(out, 0).size(), 16));

  // One bar at each of the levels 16, 32 and 48, red below 128, in the
  // plot above the axis (histogram_picture.h), the tallest at the top.
  const vips::VImage histogram = LoadPicture(folder / "hist.png");
  const int left = ipmhost::kHistogramLeft, top = ipmhost::kHistogramTop;
  const int bottom = top + ipmhost::kHistogramHeight - 1;
  ASSERT_GT(histogram.width(), left + 512);
  EXPECT_EQ(PixelAt(histogram, left + 2 * 16, bottom), (std::vector<int>{255, 0, 0}));
  EXPECT_EQ(PixelAt(histogram, left + 2 * 17, bottom), (std::vector<int>{255, 255, 255}));
  EXPECT_EQ(PixelAt(histogram, left + 2 * 48 + 1, top), (std::vector<int>{255, 0, 0}));
  EXPECT_EQ(PixelAt(histogram, left + 2 * 48 + 1, top - 1), (std::vector<int>{255, 255, 255}));
  // The zone of the red bars marked under the axis.
  EXPECT_EQ(PixelAt(histogram, left + 2 * 100, bottom + 3), (std::vector<int>{255, 0, 0}));
}

TEST(Display, ColourComponentsAndDefaults) {
  ScratchFolder folder;
  SavePicture(SamplePicture({3, 8, false}), folder / "in.png");
  const ProgramRun given = RunIpmhost({"apply", FakePaintModule(), folder / "in.png", folder / "a.png", "--stats",
                                       "--set", "advancedColor1=1.0,0.92,0.63"});
  EXPECT_THAT(given.out, HasSubstr("colour=255,234,160"));
  const ProgramRun defaults = RunIpmhost({"apply", FakePaintModule(), folder / "in.png", folder / "b.png", "--stats"});
  EXPECT_THAT(defaults.out, HasSubstr("slider=0  GreenIntegral popup=0  OrangeIntegral level=none"));
  EXPECT_THAT(defaults.out, HasSubstr("colour=255,127,63"));
}

TEST(Display, EyedropperTakesTheColourOfOnePixel) {
  ScratchFolder folder;
  for (const Layout& layout : {Layout{3, 8, false}, Layout{1, 8, false}}) {
    SavePicture(SamplePicture(layout), folder / "in.png");
    const vips::VImage input = LoadPicture(folder / "in.png");
    const ProgramRun run = RunIpmhost({"apply", FakePaintModule(), folder / "in.png", folder / "out.png", "--pick", "5,7"});
    ASSERT_EQ(run.status, 0) << run.err;
    const vips::VImage out = LoadPicture(folder / "out.png");
    for (int band = 0; band < out.bands(); ++band) {
      const int level = PixelAt(input, 5, 7)[static_cast<std::size_t>(band)];
      EXPECT_EQ(BandSamples(out, band), std::vector<int>(BandSamples(out, band).size(), level)) << band;
    }
  }
}

TEST(Display, EyedropperAveragesADiscClippedAtTheEdges) {
  // Black with one white row: the disc of radius 1 at the left end of the
  // row holds two white pixels and two black ones (a square would hold four
  // black ones, a disc beyond the edge three).
  std::vector<uint8_t> samples(8 * 8, 0);
  for (int x = 0; x < 8; ++x) samples[4 * 8 + x] = 255;
  ScratchFolder folder;
  SavePicture(vips::VImage::new_from_memory(samples.data(), samples.size(), 8, 8, 1, VIPS_FORMAT_UCHAR), folder / "in.png");
  const ProgramRun run =
      RunIpmhost({"apply", FakePaintModule(), folder / "in.png", folder / "out.png", "--pick", "0,4,1"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, folder / "in.png" + ": --pick 0,4 (radius 1, 4 pixels): 127,127,127 of 255 (#7F7F7F), 0.5,0.5,0.5 of 1\n");
  EXPECT_EQ(BandSamples(LoadPicture(folder / "out.png"), 0), std::vector<int>(64, 127));
}

TEST(Cancel, CtrlCDuringTheRenderLeavesNothingBehind) {
  for (const char* threads : {"1", "4"}) {
    SCOPED_TRACE(threads);
    ScratchFolder folder;
    SavePicture(SamplePicture({3, 8, false}), folder / "in.png");
    SavePicture(SamplePicture({3, 16, false}), folder / "second.png");
    WriteFileBytes(folder / "out.png", "precious");
    const ProgramRun single =
        RunIpmhost({"apply", FakeInterruptModule(), folder / "in.png", folder / "out.png", "--threads", threads,
                    "--tile", "32x32"});
    EXPECT_EQ(single.status, 130);
    EXPECT_EQ(single.err, "ipmhost: cancelled\n");  // and no complaint about locks left open
    EXPECT_EQ(ReadFileBytes(folder / "out.png"), "precious");

    const ProgramRun batch = RunIpmhost({"apply", FakeInterruptModule(), folder / "in.png", folder / "second.png",
                                         "--out-dir", folder / "out", "--threads", threads});
    EXPECT_EQ(batch.status, 130);
    EXPECT_EQ(ScratchFolder::Names(folder / "out"), std::vector<std::string>{});
    ExpectOnlyFiles(folder, {"in.png", "out", "out.png", "second.png"});
  }
}

TEST(Cancel, TerminationRemovesTheTemporaryFile) {
  ScratchFolder folder;
  SavePicture(SamplePicture({3, 8, false}), folder / "in.png");
  WriteFileBytes(folder / "out.png", "precious");
  const ProgramRun run = RunIpmhost({"apply", FakeTerminateModule(), folder / "in.png", folder / "out.png"});
  EXPECT_EQ(run.status, 128 + 15);  // SIGTERM
  EXPECT_EQ(ReadFileBytes(folder / "out.png"), "precious");
  ExpectOnlyFiles(folder, {"in.png", "out.png"});
}

}  // namespace
}  // namespace ipmtest
