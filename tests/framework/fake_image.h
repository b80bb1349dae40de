// A small host image for the framework's unit tests: planar samples cut into
// a grid of tiles, each tile its own allocation with its own row stride, and
// a log of every lock.
#pragma once

#include <cstdint>
#include <vector>

#include "module/ipm_records.h"

namespace fake {

class Image {
 public:
  // tileWidth/tileHeight 0: one tile over the whole image.
  Image(int32_t width, int32_t height, int32_t pixelType, int32_t tileWidth = 0, int32_t tileHeight = 0);
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  ipmImage* Record() { return &holder_.record; }
  int32_t Channels() const { return channels_; }
  uint32_t Get(int32_t x, int32_t y, int32_t plane) const;
  void Set(int32_t x, int32_t y, int32_t plane, uint32_t value);
  // Sample value v(x, y, plane) = (x * 7 + y * 13 + plane * 101) within the sample range.
  void FillPattern();

  int32_t OpenLocks() const { return openLocks_; }
  const std::vector<ipmRect>& Locks() const { return locks_; }

  static int32_t IPM_CALL Lock(ipmImage* image, const ipmRect* rect, int32_t mode, ipmTileSet* set);
  static int32_t IPM_CALL Unlock(ipmImage* image, ipmTileSet* set);

 private:
  struct Tile {
    ipmTile record;
    std::vector<uint8_t> bytes;
  };
  uint8_t* At(int32_t x, int32_t y, int32_t plane);
  const uint8_t* At(int32_t x, int32_t y, int32_t plane) const;

  // The callbacks find the image again from the record they are handed.
  struct Holder {
    ipmImage record;
    Image* owner;
  };
  Holder holder_{};
  ipmImage& record_ = holder_.record;
  int32_t channels_;
  int32_t sampleBytes_;
  int32_t tileWidth_, tileHeight_, columns_, rows_;
  std::vector<Tile> tiles_;
  std::vector<std::vector<ipmTile>> lent_;
  int32_t openLocks_ = 0;
  std::vector<ipmRect> locks_;
};

}  // namespace fake
