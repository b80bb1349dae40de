// The contact sheet of the main job: every picture, whatever its layout, in
// one 8-bit RGB picture; a missing picture writes nothing.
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

TEST(ContactSheet, AMissingPictureWritesNothing) {
  ScratchFolder folder;
  SavePicture(SamplePicture({3, 8, false}), folder / "a.png");
  const ProgramRun run = RunIpmhost({"contact-sheet", folder / "sheet.jpg", "--image", "A", folder / "a.png",
                                     "--image", "B", folder / "gone.png"});
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.err, testing::HasSubstr("gone.png: cannot open: No such file or directory"));
  ExpectOnlyFiles(folder, {"a.png"});
}

}  // namespace
}  // namespace ipmtest
