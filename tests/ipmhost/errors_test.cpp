// Every refused or failed run: its one-line message, its exit status, and no
// output at all, with an existing file of the output's name left untouched.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "test_pictures.h"
#include "test_support.h"

namespace ipmtest {
namespace {

using ::testing::HasSubstr;

constexpr int kFailure = 1;
constexpr int kUsage = 2;

struct ErrorCase {
  const char* name;
  // Makes the inputs in the folder and returns the command line.
  std::function<std::vector<std::string>(const ScratchFolder&)> setup;
  const char* output;  // exists before the run, with bytes that must survive
  int status;
  const char* message;
};

std::ostream& operator<<(std::ostream& out, const ErrorCase& c) { return out << c.name; }

std::string Photo(const ScratchFolder& folder, const Layout& layout = {3, 8, false}, const char* name = "in.png") {
  SavePicture(SamplePicture(layout), folder / name);
  return folder / name;
}

std::string Truncated(const ScratchFolder& folder, const char* name) {
  Photo(folder, {3, 8, false}, name);
  const std::string bytes = ReadFileBytes(folder / name);
  WriteFileBytes(folder / name, bytes.substr(0, bytes.size() / 2));
  return folder / name;
}

std::vector<std::string> Apply(const std::string& filter, const std::string& input, const std::string& output,
                               std::vector<std::string> more = {}) {
  std::vector<std::string> arguments = {"apply", filter, input, output};
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

const ErrorCase kCases[] = {
    {"MissingInput", [](const ScratchFolder& f) { return Apply("SkylightFilter", f / "none.png", f / "out.png"); },
     "out.png", kFailure, "none.png: cannot open: No such file or directory"},
    {"UnreadableInput",
     [](const ScratchFolder& f) {
       ::chmod(Photo(f).c_str(), 0);
       return Apply("SkylightFilter", f / "in.png", f / "out.png");
     },
     "out.png", kFailure, "in.png: cannot open: Permission denied"},
    {"FolderAsInput", [](const ScratchFolder& f) { return Apply("SkylightFilter", f.Path(), f / "out.png"); },
     "out.png", kUsage, "is a folder"},
    {"NotAPicture",
     [](const ScratchFolder& f) {
       WriteFileBytes(f / "text.png", "not a picture at all\n");
       return Apply("SkylightFilter", f / "text.png", f / "out.png");
     },
     "out.png", kFailure, "text.png: not a JPEG, PNG, TIFF or PNM picture"},
    {"OtherFormat",
     [](const ScratchFolder& f) { return Apply("SkylightFilter", Photo(f, {3, 8, false}, "in.webp"), f / "out.png"); },
     "out.png", kFailure, "in.webp: not a JPEG, PNG, TIFF or PNM picture"},
    {"TruncatedPng",
     [](const ScratchFolder& f) { return Apply("SkylightFilter", Truncated(f, "cut.png"), f / "out.png"); },
     "out.png", kFailure, "cut.png: corrupt or truncated picture"},
    {"TruncatedJpeg",
     [](const ScratchFolder& f) { return Apply("SkylightFilter", Truncated(f, "cut.jpg"), f / "out.png"); },
     "out.png", kFailure, "cut.jpg: corrupt or truncated picture"},
    {"FloatSamples",
     [](const ScratchFolder& f) {
       SavePicture(SamplePicture({3, 8, false}).cast(VIPS_FORMAT_FLOAT), f / "float.tif");
       return Apply("SkylightFilter", f / "float.tif", f / "out.tif");
     },
     "out.tif", kFailure, "float.tif: unsupported pixel layout: float samples"},
    {"CmykPixels",
     [](const ScratchFolder& f) {
       SavePicture(SamplePicture({3, 8, false}).colourspace(VIPS_INTERPRETATION_CMYK), f / "cmyk.jpg");
       return Apply("SkylightFilter", f / "cmyk.jpg", f / "out.jpg");
     },
     "out.jpg", kFailure, "cmyk.jpg: unsupported pixel layout: cmyk colour space"},
    {"UnknownFilter", [](const ScratchFolder& f) { return Apply("NoSuchFilter", Photo(f), f / "out.png"); },
     "out.png", kUsage, "unknown filter \"NoSuchFilter\"; known filters: "},
    {"ModuleDoesNotLoad",
     [](const ScratchFolder& f) {
       WriteFileBytes(f / "broken.ipm", "not a shared library");
       return Apply(f / "broken.ipm", Photo(f), f / "out.png");
     },
     "out.png", kFailure, "broken.ipm"},
    {"ModuleRecordsWrong",
     [](const ScratchFolder& f) { return Apply(FakeBadVersionModule(), Photo(f), f / "out.png"); }, "out.png",
     kFailure, "version 7"},
    {"RenderFails", [](const ScratchFolder& f) { return Apply(FakeStatusModule(), Photo(f), f / "out.png"); },
     "out.png", kFailure, "filter \"Paint\": Render returned status 7 for rectangle"},
    {"UnknownControl",
     [](const ScratchFolder& f) { return Apply("SkylightFilter", Photo(f), f / "out.png", {"--set", "nope=1"}); },
     "out.png", kUsage, "--set nope=1: \"Skylight Filter\" has no control \"nope\"; its controls are slider1val"},
    {"SliderOutOfRange",
     [](const ScratchFolder& f) {
       return Apply("SkylightFilter", Photo(f), f / "out.png", {"--set", "slider1val=101"});
     },
     "out.png", kUsage, "--set slider1val=101: out of range; slider1val takes 0..100"},
    {"SliderBelowRange",
     [](const ScratchFolder& f) { return Apply(FakePaintModule(), Photo(f), f / "out.png", {"--set", "slider1val=-21"}); },
     "out.png", kUsage, "slider1val takes -20..20"},
    {"SliderNotANumber",
     [](const ScratchFolder& f) {
       return Apply("SkylightFilter", Photo(f), f / "out.png", {"--set", "slider1val=4x"});
     },
     "out.png", kUsage, "not a whole number; slider1val takes 0..100"},
    {"PopupOutOfRange",
     [](const ScratchFolder& f) { return Apply(FakePaintModule(), Photo(f), f / "out.png", {"--set", "popup=3"}); },
     "out.png", kUsage, "popup takes 0..2 (3 items)"},
    {"ColourComponentAboveOne",
     [](const ScratchFolder& f) {
       return Apply(FakePaintModule(), Photo(f), f / "out.png", {"--set", "advancedColor1=1.0,1.5,0"});
     },
     "out.png", kUsage, "advancedColor1 takes R,G,B (each 0..1) or #RRGGBB"},
    {"ColourBadHex",
     [](const ScratchFolder& f) {
       return Apply(FakePaintModule(), Photo(f), f / "out.png", {"--set", "advancedColor1=#12345G"});
     },
     "out.png", kUsage, "not a colour"},
    {"SixteenBitsIntoJpeg",
     [](const ScratchFolder& f) { return Apply("SkylightFilter", Photo(f, {3, 16, false}), f / "out.jpg"); },
     "out.jpg", kUsage, "out.jpg: JPEG holds only 8-bit samples"},
    {"AlphaIntoJpeg",
     [](const ScratchFolder& f) { return Apply("SkylightFilter", Photo(f, {3, 8, true}), f / "out.jpg"); },
     "out.jpg", kUsage, "out.jpg: JPEG holds no alpha channel"},
    {"GreyIntoPpm",
     [](const ScratchFolder& f) { return Apply("SkylightFilter", Photo(f, {1, 8, false}), f / "out.ppm"); },
     "out.ppm", kUsage, ".ppm is for RGB pictures"},
    {"UnknownOutputExtension",
     [](const ScratchFolder& f) { return Apply("SkylightFilter", Photo(f), f / "out.bmp"); }, "out.bmp", kUsage,
     "out.bmp: unknown output format"},
    {"OutputFolderMissing",
     [](const ScratchFolder& f) { return Apply("SkylightFilter", Photo(f), f / "no/out.png"); }, "out.png",
     kFailure, "cannot create the output file in"},
    {"StatisticsWithoutAdvancedTab",
     [](const ScratchFolder& f) { return Apply("SkylightFilter", Photo(f), f / "out.png", {"--stats"}); },
     "out.png", kUsage, "filter \"Skylight Filter\" has no advanced tab"},
    {"PickWithoutColourControl",
     [](const ScratchFolder& f) { return Apply("SkylightFilter", Photo(f), f / "out.png", {"--pick", "1,1"}); },
     "out.png", kUsage, "--pick: filter \"Skylight Filter\" has no colour control advancedColor1"},
    {"PickOutsideThePicture",
     [](const ScratchFolder& f) { return Apply(FakePaintModule(), Photo(f), f / "out.png", {"--pick", "160,0"}); },
     "out.png", kUsage, "in.png: --pick 160,0 lies outside the picture (160 x 120)"},
    {"PickAndSetTogether",
     [](const ScratchFolder& f) {
       return Apply(FakePaintModule(), Photo(f), f / "out.png", {"--pick", "1,1", "--set", "advancedColor1=#000000"});
     },
     "out.png", kUsage, "give one"},
    {"BadTile",
     [](const ScratchFolder& f) { return Apply("SkylightFilter", Photo(f), f / "out.png", {"--tile", "12xx"}); },
     "out.png", kUsage, "--tile"},
    {"ThreeFilesWithoutOutDir",
     [](const ScratchFolder& f) {
       return std::vector<std::string>{"apply", "SkylightFilter", Photo(f), Photo(f, {3, 8, false}, "b.png"),
                                       f / "out.png"};
     },
     "out.png", kUsage, "apply takes FILTER INPUT OUTPUT"},
};

class RefusedRun : public testing::TestWithParam<ErrorCase> {};

TEST_P(RefusedRun, SaysWhyAndWritesNothing) {
  const ErrorCase& c = GetParam();
  if (std::string(c.name) == "UnreadableInput" && ::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  ScratchFolder folder;
  const std::vector<std::string> arguments = c.setup(folder);
  WriteFileBytes(folder / c.output, "precious");
  const std::vector<std::string> before = folder.Names();

  const ProgramRun run = RunIpmhost(arguments);
  EXPECT_EQ(run.status, c.status) << run.err;
  EXPECT_THAT(run.err, HasSubstr(c.message));
  EXPECT_EQ(run.err.rfind("ipmhost: ", 0), 0u) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << "one line: " << run.err;
  EXPECT_EQ(ReadFileBytes(folder / c.output), "precious");
  EXPECT_EQ(folder.Names(), before);
}

INSTANTIATE_TEST_SUITE_P(EveryErrorCase, RefusedRun, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ErrorCase>& param) { return std::string(param.param.name); });

TEST(RefusedRun, UnknownFilterListsTheKnownOnes) {
  ScratchFolder folder;
  const ProgramRun run = RunIpmhost(Apply("NoSuchFilter", Photo(folder), folder / "out.png"));
  for (const ListedFilter& filter : BuiltFilters()) EXPECT_THAT(run.err, HasSubstr(filter.identifier));
}

}  // namespace
}  // namespace ipmtest
