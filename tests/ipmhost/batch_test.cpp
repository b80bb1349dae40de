// Many files with one setting: names kept, a bad file reported while the
// rest are done, folders as input, awkward file names.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "test_pictures.h"
#include "test_support.h"

namespace ipmtest {
namespace {

using ::testing::HasSubstr;

TEST(Batch, ReportsTheBadFileAndFiltersTheRest) {
  ScratchFolder folder;
  SavePicture(SamplePicture({3, 8, false}), folder / "a.png");
  SavePicture(SamplePicture({1, 16, false}), folder / "b.tif");
  WriteFileBytes(folder / "bad.png", "no picture");
  // The bad file stands between two good ones, so the run has to carry on past it to write b.tif.
  const ProgramRun run = RunIpmhost({"apply", "SkylightFilter", folder / "a.png", folder / "bad.png",
                                     folder / "b.tif", "--out-dir", folder / "out", "--set", "slider1val=70"});
  // One failure makes the whole run return 1, although two files were written.
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, HasSubstr("bad.png: not a JPEG, PNG, TIFF or PNM picture"));
  EXPECT_THAT(run.err, HasSubstr("failed " + folder / "bad.png: not a JPEG, PNG, TIFF or PNM picture\n"));
  EXPECT_THAT(run.err, HasSubstr("1 of 3 files failed (2 written, 0 skipped)"));
  ScratchFolder single;
  ASSERT_EQ(RunIpmhost({"apply", "SkylightFilter", folder / "a.png", single / "a.png", "--set", "slider1val=70"}).status, 0);
  // The batch result must match a single run byte for byte. Comparing inside EXPECT_TRUE keeps a
  // failure from printing both files.
  EXPECT_TRUE(ReadFileBytes(folder / "out/a.png") == ReadFileBytes(single / "a.png"));
  // The 16-bit input must stay 16-bit in its output.
  EXPECT_EQ(LoadPicture(folder / "out/b.tif").format(), VIPS_FORMAT_USHORT);
  EXPECT_FALSE(FileExists(folder / "out/bad.png"));
}

TEST(Batch, AFolderGivesItsPictures) {
  ScratchFolder folder;
  std::filesystem::create_directory(folder / "in");
  SavePicture(SamplePicture({3, 8, false}), folder / "in/one.jpg");
  // The upper-case extension must be recognised as a picture and kept in the output name.
  SavePicture(SamplePicture({3, 8, false}), folder / "in/two.PNG");
  WriteFileBytes(folder / "in/notes.txt", "not a picture");
  WriteFileBytes(folder / "in/.hidden.png", "not a picture either");
  const ProgramRun run = RunIpmhost({"apply", "Skylight Filter", folder / "in", "--out-dir", folder / "out"});
  EXPECT_EQ(run.status, 0) << run.err;
  // No progress display when standard error is no terminal: the summary alone.
  EXPECT_EQ(run.err, "ipmhost:   skipped " + folder / "in/notes.txt" + ": not a picture\nipmhost: 2 written, 1 skipped\n");
  EXPECT_EQ(ScratchFolder::Names(folder / "out"), (std::vector<std::string>{"one.jpg", "two.PNG"}));
}

TEST(Batch, RecursiveWithSuffixAndFormatMirrorsTheFolders) {
  ScratchFolder folder;
  // create_directory makes one level at a time, so each parent has to come before its child.
  for (const char* sub : {"in", "in/2025", "in/2025/june"}) std::filesystem::create_directory(folder / sub);
  SavePicture(SamplePicture({3, 8, false}), folder / "in/top.png");
  SavePicture(SamplePicture({3, 8, false}), folder / "in/2025/june/cat.tif");
  WriteFileBytes(folder / "in/2025/readme.txt", "not a picture");
  WriteFileBytes(folder / "in/2025/clip.gif", "GIF89a");
  // The format is given in capitals, yet the outputs below end in ".jpg".
  const std::vector<std::string> common = {"apply", "SkylightFilter", folder / "in", "--suffix", "-warm", "--format", "JPG"};
  std::vector<std::string> recursive = common;
  recursive.insert(recursive.end(), {"--out-dir", folder / "out", "--recursive"});
  const ProgramRun run = RunIpmhost(recursive);
  EXPECT_EQ(run.status, 0) << run.err;
  // Standard output is compared whole, so the order counts as well: the file in 2025/june comes
  // before top.png.
  EXPECT_EQ(run.out, folder / "in/2025/june/cat.tif -> " + folder / "out/2025/june/cat-warm.jpg\n" +
                         folder / "in/top.png -> " + folder / "out/top-warm.jpg\n");
  EXPECT_THAT(run.err, HasSubstr("skipped " + folder / "in/2025/clip.gif: unsupported format\n"));
  EXPECT_THAT(run.err, HasSubstr("skipped " + folder / "in/2025/readme.txt: not a picture\n"));
  EXPECT_THAT(run.err, HasSubstr("2 written, 2 skipped"));
  // Checks which loader reads the file, so a TIFF merely renamed to .jpg would fail.
  EXPECT_EQ(LoaderOf(LoadPicture(folder / "out/2025/june/cat-warm.jpg")), "jpegload");
  // Without --recursive a sub-folder is skipped, said so; without --out-dir
  // the outputs go beside their inputs; --quiet keeps standard output empty.
  std::vector<std::string> beside = common;
  beside.push_back("--quiet");
  const ProgramRun flat = RunIpmhost(beside);
  EXPECT_EQ(flat.status, 0) << flat.err;
  EXPECT_EQ(flat.out, "");
  EXPECT_THAT(flat.err, HasSubstr("skipped " + folder / "in/2025: a folder (--recursive enters sub-folders)"));
  EXPECT_TRUE(FileExists(folder / "in/top-warm.jpg"));
}

TEST(Batch, AwkwardFileNamesAreJustNames) {
  ScratchFolder folder;
  const std::string odd = "-odd name 'with' \"quotes\" [1].png";
  SavePicture(SamplePicture({3, 8, false}), folder / "plain.png");
  // Saved under a plain name and then renamed, so that the odd name is tried on the program and
  // not on the helper that writes the picture.
  std::filesystem::rename(folder / "plain.png", folder / odd);
  // A name starting with '-' follows "--"; the output folder is relative.
  const std::string cwd = std::filesystem::current_path().string();
  // The bare names resolve only from inside this folder. The working directory belongs to the
  // whole process, so it is put back before the checks, or later tests would run from here.
  std::filesystem::current_path(folder.Path());
  const ProgramRun run = RunIpmhost({"apply", "SkylightFilter", "--out-dir", "out", "--", odd});
  // After "--" both names are taken as input and output, even though the second starts like an
  // option; its "$(x)" must arrive unexpanded.
  const ProgramRun pair = RunIpmhost({"apply", "SkylightFilter", "--", odd, "-out $(x).png"});
  std::filesystem::current_path(cwd);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(pair.status, 0) << pair.err;
  EXPECT_EQ(ScratchFolder::Names(folder / "out"), std::vector<std::string>{odd});
  EXPECT_TRUE(FileExists(folder / "-out $(x).png"));
}

TEST(Batch, RunStatsAreReported) {
  ScratchFolder folder;
  SavePicture(SamplePicture({3, 8, false}), folder / "a.png");
  const ProgramRun run = RunIpmhost({"apply", "SkylightFilter", folder / "a.png", folder / "b.png", "--runstats"});
  EXPECT_EQ(run.status, 0) << run.err;
  // The figures differ from run to run, so only the shape of the line is checked.
  EXPECT_THAT(run.err, testing::ContainsRegex("time [0-9.]+ s .* at [0-9.]+ Mpx/s, peak memory [0-9.]+ MiB"));
}

}  // namespace
}  // namespace ipmtest
