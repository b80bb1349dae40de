/*
 * Converts between the bytes of a 24-bit bitmap file and a picture held top row first in R G B
 * order. Both directions reverse the channel order and handle rows padded to a multiple of four
 * bytes; the encoder writes the bottom row first, while the decoder takes either row order. The
 * decoder makes its checks before it writes to the picture, so a refused file leaves the picture
 * as it was.
 */
#include "platform/bmp_file.h"

#include <cstring>

namespace ipm::platform {
namespace {

// Built from single bytes, so neither the alignment of p nor the processor's byte order matters.
uint32_t Read32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Read16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}

constexpr size_t kFileHeader = 14;
constexpr size_t kInfoHeader = 40;
// Keeps the size arithmetic within 32 bits: 16384 * 3 * 16384 is 805306368 bytes.
constexpr int32_t kLargestSide = 1 << 14;

}  // namespace

bool DecodeBmp24(const uint8_t* data, size_t size, RgbPicture* picture) {
  if (size < kFileHeader + kInfoHeader || data[0] != 'B' || data[1] != 'M') return false;
  const uint32_t pixelOffset = Read32(data + 10);
  const uint8_t* info = data + kFileHeader;
  // Longer headers pass too; the pixels are found through pixelOffset and not by assuming 40
  // bytes.
  if (Read32(info) < kInfoHeader) return false;
  const int32_t width = int32_t(Read32(info + 4));
  int32_t height = int32_t(Read32(info + 8));
  if (Read16(info + 12) != 1 || Read16(info + 14) != 24 || Read32(info + 16) != 0) return false;
  const bool topDown = height < 0;
  if (topDown) height = -height;
  if (width <= 0 || height <= 0 || width > kLargestSide || height > kLargestSide) return false;
  // Rounds up to a multiple of four: width 5 needs 15 bytes and takes 16.
  const size_t rowBytes = (size_t(width) * 3 + 3) & ~size_t(3);
  // The offset is compared first, so the unsigned subtraction cannot wrap.
  if (pixelOffset > size || size - pixelOffset < rowBytes * size_t(height)) return false;

  picture->width = width;
  picture->height = height;
  picture->rgb.assign(size_t(width) * height * 3, 0);
  for (int32_t y = 0; y < height; ++y) {
    // In a bottom-up file of height 3, picture row 0 is file row 2.
    const int32_t fileRow = topDown ? y : height - 1 - y;
    const uint8_t* src = data + pixelOffset + rowBytes * size_t(fileRow);
    uint8_t* dst = picture->rgb.data() + size_t(y) * width * 3;
    for (int32_t x = 0; x < width; ++x) {
      dst[3 * x + 0] = src[3 * x + 2];
      dst[3 * x + 1] = src[3 * x + 1];
      dst[3 * x + 2] = src[3 * x + 0];
    }
  }
  return true;
}

// The caller must supply width * height * 3 bytes in rgb; this is not checked.
std::vector<uint8_t> EncodeBmp24(const RgbPicture& picture) {
  const size_t rowBytes = (size_t(picture.width) * 3 + 3) & ~size_t(3);
  const size_t pixelBytes = rowBytes * size_t(picture.height);
  std::vector<uint8_t> out;
  out.reserve(kFileHeader + kInfoHeader + pixelBytes);
  out.push_back('B');
  out.push_back('M');
  Put32(out, uint32_t(kFileHeader + kInfoHeader + pixelBytes));
  Put32(out, 0);
  Put32(out, uint32_t(kFileHeader + kInfoHeader));
  Put32(out, kInfoHeader);
  Put32(out, uint32_t(picture.width));
  Put32(out, uint32_t(picture.height));  // positive: bottom row first
  Put16(out, 1);
  Put16(out, 24);
  Put32(out, 0);  // uncompressed
  Put32(out, uint32_t(pixelBytes));
  Put32(out, 2835);  // 72 dpi
  Put32(out, 2835);
  Put32(out, 0);
  Put32(out, 0);
  for (int32_t y = picture.height - 1; y >= 0; --y) {
    const uint8_t* src = picture.rgb.data() + size_t(y) * picture.width * 3;
    for (int32_t x = 0; x < picture.width; ++x) {
      out.push_back(src[3 * x + 2]);
      out.push_back(src[3 * x + 1]);
      out.push_back(src[3 * x + 0]);
    }
    for (size_t pad = size_t(picture.width) * 3; pad < rowBytes; ++pad) out.push_back(0);
  }
  return out;
}

}  // namespace ipm::platform
