/*
 * Builds host images that carry a checking layer and tells whether their pixels were written.
 * NewImage attaches a TestImageChecks, which LendNoTiles later looks up on the image to turn off
 * tiles for a lock mode. UnwrittenLike lays down the unwritten pattern that Untouched and
 * AllWritten then test pixel by pixel.
 */
#include "tests/support/test_images.h"

#include <cstdlib>

namespace ipmtest {

std::unique_ptr<ipm::host::ImageChecks> TestImageChecks::ForWorkImage() const {
  auto checks = std::make_unique<TestImageChecks>();
  // Copied when the work image is made, so a mode added to this object afterwards does not reach
  // that work image.
  checks->tilelessModes_ = tilelessModes_;
  return checks;
}

std::unique_ptr<ipm::host::HostImage> NewImage(int32_t pixelType, int32_t width, int32_t height,
                                               ipm::host::ImageLayout layout, std::string* error) {
  return ipm::host::HostImage::Create(pixelType, width, height, layout, error, std::make_unique<TestImageChecks>());
}

void LendNoTiles(ipm::host::HostImage& image, int32_t mode) {
  auto* checks = dynamic_cast<TestImageChecks*>(image.Checks());
  if (checks == nullptr) std::abort();  // not an image NewImage made
  checks->LendNoTiles(mode);
}

std::unique_ptr<ipm::host::HostImage> UnwrittenLike(const ipm::host::HostImage& source) {
  auto image = NewImage(source.PixelType(), source.Width(), source.Height());
  image->Checks()->FillUnwritten();
  return image;
}

namespace {

// Every pixel of `image` is (or is not) still unwritten.
bool EveryPixelUnwritten(const ipm::host::HostImage& image, bool unwritten) {
  // A partly written image answers false to both Untouched and AllWritten, so neither is the
  // negation of the other.
  for (int32_t y = 0; y < image.Height(); ++y) {
    for (int32_t x = 0; x < image.Width(); ++x) {
      if (image.Checks()->IsUnwritten(x, y) != unwritten) return false;
    }
  }
  return true;
}

}  // namespace

bool Untouched(const ipm::host::HostImage& image) { return EveryPixelUnwritten(image, true); }
bool AllWritten(const ipm::host::HostImage& image) { return EveryPixelUnwritten(image, false); }

}  // namespace ipmtest
