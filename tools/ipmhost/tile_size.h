// The tile size of the request grid (--tile): the host renders rectangles of
// this size from the top-left corner in raster order, the last column and
// row cut at the image's edge.
#pragma once

#include <cstdint>
#include <string>

namespace ipmcli {

struct TileSize {
  int32_t width = 0;  // 0 × 0: the whole image as one request
  int32_t height = 0;

  bool WholeImage() const { return width == 0 || height == 0; }
  // 512 × 512: large enough that a filter's margins (up to 100 pixels a
  // side) cost little, small enough that every core gets work on a photo.
  static TileSize Default() { return {512, 512}; }
};

// Parses "WxH", "W" (a square) or "0". Empty string on success, else why not.
std::string ParseTileSize(const std::string& text, TileSize* size);

}  // namespace ipmcli
