// Images for the tests: host images with the checking layer (guards,
// staged writes, the unwritten pattern), which a test may also make lend no
// tiles, as a host with no pixels to lend would.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/host_image.h"
#include "host/image_checks.h"

namespace ipmtest {

// The checking layer, and locks of chosen modes that give sets without
// tiles (still locks to give back); work images inherit both.
class TestImageChecks : public ipm::host::ImageChecks {
 public:
  std::unique_ptr<ipm::host::ImageChecks> ForWorkImage() const override;
  bool LendsTiles(int32_t mode) const override { return (tilelessModes_ & (1u << (mode & 31))) == 0; }
  void LendNoTiles(int32_t mode) { tilelessModes_ |= 1u << (mode & 31); }

 private:
  uint32_t tilelessModes_ = 0;
};

// A checked image; null (with the reason in *error, else a test failure
// where the caller asserts) as HostImage::Create gives it.
std::unique_ptr<ipm::host::HostImage> NewImage(int32_t pixelType, int32_t width, int32_t height,
                                               ipm::host::ImageLayout layout = {}, std::string* error = nullptr);

// Locks of `mode` (ipmLockRead or ipmLockWrite) of `image`, made by
// NewImage, give sets without tiles from now on. Set before it is lent.
void LendNoTiles(ipm::host::HostImage& image, int32_t mode);

// A checked image like `source` (type and size) holding the unwritten pattern.
std::unique_ptr<ipm::host::HostImage> UnwrittenLike(const ipm::host::HostImage& source);
// No pixel of `image` written / every pixel written (the unwritten pattern).
bool Untouched(const ipm::host::HostImage& image);
bool AllWritten(const ipm::host::HostImage& image);

}  // namespace ipmtest
