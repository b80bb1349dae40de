// The tile size of the request grid (--tile): the host renders rectangles of
// this size from the top-left corner in raster order, the last column and
// row cut at the image's edge.
#pragma once

#include <cstdint>
#include <string>

namespace ipmhost {

struct TileSize {
  int32_t width = 0;  // 0 × 0: the whole image as one request
  int32_t height = 0;
  // "auto": the host's choice for the filter and picture
  // (ipm::embed::TileGrid::Auto: full-width strips for filters without
  // margins, blocks for the others).
  bool hostChoice = false;

  bool WholeImage() const { return !hostChoice && (width == 0 || height == 0); }
  static TileSize Default() { return {0, 0, true}; }
};

// Parses "WxH", "W" (a square), "0" or "auto". Empty string on success, else
// why not.
std::string ParseTileSize(const std::string& text, TileSize* size);

}  // namespace ipmhost
