/*
 * Builds pictures of a wanted layout from one photograph, and turns pixels and metadata into plain
 * vectors and strings that tests can compare. libvips computes pixels only when they are asked
 * for, so the pictures built or loaded here are copied to memory before they are returned. Single
 * pixels go through the same conversion to integers as whole bands.
 */
#include "test_pictures.h"

#include <stdexcept>

#include "program_run.h"

namespace ipmtest {

vips::VImage SamplePicture(const Layout& layout) {
  vips::VImage image = vips::VImage::new_from_file((SampleFolder() + "/chelsea.png").c_str(),
                                                   vips::VImage::option()->set("access", VIPS_ACCESS_RANDOM));
  image = image.crop(100, 60, 160, 120);
  if (layout.channels == 1) image = image.colourspace(VIPS_INTERPRETATION_B_W);
  if (layout.alpha) {
    // The ramp is x + y modulo 256, so the last pixel, (159, 119), gets 278 % 256 = 22. It is
    // joined before the 16-bit step and so is scaled with the colours.
    vips::VImage ramp = (vips::VImage::xyz(image.width(), image.height())[0] +
                         vips::VImage::xyz(image.width(), image.height())[1]) %
                        256;
    image = image.bandjoin(ramp.cast(VIPS_FORMAT_UCHAR));
  }
  if (layout.bits == 16) {
    image = (image * 257).cast(VIPS_FORMAT_USHORT);
    // This copy leaves the samples alone and only marks them as 16-bit grey or RGB.
    image = image.copy(vips::VImage::option()->set(
        "interpretation", layout.channels == 1 ? VIPS_INTERPRETATION_GREY16 : VIPS_INTERPRETATION_RGB16));
  }
  return image.copy_memory();
}

void SavePicture(const vips::VImage& image, const std::string& path) { image.write_to_file(path.c_str()); }

vips::VImage LoadPicture(const std::string& path) {
  return vips::VImage::new_from_file(path.c_str(), vips::VImage::option()->set("access", VIPS_ACCESS_RANDOM))
      .copy_memory();
}

std::string LoaderOf(const vips::VImage& image) {
  const char* loader = nullptr;
  if (vips_image_get_string(image.get_image(), "vips-loader", &loader) != 0) return {};
  return loader;
}

std::string BlobField(const vips::VImage& image, const char* name) {
  // Asking for the type first lets an absent field return without libvips logging an error.
  if (vips_image_get_typeof(image.get_image(), name) == 0) return {};
  const void* data = nullptr;
  size_t length = 0;
  if (vips_image_get_blob(image.get_image(), name, &data, &length) != 0) return {};
  return std::string(static_cast<const char*>(data), length);
}

std::vector<int> BandSamples(const vips::VImage& image, int band) {
  // As integers, 8-bit and 16-bit samples compare alike; they come row by row, so (x, y) is at y *
  // width + x.
  const vips::VImage one = image.extract_band(band).cast(VIPS_FORMAT_INT);
  size_t bytes = 0;
  void* memory = one.write_to_memory(&bytes);
  const int* samples = static_cast<const int*>(memory);
  std::vector<int> values(samples, samples + bytes / sizeof(int));
  // The caller owns the buffer from write_to_memory, and it comes from GLib's allocator.
  g_free(memory);
  return values;
}

std::vector<int> PixelAt(const vips::VImage& image, int x, int y) {
  const vips::VImage pixel = image.extract_area(x, y, 1, 1);
  std::vector<int> samples;
  for (int band = 0; band < pixel.bands(); ++band) samples.push_back(BandSamples(pixel, band).front());
  return samples;
}

}  // namespace ipmtest
