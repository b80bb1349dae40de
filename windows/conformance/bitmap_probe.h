// What the conformance run records of a bitmap a filter hands over with
// SetImageLabel: its size, depth and a checksum of its pixels, as the host's
// bitmap reader reads them (host/bitmap_reader.h).
#pragma once

#include <cstdint>
#include <string>

#include "module/ipm_records.h"

namespace conformance {

struct BitmapFacts {
  bool valid = false;  // the handle names a live bitmap
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitsPerPixel = 0;
  uint64_t pixelHash = 0;  // FNV-1a of R, G, B per pixel, top row first
};

BitmapFacts ProbeBitmap(ipmBitmapHandle bitmap);

// "129x19x24 rgb=<hash>", the same text in every build for the same picture.
std::string Describe(const BitmapFacts& facts);

}  // namespace conformance
