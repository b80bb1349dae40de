#include "bitmap_probe.h"

#include <cinttypes>
#include <cstdio>

#include "checksum.h"
#include "host/bitmap_reader.h"

namespace conformance {

BitmapFacts ProbeBitmap(ipmBitmapHandle bitmap) {
  BitmapFacts facts;
  ipm::host::BitmapPixels pixels;
  // A bitmap that kept the format of its resource (on Windows: a DIB
  // section, loaded with LR_CREATEDIBSECTION) is the only kind that counts.
  if (bitmap == nullptr || !ipm::host::ReadBitmap(bitmap, &pixels, nullptr) || !pixels.ownFormat) return facts;
  facts.width = pixels.width;
  facts.height = pixels.height;
  facts.bitsPerPixel = pixels.bitsPerPixel;
  Fnv1a64 hash;
  hash.Add(pixels.rgb.data(), pixels.rgb.size());
  facts.pixelHash = hash.Value();
  facts.valid = true;
  return facts;
}

std::string Describe(const BitmapFacts& facts) {
  if (!facts.valid) return "invalid";
  char text[80];
  std::snprintf(text, sizeof text, "%" PRId32 "x%" PRId32 "x%" PRId32 " rgb=%016" PRIx64, facts.width,
                facts.height, facts.bitsPerPixel, facts.pixelHash);
  return text;
}

}  // namespace conformance
