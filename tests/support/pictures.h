// The pictures the tests, the benchmarks and the conformance program make,
// all from one mixing function, so that every program that compares
// checksums renders the same pixels:
//  - PhotoPicture: smooth colour fields with fine grain, something like a
//    photograph (the benchmarks' picture and the pixel reference lists');
//  - NoisePicture: every sample independent and uniform, for checksums that
//    must cover the whole arithmetic;
//  - NoiseImage: noise of any pixel type straight in a host image, by seed;
//  - TestPattern: a ramp per plane with texture and scattered samples at 0
//    and at the maximum (the conformance run's sources).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/host_image.h"

namespace ipmtest {

// The one mixing function of all generated pictures.
uint32_t PictureHash(uint32_t v);

// A picture as 8-bit RGB planes.
struct Picture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> planes[3];  // red, green, blue; width * height each

  int64_t Pixels() const { return int64_t(width) * height; }
};

Picture PhotoPicture(int32_t width, int32_t height);
Picture NoisePicture(int32_t width, int32_t height);

// A checked host image of type 24 or 48 holding the picture; 16-bit samples
// are the 8-bit ones times 256 plus noise in the low byte, so every bit of
// the wider samples varies. Null when the size does not fit the host.
std::unique_ptr<ipm::host::HostImage> HostPicture(const Picture& picture, bool sixteenBit);
// The picture interleaved (R G B R G B ...), 8 or 16 bits a sample.
std::vector<uint8_t> Interleaved(const Picture& picture, bool sixteenBit);

// The noise sample at (x, y) of `plane` for `seed`, uniform over 0..maximum
// (255 or 65535).
uint16_t NoiseSample(int32_t x, int32_t y, int plane, uint32_t seed, uint16_t maximum);
// A checked image of `pixelType` filled with NoiseSample; `layout` is how
// its locks are cut into tiles.
std::unique_ptr<ipm::host::HostImage> NoiseImage(int32_t pixelType, int32_t width, int32_t height, uint32_t seed,
                                                 ipm::host::ImageLayout layout = {});

// Fills every sample of `image` with the test pattern.
void FillTestPattern(ipm::host::HostImage& image);

}  // namespace ipmtest
