// Reading the size and pixels of a bitmap handle a module gives the host
// (SetImageLabel): an HBITMAP on Windows, a platform BitmapObject elsewhere.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "module/ipm_records.h"

namespace ipm::host {

struct BitmapPixels {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitsPerPixel = 0;  // as the bitmap itself stores them
  // The bitmap keeps pixels of its own in the format it was loaded in (a
  // DIB section on Windows, as a resource loaded with LR_CREATEDIBSECTION
  // is), rather than the display's.
  bool ownFormat = false;
  std::vector<uint8_t> rgb;  // width * height * 3 bytes, top row first, R G B
};

// False, with the reason in *error, for a handle that is not a live bitmap.
// A null handle is not a bitmap either; callers decide what it means.
bool ReadBitmap(ipmBitmapHandle handle, BitmapPixels* pixels, std::string* error);

}  // namespace ipm::host
