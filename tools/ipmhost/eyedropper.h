// --pick X,Y[,RADIUS]: the colour control "advancedColor1" takes the colour
// of the input there, as the panel's eyedropper would: one pixel, or the
// mean of the pixels of a disc around it (those within RADIUS pixels of
// its centre, as far as the picture reaches).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "picture.h"

namespace ipmhost {

constexpr const char* kPickedColourControl = "advancedColor1";

struct PixelPosition {
  int x = 0;
  int y = 0;
  int radius = 0;  // 0: the one pixel
};

// Parses "X,Y" or "X,Y,RADIUS" (whole numbers from 0). Empty string on
// success, else why not.
std::string ParsePixelPosition(const std::string& text, PixelPosition* position);

struct PickedColour {
  std::array<double, 3> colour{};  // as the colour control holds it: each 0..1
  int64_t pixels = 0;              // how many were averaged
};

// The colour at `position`: each sample over its maximum (255 or 65535),
// grey in all three. Throws CliError naming `input` for a centre outside
// the picture.
PickedColour PickColour(const Picture& picture, const PixelPosition& position, const std::string& input);

// "INPUT: --pick 10,20 (radius 3, 29 pixels): 214,180,140 of 255 (#D6B48C), 0.8392,0.7059,0.549 of 1";
// the levels as the filter takes them, trunc(255 x component).
std::string DescribePick(const PickedColour& picked, const PixelPosition& position, const std::string& input);

}  // namespace ipmhost
