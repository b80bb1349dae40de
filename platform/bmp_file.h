// Reading and writing uncompressed 24-bit Windows bitmap files: the format of
// the bitmap resources on every platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ipm::platform {

struct RgbPicture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rgb;  // top row first, R G B
};

// False for anything but a well-formed, uncompressed 24-bit bitmap.
bool DecodeBmp24(const uint8_t* data, size_t size, RgbPicture* picture);
std::vector<uint8_t> EncodeBmp24(const RgbPicture& picture);

}  // namespace ipm::platform
