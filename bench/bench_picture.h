// The picture every benchmark works on: 8-bit RGB planes, read from a PPM
// file (scripts/bench.sh passes a photograph enlarged to 24 megapixels) or
// generated, and the reference host's images made from it at both depths.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/host_image.h"

namespace ipmbench {

struct Picture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> planes[3];  // red, green, blue; width * height each

  int64_t Pixels() const { return int64_t(width) * height; }
};

// A picture size written WxH ("6000x4000"), both positive; false otherwise.
bool ParseSize(const char* text, int32_t* width, int32_t* height);

// A binary PPM (P6); 16-bit files keep their high bytes. False, with the
// reason in *error, for anything else.
bool LoadPpm(const std::string& path, Picture* picture, std::string* error);

// Smooth colour fields with fine grain, something like a photograph: the
// filters' tables are read the way a real picture reads them, not at random.
Picture GeneratedPicture(int32_t width, int32_t height);

// Every sample independent and uniform: all colours, for checksums that
// must cover the whole arithmetic.
Picture NoisePicture(int32_t width, int32_t height);

// A host image of type 24 or 48 holding the picture; 16-bit samples are the
// 8-bit ones times 257 plus a little noise in the low byte, so every bit of
// the wider samples varies.
std::unique_ptr<ipm::host::HostImage> HostPicture(const Picture& picture, bool sixteenBit);

// The picture interleaved (R G B R G B ...), 8 or 16 bits a sample, as
// libvips holds pictures.
std::vector<uint8_t> Interleaved(const Picture& picture, bool sixteenBit);

}  // namespace ipmbench
