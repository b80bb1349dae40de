// How the samples of a picture are laid out: grey or RGB, 8 or 16 bits per
// sample, with or without an alpha channel.
#pragma once

#include <cstdint>
#include <string>

namespace ipmhost {

struct PixelLayout {
  int colourChannels = 3;  // 1 grey, 3 RGB
  int bitsPerSample = 8;   // 8 or 16
  bool hasAlpha = false;

  int Bands() const { return colourChannels + (hasAlpha ? 1 : 0); }
  int BytesPerSample() const { return bitsPerSample / 8; }
  // "16-bit RGB with alpha", for messages and `--runstats`.
  std::string Describe() const;
};

}  // namespace ipmhost
