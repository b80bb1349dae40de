#include "eyedropper.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "cli_error.h"

namespace ipmhost {
namespace {

bool ParseCoordinate(const std::string& text, int* value) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  errno = 0;
  const long parsed = std::strtol(text.c_str(), nullptr, 10);
  if (errno != 0 || parsed > 1000000000L) return false;
  *value = static_cast<int>(parsed);
  return true;
}

}  // namespace

std::string ParsePixelPosition(const std::string& text, PixelPosition* position) {
  const std::size_t comma = text.find(',');
  PixelPosition parsed;
  if (comma == std::string::npos || !ParseCoordinate(text.substr(0, comma), &parsed.x) ||
      !ParseCoordinate(text.substr(comma + 1), &parsed.y)) {
    return "expected X,Y: the column and row of a pixel, from 0";
  }
  *position = parsed;
  return {};
}

std::array<double, 3> PickColour(const Picture& picture, const PixelPosition& position, const std::string& input) {
  if (position.x >= picture.Width() || position.y >= picture.Height()) {
    throw CliError(input + ": --pick " + std::to_string(position.x) + "," + std::to_string(position.y) +
                       " lies outside the picture (" + std::to_string(picture.Width()) + " x " +
                       std::to_string(picture.Height()) + ")",
                   kExitUsage);
  }
  // A read of its own, down to the pixel's row: the render's read of the
  // picture starts only once the colour is set.
  Picture probe = Picture::Open(picture.Input());
  std::size_t rowBytes = 0;
  const uint8_t* row = probe.DecodeRows(position.y, 1, &rowBytes);
  const PixelLayout& layout = probe.Layout();
  const std::size_t first = static_cast<std::size_t>(position.x) * layout.Bands();
  const double maximum = layout.bitsPerSample == 8 ? 255.0 : 65535.0;
  std::array<double, 3> colour{};
  for (int c = 0; c < 3; ++c) {
    const std::size_t sample = first + (layout.colourChannels == 1 ? 0 : c);
    uint16_t value = row[sample];
    if (layout.bitsPerSample == 16) std::memcpy(&value, row + 2 * sample, 2);
    colour[c] = value / maximum;
  }
  return colour;
}

}  // namespace ipmhost
