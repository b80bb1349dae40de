// The contact sheet of the main job: every picture, whatever its layout, in
// one 8-bit RGB picture; a missing picture writes nothing. Variations: one
// captioned cell per value of the control varied.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "test_pictures.h"
#include "test_support.h"

namespace ipmtest {
namespace {

TEST(ContactSheet, LaysOutEveryPictureInRowsOfTheGivenLength) {
  ScratchFolder folder;
  SavePicture(SamplePicture({3, 8, false}), folder / "a.png");
  SavePicture(SamplePicture({1, 16, false}), folder / "b.tif");
  SavePicture(SamplePicture({3, 8, true}), folder / "c.png");
  const std::vector<std::string> pictures = {"--image", "Original", folder / "a.png", "--image", "Grey <16-bit> & co",
                                             folder / "b.tif", "--image", "With alpha", folder / "c.png"};
  std::vector<std::string> row = {"contact-sheet", folder / "row.jpg", "--size", "100"};
  row.insert(row.end(), pictures.begin(), pictures.end());
  std::vector<std::string> column = {"contact-sheet", folder / "column.png", "--size", "100", "--columns", "1"};
  column.insert(column.end(), pictures.begin(), pictures.end());
  ASSERT_EQ(RunIpmhost(row).status, 0);
  ASSERT_EQ(RunIpmhost(column).status, 0);

  const vips::VImage wide = LoadPicture(folder / "row.jpg");
  const vips::VImage tall = LoadPicture(folder / "column.png");
  for (const vips::VImage& sheet : {wide, tall}) {
    EXPECT_EQ(sheet.bands(), 3);
    EXPECT_EQ(sheet.format(), VIPS_FORMAT_UCHAR);
  }
  EXPECT_GE(wide.width(), 3 * 100);
  EXPECT_LT(wide.height(), 2 * 100);
  EXPECT_LT(tall.width(), 2 * 100);
  EXPECT_GE(tall.height(), 3 * 75);  // three pictures of 100 × 75 with their captions
}

TEST(ContactSheet, ACaptionTooLongForItsCellWrapsWhole) {
  ScratchFolder folder;
  SavePicture(SamplePicture({3, 8, false}), folder / "a.png");
  const std::string word(60, 'W');  // no blank to break at
  ASSERT_EQ(RunIpmhost({"contact-sheet", folder / "short.png", "--size", "64", "--image", "W", folder / "a.png"}).status, 0);
  ASSERT_EQ(RunIpmhost({"contact-sheet", folder / "long.png", "--size", "64", "--image", word, folder / "a.png"}).status, 0);
  const vips::VImage shortSheet = LoadPicture(folder / "short.png");
  const vips::VImage longSheet = LoadPicture(folder / "long.png");
  EXPECT_EQ(longSheet.width(), shortSheet.width());
  // Sixty capitals are several lines at 64 pixels, each about 17 high.
  EXPECT_GE(longSheet.height(), shortSheet.height() + 3 * 17);
}

TEST(ContactSheet, AMissingPictureWritesNothing) {
  ScratchFolder folder;
  SavePicture(SamplePicture({3, 8, false}), folder / "a.png");
  const ProgramRun run = RunIpmhost({"contact-sheet", folder / "sheet.jpg", "--image", "A", folder / "a.png",
                                     "--image", "B", folder / "gone.png"});
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, testing::HasSubstr("gone.png: cannot open: No such file or directory"));
  ExpectOnlyFiles(folder, {"a.png"});
}

struct VariationCase {
  const char* filter;
  std::vector<std::string> options;
  std::vector<std::string> cells;  // what each cell's line starts with
  int columns;
};

const VariationCase kVariations[] = {
    // The pop-up by default, every item.
    {"PhotoStylerVaritone",
     {},
     {"1  popup=0  ", "2  popup=1  ", "3  popup=2  ", "4  popup=3  ", "5  popup=4  ", "6  popup=5  ", "7  popup=6  "},
     4},
    // Else the first slider, five values over its proposed range.
    {"SkylightFilter",
     {},
     {"1  slider1val=10  ", "2  slider1val=18  ", "3  slider1val=27  ", "4  slider1val=36  ", "5  slider1val=45  "},
     5},
    {"PhotoStylerVaritone",
     {"--vary", "slider1val=5,95", "--columns", "1", "--set", "popup=3"},
     {"1  slider1val=5  ", "2  slider1val=95  "},
     1},
};

TEST(Variations, OneCaptionedCellPerValue) {
  for (const VariationCase& c : kVariations) {
    SCOPED_TRACE(std::string(c.filter) + " " + Joined(c.options));
    ScratchFolder folder;
    SavePicture(SamplePicture({3, 8, false}), folder / "in.png");
    std::vector<std::string> arguments = {"variations", c.filter, folder / "in.png", folder / "sheet.png", "--size", "64"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    // The previews and renderings are temporary files, gone at the end.
    const ProgramRun run = RunIpmhost(arguments, {{"TMPDIR", folder.Path()}});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = run.out.find('\n', start)) != std::string::npos; start = end + 1) {
      lines.push_back(run.out.substr(start, end - start));
    }
    ASSERT_EQ(lines.size(), c.cells.size()) << run.out;
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].rfind(c.cells[i], 0), 0u) << lines[i];
    // Previews of 64 × 48 side by side, 16 pixels apart and from the edges.
    const vips::VImage sheet = LoadPicture(folder / "sheet.png");
    EXPECT_EQ(sheet.width(), 16 + c.columns * (64 + 16));
    const int rows = (static_cast<int>(c.cells.size()) + c.columns - 1) / c.columns;
    EXPECT_GE(sheet.height(), 16 + rows * (48 + 16));
    ExpectOnlyFiles(folder, {"in.png", "sheet.png"});
  }
}

TEST(Variations, ShowThePictureUpright) {
  ScratchFolder folder;
  SavePicture(SamplePicture({3, 8, false}), folder / "upright.jpg");
  vips::VImage turned = SamplePicture({3, 8, false}).copy();
  vips_image_set_int(turned.get_image(), "orientation", 6);
  SavePicture(turned, folder / "turned.jpg");
  for (const char* name : {"upright", "turned"}) {
    const ProgramRun run = RunIpmhost({"variations", "SkylightFilter", folder / (std::string(name) + ".jpg"),
                                       folder / (std::string(name) + ".png"), "--size", "64", "--vary", "slider1val=5"});
    ASSERT_EQ(run.status, 0) << run.err;
  }
  // A preview of 64 × 48, shown 48 wide and 64 high when turned.
  const vips::VImage upright = LoadPicture(folder / "upright.png");
  const vips::VImage turnedSheet = LoadPicture(folder / "turned.png");
  EXPECT_EQ(turnedSheet.width(), upright.width());
  EXPECT_EQ(turnedSheet.height(), upright.height() + 64 - 48);
}

}  // namespace
}  // namespace ipmtest
