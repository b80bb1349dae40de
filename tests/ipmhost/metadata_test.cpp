// ICC profile, EXIF (orientation included) and XMP go from input to output
// where the format holds them; --strip drops them. With --keep-orientation
// the pixels are not turned and the orientation is carried (the turning
// itself: orientation_test.cpp).
#include <gtest/gtest.h>

#include <cstring>

#include "test_pictures.h"
#include "test_support.h"

namespace ipmtest {
namespace {

const char kXmp[] =
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
    "<rdf:Description xmlns:dc=\"http://purl.org/dc/elements/1.1/\" dc:format=\"ipmhost-test\"/>"
    "</rdf:RDF></x:xmpmeta>";

std::string IccProfile() {
  VipsBlob* blob = vips::VImage::profile_load("srgb");
  size_t length = 0;
  const void* data = vips_blob_get(blob, &length);
  std::string bytes(static_cast<const char*>(data), length);
  vips_area_unref(reinterpret_cast<VipsArea*>(blob));
  return bytes;
}

vips::VImage WithMetadata(const vips::VImage& picture) {
  vips::VImage image = picture.copy();
  const std::string icc = IccProfile();
  vips_image_set_blob_copy(image.get_image(), "icc-profile-data", icc.data(), icc.size());
  vips_image_set_blob_copy(image.get_image(), "xmp-data", kXmp, std::strlen(kXmp));
  vips_image_set_int(image.get_image(), "orientation", 6);
  vips_image_set_string(image.get_image(), "exif-ifd0-Artist", "ipmhost test");
  // The JPEG saver builds the EXIF block from those fields; the other savers
  // only pass on a block that is already there, as a camera's would be.
  VipsBlob* jpeg = image.jpegsave_buffer();
  size_t length = 0;
  const void* bytes = vips_blob_get(jpeg, &length);
  vips::VImage withExif =
      vips::VImage::new_from_buffer(bytes, length, "", vips::VImage::option()->set("access", VIPS_ACCESS_RANDOM))
          .copy_memory();
  vips_area_unref(reinterpret_cast<VipsArea*>(jpeg));
  return withExif;
}

int Orientation(const vips::VImage& image) {
  int orientation = 0;
  return vips_image_get_int(image.get_image(), "orientation", &orientation) == 0 ? orientation : 0;
}

std::string Artist(const vips::VImage& image) {
  const char* text = nullptr;
  return vips_image_get_string(image.get_image(), "exif-ifd0-Artist", &text) == 0 ? text : "";
}

struct Holds {
  const char* extension;
  bool exif;  // the EXIF block (orientation included)
  bool orientation;
};

// What each format can hold: ICC and XMP all three; EXIF JPEG and PNG; TIFF
// keeps the orientation as its own tag.
const Holds kFormats[] = {{".jpg", true, true}, {".png", true, true}, {".tif", false, true}};

TEST(Metadata, SurvivesTheFilterWhereTheFormatHoldsIt) {
  for (const Holds& format : kFormats) {
    SCOPED_TRACE(format.extension);
    ScratchFolder folder;
    const std::string input = folder / (std::string("in") + format.extension);
    const std::string output = folder / (std::string("out") + format.extension);
    SavePicture(WithMetadata(SamplePicture({3, 8, false})), input);
    const vips::VImage in = LoadPicture(input);
    ASSERT_FALSE(BlobField(in, "icc-profile-data").empty());  // the fixture itself

    const ProgramRun run = RunIpmhost({"apply", "SkylightFilter", input, output, "--keep-orientation"});
    ASSERT_EQ(run.status, 0) << run.err;
    const vips::VImage out = LoadPicture(output);
    EXPECT_EQ(BlobField(out, "icc-profile-data"), BlobField(in, "icc-profile-data"));
    EXPECT_NE(BlobField(out, "xmp-data").find("ipmhost-test"), std::string::npos);
    if (format.orientation) {
      EXPECT_EQ(Orientation(out), 6);
    }
    if (format.exif) {
      EXPECT_NE(Artist(out).find("ipmhost test"), std::string::npos);
    }
    // Carried, not applied: the pixels keep the input's width and height.
    EXPECT_EQ(out.width(), in.width());
    EXPECT_EQ(out.height(), in.height());

    const std::string stripped = folder / (std::string("stripped") + format.extension);
    ASSERT_EQ(RunIpmhost({"apply", "SkylightFilter", input, stripped, "--strip"}).status, 0);
    const vips::VImage bare = LoadPicture(stripped);
    EXPECT_TRUE(BlobField(bare, "icc-profile-data").empty());
    EXPECT_TRUE(BlobField(bare, "xmp-data").empty());
    EXPECT_TRUE(BlobField(bare, "exif-data").empty());
    EXPECT_NE(Orientation(bare), 6);
  }
}

TEST(Metadata, CrossesFormats) {
  ScratchFolder folder;
  const std::string input = folder / "in.jpg";
  SavePicture(WithMetadata(SamplePicture({3, 8, false})), input);
  ASSERT_EQ(RunIpmhost({"apply", "SkylightFilter", input, folder / "out.tif", "--keep-orientation"}).status, 0);
  const vips::VImage out = LoadPicture(folder / "out.tif");
  EXPECT_EQ(BlobField(out, "icc-profile-data"), IccProfile());
  EXPECT_EQ(Orientation(out), 6);
}

}  // namespace
}  // namespace ipmtest
