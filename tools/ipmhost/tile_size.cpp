/*
 * Turns the text of a tile size into a TileSize, which is assigned only once the checks have
 * passed, so a refused text leaves the caller's size as it was.
 */
#include "tile_size.h"

#include <cerrno>
#include <cstdlib>

namespace ipmhost {
namespace {

bool ParseSide(const std::string& text, int32_t* side) {
  // strtol alone would take leading blanks, a sign or trailing text, so "-1", " 8" and an empty
  // side are refused first.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  errno = 0;
  const long value = std::strtol(text.c_str(), nullptr, 10);
  if (errno != 0 || value > 65536) return false;
  *side = static_cast<int32_t>(value);
  return true;
}

}  // namespace

std::string ParseTileSize(const std::string& text, TileSize* size) {
  if (text == "auto") {
    *size = TileSize::Default();
    return {};
  }
  const std::size_t cross = text.find_first_of("xX");
  TileSize parsed;
  if (cross == std::string::npos) {
    if (!ParseSide(text, &parsed.width)) return "expected WxH (e.g. 256x256), W, 0 or auto";
    parsed.height = parsed.width;
  } else if (!ParseSide(text.substr(0, cross), &parsed.width) || !ParseSide(text.substr(cross + 1), &parsed.height)) {
    return "expected WxH with whole numbers up to 65536 (e.g. 256x256), W, 0 or auto";
  }
  // WholeImage() holds when either side is 0, so "0x256" would otherwise quietly mean the whole
  // image.
  if ((parsed.width == 0) != (parsed.height == 0)) return "a tile side of 0 needs the other to be 0 too (0: whole image)";
  *size = parsed;
  return {};
}

}  // namespace ipmhost
