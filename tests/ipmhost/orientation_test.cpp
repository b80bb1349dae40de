// A picture is filtered as it is displayed: turned upright by its
// orientation tag on reading, written upright with orientation 1, and
// positions (--pick) count in displayed pixels. --keep-orientation filters
// the pixels as stored and carries the tag.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_pictures.h"
#include "test_support.h"

namespace ipmtest {
namespace {

// `image` tagged with `orientation` the way cameras tag it: the EXIF block
// holds it (for PNG, whose saver passes a block on but makes none, the
// block the JPEG saver builds is taken), and TIFF has its own tag.
vips::VImage Tagged(const vips::VImage& image, int orientation) {
  vips::VImage tagged = image.copy();
  vips_image_set_int(tagged.get_image(), "orientation", orientation);
  VipsBlob* jpeg = tagged.jpegsave_buffer();
  size_t length = 0;
  const void* bytes = vips_blob_get(jpeg, &length);
  const vips::VImage decoded = vips::VImage::new_from_buffer(bytes, length, "");
  const std::string exif = BlobField(decoded, "exif-data");
  vips_area_unref(reinterpret_cast<VipsArea*>(jpeg));
  vips_image_set_blob_copy(tagged.get_image(), "exif-data", exif.data(), exif.size());
  return tagged;
}

int Orientation(const vips::VImage& image) {
  int orientation = 1;
  return vips_image_get_int(image.get_image(), "orientation", &orientation) == 0 ? orientation : 1;
}

std::vector<std::vector<int>> Samples(const vips::VImage& image) {
  std::vector<std::vector<int>> bands;
  for (int band = 0; band < image.bands(); ++band) bands.push_back(BandSamples(image, band));
  return bands;
}

struct FilterRun {
  const char* name;
  std::vector<std::string> arguments;  // after FILTER INPUT OUTPUT
  const char* filter;
};

// Graduated Orange's tint comes from a side of the picture; the White
// Neutralizer takes its white from the pixel picked.
const FilterRun kRuns[] = {
    {"direction", {"--set", "direction=180"}, "GraduatedOrange"},
    {"pick", {"--pick", "100,20,2"}, "WhiteNeutralizer"},
};

TEST(Orientation, EveryTagIsFilteredAsDisplayed) {
  const vips::VImage picture = SamplePicture({3, 8, false});  // 160 x 120
  for (const char* extension : {".png", ".tif"}) {
    for (int orientation = 1; orientation <= 8; ++orientation) {
      SCOPED_TRACE(std::string(extension) + " orientation " + std::to_string(orientation));
      ScratchFolder folder;
      const std::string input = folder / (std::string("in") + extension);
      SavePicture(Tagged(picture, orientation), input);
      // What an editor shows: the picture turned upright by libvips.
      vips::VImage shown = LoadPicture(input).autorot().copy();
      vips_image_remove(shown.get_image(), "exif-data");
      vips_image_remove(shown.get_image(), "orientation");
      SavePicture(shown, folder / "upright.png");
      for (const FilterRun& run : kRuns) {
        SCOPED_TRACE(run.name);
        std::vector<std::string> filtered = {"apply", run.filter, input, folder / "out.png"};
        std::vector<std::string> expected = {"apply", run.filter, folder / "upright.png", folder / "expected.png"};
        filtered.insert(filtered.end(), run.arguments.begin(), run.arguments.end());
        expected.insert(expected.end(), run.arguments.begin(), run.arguments.end());
        const ProgramRun done = RunIpmhost(filtered);
        ASSERT_EQ(done.status, 0) << done.err;
        ASSERT_EQ(RunIpmhost(expected).status, 0);
        const vips::VImage out = LoadPicture(folder / "out.png");
        EXPECT_EQ(Orientation(out), 1);
        EXPECT_EQ(Samples(out), Samples(LoadPicture(folder / "expected.png")));
      }
    }
  }
}

TEST(Orientation, KeptOnRequestAsStored) {
  ScratchFolder folder;
  const vips::VImage picture = SamplePicture({3, 8, false});
  SavePicture(Tagged(picture, 6), folder / "in.jpg");
  // The tag carried, the pixels as stored.
  const ProgramRun run =
      RunIpmhost({"apply", "GraduatedOrange", folder / "in.jpg", folder / "out.tif", "--keep-orientation"});
  ASSERT_EQ(run.status, 0) << run.err;
  const vips::VImage out = LoadPicture(folder / "out.tif");
  EXPECT_EQ(Orientation(out), 6);
  EXPECT_EQ(out.width(), 160);
  // By default a camera JPEG comes out upright, --strip or not.
  for (const std::vector<std::string>& extra : {std::vector<std::string>{}, {"--strip"}}) {
    std::vector<std::string> arguments = {"apply", "GraduatedOrange", folder / "in.jpg", folder / "upright.jpg"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    ASSERT_EQ(RunIpmhost(arguments).status, 0);
    const vips::VImage upright = LoadPicture(folder / "upright.jpg");
    EXPECT_EQ(Orientation(upright), 1);
    EXPECT_EQ(upright.width(), 120);
    EXPECT_EQ(upright.height(), 160);
  }
}

}  // namespace
}  // namespace ipmtest
