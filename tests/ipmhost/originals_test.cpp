// An original is never lost: no form of apply writes over its input unless
// --in-place asks for exactly that; --no-clobber keeps every existing
// output; a missing output folder is made.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "test_pictures.h"
#include "test_support.h"

namespace ipmtest {
namespace {

using ::testing::HasSubstr;

struct Replacing {
  const char* name;
  // Makes the links it needs beside in.png and returns what follows FILTER.
  std::function<std::vector<std::string>(const ScratchFolder&)> files;
  const char* message;
};

// The first four rows pass an input and an output that are one file under the same or different
// names; the last two let a batch form work out an output path that lands on the input.
const Replacing kReplacing[] = {
    {"SamePath", [](const ScratchFolder& f) { return std::vector<std::string>{f / "in.png", f / "in.png"}; },
     "the output would replace the input"},
    {"NameResolvingToIt",
     [](const ScratchFolder& f) {
       // The folder has to exist, since the system walks through sub before it takes the step back
       // up; without it the path would not resolve to in.png at all.
       std::filesystem::create_directory(f / "sub");
       return std::vector<std::string>{f / "in.png", f / "sub/../in.png"};
     },
     "the output would replace the input"},
    {"HardLink",
     [](const ScratchFolder& f) {
       ::link((f / "in.png").c_str(), (f / "hard.png").c_str());
       // A hard link has a path of its own that no resolving turns into in.png, so only the
       // identity of the file itself gives it away.
       return std::vector<std::string>{f / "in.png", f / "hard.png"};
     },
     "the output would replace the input"},
    {"SymbolicLink",
     [](const ScratchFolder& f) {
       ::symlink((f / "in.png").c_str(), (f / "link.png").c_str());
       // Here the link is the input and its target the output, so the input's name has to be
       // followed too.
       return std::vector<std::string>{f / "link.png", f / "in.png"};
     },
     "the output would replace the input"},
    {"BatchIntoTheInputsFolder",
     [](const ScratchFolder& f) { return std::vector<std::string>{f.Path(), "--out-dir", f / "."}; },
     "would replace the input; choose another --out-dir"},
    {"BatchBesideItselfInItsOwnFormat",
     [](const ScratchFolder& f) { return std::vector<std::string>{f / "in.png", "--format", "png"}; },
     "would replace the input"},
};

TEST(Originals, NoFormOfApplyReplacesItsInput) {
  for (const Replacing& c : kReplacing) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    SavePicture(SamplePicture({3, 8, false}), folder / "in.png");
    const std::string before = ReadFileBytes(folder / "in.png");
    std::vector<std::string> arguments = {"apply", "SkylightFilter"};
    const std::vector<std::string> files = c.files(folder);
    arguments.insert(arguments.end(), files.begin(), files.end());
    // Listed after files() has made its links and folders, so that those count as already there.
    // The equal list after the run then shows that the refusal left no partial or temporary file
    // behind.
    const std::vector<std::string> names = folder.Names();
    const ProgramRun run = RunIpmhost(arguments);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_THAT(run.err, HasSubstr(c.message));
    // Compared inside EXPECT_TRUE so that a failure does not print the bytes of two pictures.
    EXPECT_TRUE(ReadFileBytes(folder / "in.png") == before);
    EXPECT_EQ(folder.Names(), names);
  }
}

TEST(Originals, InPlaceReplacesTheFileALinkNames) {
  ScratchFolder folder;
  SavePicture(SamplePicture({3, 8, false}), folder / "in.png");
  ::symlink("in.png", (folder / "link.png").c_str());
  // The expected result is rendered first, while in.png still holds the original pixels; the
  // in-place run then changes them.
  ASSERT_EQ(RunIpmhost({"apply", "SkylightFilter", folder / "in.png", folder / "expected.png"}).status, 0);
  const ProgramRun run = RunIpmhost({"apply", "SkylightFilter", folder / "link.png", "--in-place"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Renaming a finished file onto the link's own path would leave a regular file there and in.png
  // untouched; this and the next check rule that out.
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.png"));
  EXPECT_TRUE(ReadFileBytes(folder / "in.png") == ReadFileBytes(folder / "expected.png"));
  ExpectOnlyFiles(folder, {"expected.png", "in.png", "link.png"});
}

TEST(Originals, NoClobberKeepsEveryExistingOutput) {
  ScratchFolder folder;
  SavePicture(SamplePicture({3, 8, false}), folder / "a.png");
  SavePicture(SamplePicture({3, 8, false}), folder / "b.png");
  std::filesystem::create_directory(folder / "out");
  // These bytes are no picture, so any write by the filter would show, and keeping the file cannot
  // depend on being able to decode it.
  WriteFileBytes(folder / "out/a.png", "precious");
  const ProgramRun single = RunIpmhost({"apply", "SkylightFilter", folder / "a.png", folder / "out/a.png", "-n"});
  EXPECT_EQ(single.status, 0) << single.err;
  EXPECT_THAT(single.err, HasSubstr("out/a.png: exists, kept (--no-clobber)"));
  const ProgramRun batch =
      RunIpmhost({"apply", "SkylightFilter", folder / "a.png", folder / "b.png", "--out-dir", folder / "out", "--no-clobber"});
  EXPECT_EQ(batch.status, 0) << batch.err;
  EXPECT_THAT(batch.err, HasSubstr("skipped " + folder / "out/a.png: exists, kept (--no-clobber)"));
  // Standard output names only what was written: a.png is skipped and reported on standard error,
  // b.png is rendered, and the batch still ends with status 0.
  EXPECT_EQ(batch.out, folder / "b.png -> " + folder / "out/b.png\n");
  EXPECT_EQ(ReadFileBytes(folder / "out/a.png"), "precious");
  // Without it the existing file is replaced; a missing folder is made.
  EXPECT_EQ(RunIpmhost({"apply", "SkylightFilter", folder / "a.png", folder / "out/a.png"}).status, 0);
  EXPECT_NE(ReadFileBytes(folder / "out/a.png"), "precious");
  // Two levels are missing here, new and deeper inside it, so making just the last folder would
  // not be enough.
  EXPECT_EQ(RunIpmhost({"apply", "SkylightFilter", folder / "a.png", folder / "new/deeper/a.png"}).status, 0);
  EXPECT_TRUE(FileExists(folder / "new/deeper/a.png"));
}

}  // namespace
}  // namespace ipmtest
