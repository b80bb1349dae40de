// Conversions of the output that the user asks for (--flatten, --depth 8):
// without them a format that cannot hold the picture is refused, never fed
// a converted one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "pixel_layout.h"

namespace ipmhost {

struct OutputConversion {
  bool flatten = false;  // alpha dropped, the pixels laid over `background`
  std::array<uint8_t, 3> background{255, 255, 255};
  bool eightBits = false;  // 16-bit samples reduced to 8, rounded

  // The output's layout for an input of `input`.
  PixelLayout Of(const PixelLayout& input) const;
  // "alpha flattened over #FFFFFF; 16-bit samples reduced to 8": what
  // changes for `input`, empty when nothing does.
  std::string Describe(const PixelLayout& input) const;
  // Converts `pixels` pixels of `input`'s layout at `from` into the
  // output's layout at `to`.
  void ConvertRow(const PixelLayout& input, const uint8_t* from, uint8_t* to, std::size_t pixels) const;
};

// "white", "black" or "#RRGGBB" (any case) into `*colour`; empty on
// success, else why not.
std::string ParseBackground(const std::string& text, std::array<uint8_t, 3>* colour);

}  // namespace ipmhost
