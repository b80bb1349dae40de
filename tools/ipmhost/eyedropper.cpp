/*
 * Turns the text of a pick option into the mean colour of a spot in a picture, and that colour
 * into a line for the user. ParsePixelPosition checks the text alone, PickColour then checks the
 * centre against the picture's size and averages the disc row by row, and DescribePick formats the
 * result. PickColour tests only the upper bounds of x and y, so it relies on a position without
 * negative numbers, which is what the parser delivers.
 */
#include "eyedropper.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli_error.h"

namespace ipmhost {
namespace {

bool ParseCoordinate(const std::string& text, int* value) {
  // strtol alone would accept a sign, leading blanks or trailing text; the digit test rules these
  // out, and negative numbers with them.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  errno = 0;
  const long parsed = std::strtol(text.c_str(), nullptr, 10);
  // The cap keeps the value within int and lets PickColour square a radius in 64 bits: 1000000000
  // squared is 10^18.
  if (errno != 0 || parsed > 1000000000L) return false;
  *value = static_cast<int>(parsed);
  return true;
}

}  // namespace

std::string ParsePixelPosition(const std::string& text, PixelPosition* position) {
  const std::size_t comma = text.find(',');
  // For "10,20,3" comma is 2 and second is 5, so y is the two characters from 3. A fourth number
  // stays in the radius text, where its comma fails the digit test.
  const std::size_t second = comma == std::string::npos ? comma : text.find(',', comma + 1);
  PixelPosition parsed;
  const bool ok = comma != std::string::npos && ParseCoordinate(text.substr(0, comma), &parsed.x) &&
                  ParseCoordinate(text.substr(comma + 1, second == std::string::npos ? second : second - comma - 1),
                                  &parsed.y) &&
                  (second == std::string::npos || ParseCoordinate(text.substr(second + 1), &parsed.radius));
  if (!ok) return "expected X,Y or X,Y,RADIUS: the column and row of a pixel, from 0, and a radius in pixels";
  *position = parsed;
  return {};
}

PickedColour PickColour(const Picture& picture, const PixelPosition& position, const std::string& input) {
  if (position.x >= picture.Width() || position.y >= picture.Height()) {
    throw CliError(input + ": --pick " + std::to_string(position.x) + "," + std::to_string(position.y) +
                       " lies outside the picture (" + std::to_string(picture.Width()) + " x " +
                       std::to_string(picture.Height()) + ")",
                   kExitUsage);
  }
  // A read of its own, down to the disc's last row: the render's read of
  // the picture starts only once the colour is set.
  Picture probe = picture.Reopen();
  const PixelLayout& layout = probe.Layout();
  const int64_t radius = position.radius;
  const int top = int(std::max<int64_t>(0, position.y - radius));
  const int bottom = int(std::min<int64_t>(probe.Height() - 1, position.y + radius));
  std::array<uint64_t, 3> sums{};
  PickedColour picked;
  for (int y = top; y <= bottom; ++y) {
    std::size_t rowBytes = 0;
    // Rows are asked for one at a time from top to bottom, so even a large disc needs no buffer of
    // its own.
    const uint8_t* row = probe.DecodeRows(y, 1, &rowBytes);
    // The disc's half-width on this row: the largest dx with dx² + dy² <= r².
    const int64_t dy = y - position.y;
    // The root is only a first guess, since a double can't hold every large square; the two loops
    // settle it in whole numbers. With radius 3, rows at dy 0, 1, 2 and 3 get half-widths 3, 2, 2
    // and 0, which makes 7 + 2 x (5 + 5 + 1) = 29 pixels.
    int64_t half = int64_t(std::sqrt(double(radius * radius - dy * dy)));
    while (half * half + dy * dy > radius * radius) --half;
    while ((half + 1) * (half + 1) + dy * dy <= radius * radius) ++half;
    const int left = int(std::max<int64_t>(0, position.x - half));
    const int right = int(std::min<int64_t>(probe.Width() - 1, position.x + half));
    for (int x = left; x <= right; ++x) {
      const std::size_t first = std::size_t(x) * layout.Bands();
      for (int c = 0; c < 3; ++c) {
        // A grey picture has its one sample read three times, and a band after the colours, such
        // as alpha, is left out of the sums.
        const std::size_t sample = first + (layout.colourChannels == 1 ? 0 : std::size_t(c));
        uint16_t value = row[sample];
        if (layout.bitsPerSample == 16) std::memcpy(&value, row + 2 * sample, 2);
        sums[std::size_t(c)] += value;
      }
    }
    picked.pixels += right - left + 1;
  }
  const double maximum = layout.bitsPerSample == 8 ? 255.0 : 65535.0;
  // The centre lies inside the picture, so at least one pixel was counted and the divisor is not
  // zero.
  for (std::size_t c = 0; c < 3; ++c) picked.colour[c] = double(sums[c]) / (double(picked.pixels) * maximum);
  return picked;
}

std::string DescribePick(const PickedColour& picked, const PixelPosition& position, const std::string& input) {
  int levels[3];
  for (int c = 0; c < 3; ++c) levels[c] = int(std::trunc(255.0 * picked.colour[std::size_t(c)]));
  char text[160];
  std::snprintf(text, sizeof text, "%d,%d,%d of 255 (#%02X%02X%02X), %.4g,%.4g,%.4g of 1", levels[0], levels[1],
                levels[2], levels[0], levels[1], levels[2], picked.colour[0], picked.colour[1], picked.colour[2]);
  const std::string where = std::to_string(position.x) + "," + std::to_string(position.y);
  const std::string around = position.radius == 0 ? std::string()
                                                  : " (radius " + std::to_string(position.radius) + ", " +
                                                        std::to_string(picked.pixels) + " pixels)";
  return input + ": --pick " + where + around + ": " + text;
}

}  // namespace ipmhost
