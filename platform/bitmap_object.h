// The bitmap object behind a BitmapHandle on systems without the Windows
// graphics objects. Hosts on those systems read size and pixels from it.
#pragma once

#include <cstdint>

namespace ipm::platform {

struct BitmapObject {
  uint32_t magic;          // kBitmapMagic while the object is alive
  int32_t width;
  int32_t height;
  int32_t bitsPerPixel;    // always 24
  const uint8_t* rgb;      // width * height * 3 bytes, top row first, R G B
  uint8_t shared;          // 1 for shared images: not to be deleted
};

constexpr uint32_t kBitmapMagic = 0x424D4F42u;  // "BOMB" in little-endian bytes

}  // namespace ipm::platform
