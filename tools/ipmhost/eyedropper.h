// --pick X,Y: the colour control "advancedColor1" takes the colour of one
// input pixel, as the panel's eyedropper would.
#pragma once

#include <array>
#include <string>

#include "picture.h"

namespace ipmhost {

constexpr const char* kPickedColourControl = "advancedColor1";

struct PixelPosition {
  int x = 0;
  int y = 0;
};

// Parses "X,Y" (whole numbers from 0). Empty string on success, else why not.
std::string ParsePixelPosition(const std::string& text, PixelPosition* position);

// The colour at `position` as the colour control holds it: each sample over
// its maximum (255 or 65535), grey in all three. Throws CliError naming
// `input` for a position outside the picture.
std::array<double, 3> PickColour(const Picture& picture, const PixelPosition& position, const std::string& input);

}  // namespace ipmhost
