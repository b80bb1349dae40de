#include "bitmap_probe.h"

#include <cinttypes>
#include <cstdio>
#include <vector>

#include "checksum.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include "platform/bitmap_object.h"
#endif

namespace conformance {

#if defined(_WIN32)

BitmapFacts ProbeBitmap(ipmBitmapHandle bitmap) {
  BitmapFacts facts;
  if (bitmap == nullptr) return facts;
  HBITMAP handle = static_cast<HBITMAP>(bitmap);
  // A bitmap loaded with LR_CREATEDIBSECTION answers with a DIBSECTION; that
  // it does shows the resource kept its own format.
  DIBSECTION section{};
  if (GetObjectA(handle, sizeof section, &section) != int(sizeof section)) return facts;
  if (section.dsBm.bmBits == nullptr) return facts;
  facts.width = section.dsBm.bmWidth;
  facts.height = section.dsBm.bmHeight;
  facts.bitsPerPixel = section.dsBm.bmBitsPixel;

  // The pixels as 24-bit top-down rows (negative height), rows padded to
  // four bytes, blue green red per pixel.
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = facts.width;
  info.bmiHeader.biHeight = -facts.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  const size_t stride = (size_t(facts.width) * 3 + 3) & ~size_t(3);
  std::vector<uint8_t> rows(stride * size_t(facts.height));
  HDC dc = GetDC(nullptr);
  const int copied = GetDIBits(dc, handle, 0, UINT(facts.height), rows.data(), &info, DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  if (copied != facts.height) return facts;

  Fnv1a64 hash;
  for (int32_t y = 0; y < facts.height; ++y) {
    const uint8_t* p = rows.data() + size_t(y) * stride;
    for (int32_t x = 0; x < facts.width; ++x, p += 3) {
      const uint8_t rgb[3] = {p[2], p[1], p[0]};
      hash.Add(rgb, 3);
    }
  }
  facts.pixelHash = hash.Value();
  facts.valid = true;
  return facts;
}

#else

BitmapFacts ProbeBitmap(ipmBitmapHandle bitmap) {
  BitmapFacts facts;
  if (bitmap == nullptr) return facts;
  const auto* object = static_cast<const ipm::platform::BitmapObject*>(bitmap);
  if (object->magic != ipm::platform::kBitmapMagic || object->rgb == nullptr) return facts;
  facts.width = object->width;
  facts.height = object->height;
  facts.bitsPerPixel = object->bitsPerPixel;
  Fnv1a64 hash;
  hash.Add(object->rgb, size_t(object->width) * size_t(object->height) * 3);
  facts.pixelHash = hash.Value();
  facts.valid = true;
  return facts;
}

#endif

std::string Describe(const BitmapFacts& facts) {
  if (!facts.valid) return "invalid";
  char text[80];
  std::snprintf(text, sizeof text, "%" PRId32 "x%" PRId32 "x%" PRId32 " rgb=%016" PRIx64, facts.width,
                facts.height, facts.bitsPerPixel, facts.pixelHash);
  return text;
}

}  // namespace conformance
