/*
 * Simulates a host image in memory as a grid of separately allocated tiles, and lends those tiles
 * out through the two callbacks stored in its record. The constructor fixes the grid and gives
 * each tile its own strides; At turns an image position into an address inside one tile, and Get,
 * Set and FillPattern go through it. Lock passes out copies of the tile records that still point
 * at the same samples, so writes through a lock show up in Get. It also logs the rectangle and
 * raises a counter that Unlock lowers.
 */
#include "fake_image.h"

#include <algorithm>
#include <cstring>

namespace fake {
namespace {
const ipmImageOperations kOperations = {&Image::Lock, &Image::Unlock};
}  // namespace

Image::Image(int32_t width, int32_t height, int32_t pixelType, int32_t tileWidth, int32_t tileHeight)
    : channels_(pixelType == 24 || pixelType == 48 ? 3 : 1),
      sampleBytes_(pixelType == 16 || pixelType == 48 ? 2 : 1),
      tileWidth_(tileWidth > 0 ? tileWidth : width),
      tileHeight_(tileHeight > 0 ? tileHeight : height) {
  holder_.owner = this;
  record_.width = width;
  record_.height = height;
  record_.pixelType = pixelType;
  record_.operations = &kOperations;
  // Rounded up, so a remainder gets its own narrower tile: a width of 19 with tiles of 5 gives 4
  // columns, the last one 4 wide.
  columns_ = (width + tileWidth_ - 1) / tileWidth_;
  rows_ = (height + tileHeight_ - 1) / tileHeight_;
  for (int32_t ty = 0; ty < rows_; ++ty) {
    for (int32_t tx = 0; tx < columns_; ++tx) {
      Tile t;
      const int32_t w = std::min(tileWidth_, width - tx * tileWidth_);
      const int32_t h = std::min(tileHeight_, height - ty * tileHeight_);
      // Odd padding per tile: a reader that keeps the previous tile's strides reads garbage.
      const int32_t rowStride = w * sampleBytes_ + 3 + 2 * (tx % 3);
      const int32_t planeStride = channels_ == 3 ? rowStride * h + 5 : 0;
      // Samples and padding alike start as 0xEE, which lets a test tell a sample nobody wrote from
      // a written one.
      t.bytes.assign(size_t(planeStride * (channels_ - 1) + rowStride * h), 0xEE);
      t.record = {t.bytes.data(), planeStride, rowStride, tx * tileWidth_, ty * tileHeight_, w, h};
      tiles_.push_back(std::move(t));
    }
  }
}

uint8_t* Image::At(int32_t x, int32_t y, int32_t plane) {
  // No range check: x and y must lie inside the image, or the index picks a wrong tile or none.
  Tile& t = tiles_[size_t((y / tileHeight_) * columns_ + x / tileWidth_)];
  const ipmTile& r = t.record;
  return r.data + (channels_ == 3 ? plane : 0) * r.planeStride + (y - r.y) * r.rowStride +
         (x - r.x) * sampleBytes_;
}
const uint8_t* Image::At(int32_t x, int32_t y, int32_t plane) const {
  return const_cast<Image*>(this)->At(x, y, plane);
}

uint32_t Image::Get(int32_t x, int32_t y, int32_t plane) const {
  const uint8_t* p = At(x, y, plane);
  if (sampleBytes_ == 1) return *p;
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

void Image::Set(int32_t x, int32_t y, int32_t plane, uint32_t value) {
  uint8_t* p = At(x, y, plane);
  if (sampleBytes_ == 1) {
    *p = uint8_t(value);
  } else {
    const auto v = uint16_t(value);
    std::memcpy(p, &v, 2);
  }
}

void Image::FillPattern() {
  const uint32_t range = sampleBytes_ == 1 ? 256 : 65536;
  for (int32_t y = 0; y < record_.height; ++y) {
    for (int32_t x = 0; x < record_.width; ++x) {
      for (int32_t p = 0; p < channels_; ++p) Set(x, y, p, uint32_t(x * 7 + y * 13 + p * 101) * 97 % range);
    }
  }
}

int32_t IPM_CALL Image::Lock(ipmImage* image, const ipmRect* rect, int32_t, ipmTileSet* set) {
  // The record is the first member of Holder, so both share one address. A member placed before it
  // would break this cast.
  Image* self = reinterpret_cast<Holder*>(image)->owner;
  self->locks_.push_back(*rect);
  ++self->openLocks_;
  std::vector<ipmTile> lent;
  int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
  for (const Tile& t : self->tiles_) {
    const ipmTile& r = t.record;
    // Tiles are lent whole, not cropped. Edges are half-open, so a tile that ends exactly at
    // rect->x is left out.
    if (r.x + r.width <= rect->x || r.x >= rect->x + rect->width || r.y + r.height <= rect->y ||
        r.y >= rect->y + rect->height) {
      continue;
    }
    lent.push_back(r);
    x0 = std::min(x0, r.x);
    y0 = std::min(y0, r.y);
    x1 = std::max(x1, r.x + r.width);
    y1 = std::max(y1, r.y + r.height);
  }
  // The list has to outlive this call because set->tiles points into it. When lent_ grows, the
  // inner vectors are moved and keep their buffers, so the pointers of earlier locks stay valid.
  self->lent_.push_back(std::move(lent));
  std::vector<ipmTile>& tiles = self->lent_.back();
  set->count = int32_t(tiles.size());
  set->tiles = tiles.empty() ? nullptr : tiles.data();
  set->bounds = tiles.empty() ? ipmRect{0, 0, 0, 0} : ipmRect{x0, y0, x1 - x0, y1 - y0};
  return 0;
}

int32_t IPM_CALL Image::Unlock(ipmImage* image, ipmTileSet*) {
  --reinterpret_cast<Holder*>(image)->owner->openLocks_;
  return 0;
}

}  // namespace fake
