/*
 * Generates test pictures whose samples depend only on position, size and seed, so a repeated call
 * gives the same pixels. PhotoPicture and NoisePicture fill 8-bit planes, which HostPicture and
 * Interleaved then turn into a host image or a byte buffer. NoiseImage and FillTestPattern skip
 * that step and write host samples directly. The randomness comes from PictureHash, either on a
 * running sample index or, through PositionHash, on coordinates, plane and seed.
 */
#include "tests/support/pictures.h"

#include <cmath>
#include <cstring>

#include "tests/support/test_images.h"

namespace ipmtest {
namespace {

// The 16-bit sample for an 8-bit one at `index` of `plane`.
uint16_t Wide(uint8_t v, int plane, size_t index) {
  // Depends on the index and plane alone, so neighbours of equal v still differ in the low byte.
  // The sum cannot overflow: v = 255 gives 65280 plus at most 255, which is 65535.
  const uint32_t low = PictureHash(uint32_t(index) * 3u + uint32_t(plane)) & 0xFFu;
  return uint16_t(uint32_t(v) * 256u + low);
}

// The hash of one sample's position.
uint32_t PositionHash(int32_t x, int32_t y, int plane, uint32_t seed) {
  return PictureHash(uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(plane) * 83492791u ^
                     seed * 0x9E3779B9u);
}

}  // namespace

// Each step can be undone in 32 bits (the multipliers are odd), so different inputs give different
// results. An input of 0 stays 0.
uint32_t PictureHash(uint32_t v) {
  v ^= v >> 16;
  v *= 0x7FEB352Du;
  v ^= v >> 15;
  v *= 0x846CA68Bu;
  v ^= v >> 16;
  return v;
}

Picture PhotoPicture(int32_t width, int32_t height) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  for (auto& plane : picture.planes) plane.resize(size_t(picture.Pixels()));
  // Per column and per row waves, added up per pixel: a few hundred pixels
  // from light to dark, differently in each channel.
  std::vector<float> column[3], row[3];
  for (int c = 0; c < 3; ++c) {
    column[c].resize(size_t(width));
    row[c].resize(size_t(height));
    for (int32_t x = 0; x < width; ++x) {
      column[c][size_t(x)] = 55.0f * std::sin(float(x) / (190.0f + 40.0f * float(c)) + float(c));
    }
    for (int32_t y = 0; y < height; ++y) {
      row[c][size_t(y)] = 45.0f * std::cos(float(y) / (230.0f - 30.0f * float(c)) + 2.0f * float(c));
    }
  }
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const size_t i = size_t(y) * size_t(width) + size_t(x);
      // From -8 to 7, taken once per pixel and added to all three channels, so the grain changes
      // brightness rather than colour.
      const float grain = float(int32_t(PictureHash(uint32_t(i)) & 15u) - 8);
      for (int c = 0; c < 3; ++c) {
        // Stays between 120 - 55 - 45 - 8 = 12 and 120 + 55 + 45 + 7 = 227, so the clamp below
        // does not flatten any area as long as these amplitudes hold.
        const float v = 120.0f + column[c][size_t(x)] + row[c][size_t(y)] + grain;
        picture.planes[c][i] = uint8_t(std::lround(std::fmin(std::fmax(v, 0.0f), 255.0f)));
      }
    }
  }
  return picture;
}

Picture NoisePicture(int32_t width, int32_t height) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  for (int c = 0; c < 3; ++c) {
    picture.planes[c].resize(size_t(picture.Pixels()));
    for (size_t i = 0; i < picture.planes[c].size(); ++i) {
      // The added constant keeps the first input away from 0, which PictureHash would return as 0.
      picture.planes[c][i] = uint8_t(PictureHash(uint32_t(i) * 3u + uint32_t(c) + 0x9E3779B9u) >> 24);
    }
  }
  return picture;
}

