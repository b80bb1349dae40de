/*
 * Turns a bitmap handle into its size, depth and a tightly packed R G B copy of its pixels, with
 * one ReadBitmap chosen at compile time. On Windows GDI converts the bitmap to 24-bit rows, which
 * are then repacked; elsewhere the handle points to an object whose bytes are checked and copied.
 * Failures return false through a local helper that fills *error when the caller passed one.
 */
#include "host/bitmap_reader.h"

#if defined(_WIN32)
#include <windows.h>
#else

#include "platform/bitmap_object.h"
#endif

namespace ipm::host {

#if defined(_WIN32)

bool ReadBitmap(ipmBitmapHandle handle, BitmapPixels* pixels, std::string* error) {
  auto fail = [&](const char* why) {
    if (error != nullptr) *error = why;
    return false;
  };
  if (handle == nullptr) return fail("null bitmap handle");
  HBITMAP bitmap = static_cast<HBITMAP>(handle);
  // A DIB section answers with its DIBSECTION, any other bitmap with its
  // BITMAP alone.
  DIBSECTION section{};
  BITMAP info{};
  if (GetObjectA(bitmap, sizeof section, &section) == int(sizeof section)) {
    info = section.dsBm;
    pixels->ownFormat = info.bmBits != nullptr;
  } else if (GetObjectA(bitmap, sizeof info, &info) != int(sizeof info)) {
    return fail("handle is not a bitmap");
  }
  if (info.bmWidth <= 0 || info.bmHeight <= 0) return fail("bitmap has no pixels");

  // Ask for 24-bit rows, top row first; each row is padded to 4 bytes.
  BITMAPINFO request{};
  request.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  request.bmiHeader.biWidth = info.bmWidth;
  // A negative height makes GDI return rows top-down; a positive one would give the bottom row
  // first.
  request.bmiHeader.biHeight = -info.bmHeight;
  request.bmiHeader.biPlanes = 1;
  request.bmiHeader.biBitCount = 24;
  request.bmiHeader.biCompression = BI_RGB;
  // Width 5 needs 15 bytes, so (15 + 3) & ~3 gives a stride of 16.
  const size_t stride = (size_t(info.bmWidth) * 3 + 3) & ~size_t(3);
  std::vector<uint8_t> bgr(stride * size_t(info.bmHeight));
  HDC screen = GetDC(nullptr);
  const int rows = GetDIBits(screen, bitmap, 0, UINT(info.bmHeight), bgr.data(), &request,
                             DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  // GetDIBits returns the number of rows copied, so a partial read fails too.
  if (rows != info.bmHeight) return fail("the bitmap's pixels cannot be read");

  pixels->width = info.bmWidth;
  pixels->height = info.bmHeight;
  pixels->bitsPerPixel = info.bmBitsPixel;
  pixels->rgb.resize(size_t(info.bmWidth) * size_t(info.bmHeight) * 3);
  for (int32_t y = 0; y < info.bmHeight; ++y) {
    // Source rows step by the padded stride, output rows by width * 3: at width 5, row 1 starts at
    // 16 and 15.
    const uint8_t* src = bgr.data() + size_t(y) * stride;
    uint8_t* dst = pixels->rgb.data() + size_t(y) * size_t(info.bmWidth) * 3;
    for (int32_t x = 0; x < info.bmWidth; ++x) {
      // GDI stores 24-bit pixels as B G R, so the outer two bytes swap.
      dst[3 * x + 0] = src[3 * x + 2];
      dst[3 * x + 1] = src[3 * x + 1];
      dst[3 * x + 2] = src[3 * x + 0];
    }
  }
  return true;
}

#else

bool ReadBitmap(ipmBitmapHandle handle, BitmapPixels* pixels, std::string* error) {
  auto fail = [&](const char* why) {
    if (error != nullptr) *error = why;
    return false;
  };
  if (handle == nullptr) return fail("null bitmap handle");
  const auto* object = static_cast<const ipm::platform::BitmapObject*>(handle);
  if (object->magic != ipm::platform::kBitmapMagic) return fail("handle is not a live bitmap");
  // The copy below takes three bytes per pixel, so other depths must stop here.
  if (object->bitsPerPixel != 24) return fail("bitmap is not 24 bits per pixel");
  if (object->width <= 0 || object->height <= 0 || object->rgb == nullptr) {
    return fail("bitmap has no pixels");
  }
  pixels->width = object->width;
  pixels->height = object->height;
  pixels->bitsPerPixel = object->bitsPerPixel;
  pixels->ownFormat = true;
  // Widening before multiplying keeps the product out of 32-bit int; rows have no padding, so 5 x
  // 2 pixels take 30 bytes.
  const size_t bytes = size_t(object->width) * size_t(object->height) * 3;
  pixels->rgb.assign(object->rgb, object->rgb + bytes);
  return true;
}

#endif

}  // namespace ipm::host