std::unique_ptr<ipm::host::HostImage> HostPicture(const Picture& picture, bool sixteenBit) {
  auto image = NewImage(sixteenBit ? ipmPixelRGB48 : ipmPixelRGB24, picture.width, picture.height);
  if (!image) return image;
  std::vector<uint16_t> row(size_t(picture.width));
  for (int c = 0; c < 3; ++c) {
    for (int32_t y = 0; y < picture.height; ++y) {
      const size_t first = size_t(y) * size_t(picture.width);
      for (int32_t x = 0; x < picture.width; ++x) {
        const uint8_t v = picture.planes[c][first + size_t(x)];
        // The index passed to Wide is the pixel's raster position, the same one Interleaved uses;
        // otherwise the two forms of one picture would differ in their low bytes.
        row[size_t(x)] = sixteenBit ? Wide(v, c, first + size_t(x)) : v;
      }
      image->WriteRow(c, y, 0, picture.width, row.data());
    }
  }
  return image;
}

std::vector<uint8_t> Interleaved(const Picture& picture, bool sixteenBit) {
  const size_t pixels = size_t(picture.Pixels());
  std::vector<uint8_t> bytes(pixels * 3 * (sixteenBit ? 2 : 1));
  for (size_t i = 0; i < pixels; ++i) {
    for (int c = 0; c < 3; ++c) {
      const uint8_t v = picture.planes[c][i];
      if (sixteenBit) {
        const uint16_t w = Wide(v, c, i);
        // Stored in the machine's own byte order. Pixel 1, blue, starts at byte (1 * 3 + 2) * 2 =
        // 10.
        std::memcpy(&bytes[(i * 3 + size_t(c)) * 2], &w, 2);
      } else {
        bytes[i * 3 + size_t(c)] = v;
      }
    }
  }
  return bytes;
}

uint16_t NoiseSample(int32_t x, int32_t y, int plane, uint32_t seed, uint16_t maximum) {
  // Widened before the + 1, since 65535 + 1 would not fit 16 bits and a modulus of 0 is undefined.
  return uint16_t(PositionHash(x, y, plane, seed) % (uint32_t(maximum) + 1));
}

std::unique_ptr<ipm::host::HostImage> NoiseImage(int32_t pixelType, int32_t width, int32_t height, uint32_t seed,
                                                 ipm::host::ImageLayout layout) {
  auto image = NewImage(pixelType, width, height, layout);
  if (!image) return image;
  std::vector<uint16_t> row(static_cast<size_t>(width));
  for (int plane = 0; plane < image->Channels(); ++plane) {
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) row[size_t(x)] = NoiseSample(x, y, plane, seed, image->MaxSample());
      image->WriteRow(plane, y, 0, width, row.data());
    }
  }
  return image;
}

void FillTestPattern(ipm::host::HostImage& image) {
  const uint32_t maximum = image.MaxSample();
  const int32_t width = image.Width(), height = image.Height();
  for (int plane = 0; plane < image.Channels(); ++plane) {
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        const uint32_t h = PositionHash(x, y, plane, 0);
        uint32_t value;
        // About 2 samples in 23 land on the two ends of the range. Sample (0, 0) of plane 0 hashes
        // to 0 and is therefore 0.
        if (h % 23 == 0) {
          value = 0;
        } else if (h % 23 == 1) {
          value = maximum;
        } else {
          // A diagonal ramp per plane, with texture of an eighth of the range.
          const uint32_t ramp = (uint32_t(x + y * 2 + plane * 31) * (maximum + 1)) / uint32_t(width + height * 2 + 62);
          // The sum may pass the maximum and wraps to dark: with a maximum of 255, a ramp of 253
          // plus a texture of 31 gives 284, stored as 28.
          value = (ramp + (h >> 8) % ((maximum + 1) / 8)) % (maximum + 1);
        }
        image.SetSample(x, y, plane, uint16_t(value));
      }
    }
  }
}

}  // namespace ipmtest
