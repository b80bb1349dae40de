// PlaneBlock: the pixels of one rectangle of an image, stored plane after
// plane, with guard bytes all around: padding after every row, a gap between
// planes, and a margin before the first and after the last plane. All of that
// padding holds a position-dependent pattern, so a write that lands outside
// the pixels shows up in DamagedGuard().
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "module/ipm_records.h"

namespace ipm::host {

struct BlockPadding {
  int32_t rowBytes = 16;   // after the last sample of every row
  int32_t planeGap = 64;   // between the last row of a plane and the next plane
  int32_t margin = 64;     // before plane 0 and after the last plane
};

// What a new block's pixels hold: zeros, or anything (for an owner that
// fills every pixel before it is read, such as a work image with its
// unwritten pattern). Big blocks of the second kind may reuse the memory of
// one released before, samples and all; the guards are always filled anew.
enum class BlockPixels { kZeroed, kAnything };

class PlaneBlock {
 public:
  // `area` is in image coordinates; the block addresses pixels by them.
  PlaneBlock(const ipmRect& area, int planes, int sampleBytes, const BlockPadding& padding,
             BlockPixels pixels = BlockPixels::kZeroed);
  PlaneBlock(const PlaneBlock&) = delete;
  PlaneBlock& operator=(const PlaneBlock&) = delete;

  const ipmRect& Area() const { return area_; }
  int Planes() const { return planes_; }
  int SampleBytes() const { return sampleBytes_; }
  int32_t RowStride() const { return rowStride_; }
  int32_t PlaneStride() const { return planeStride_; }

  uint8_t* At(int plane, int32_t x, int32_t y) {
    return bytes_.get() + Offset(plane, x, y);
  }
  const uint8_t* At(int plane, int32_t x, int32_t y) const {
    return bytes_.get() + Offset(plane, x, y);
  }

  // The whole block as a tile. One-plane blocks are lent with plane stride 0,
  // so the three planes a module addresses are the same memory.
  ipmTile Tile();

  // Empty while every guard byte holds its pattern; otherwise where the first
  // damaged byte lies and how many bytes are damaged. Rows given up with
  // DiscardRows are no longer looked at.
  std::string DamagedGuard() const;

  // Gives up the pixels of rows [Area().y, endRow) of every plane: nothing
  // will read or write them again. Their guards are checked first (the
  // result, as DamagedGuard gives it, is returned), then the memory pages
  // that lie wholly inside those rows go back to the system where blocks
  // come from it; elsewhere the rows' samples are cleared. What reads
  // them afterwards finds zeros (or, on the mapped pages they share with
  // rows still in use, their old samples).
  std::string DiscardRows(int32_t endRow);

  // Bytes of pixels only (no padding), for checksums of unchanged images.
  uint64_t PixelHash() const;

 private:
  size_t Offset(int plane, int32_t x, int32_t y) const {
    return margin_ + size_t(plane) * size_t(planeStride_) +
           size_t(y - area_.y) * size_t(rowStride_) + size_t(x - area_.x) * size_t(sampleBytes_);
  }
  void FillGuards();
  // DamagedGuard over the paddings of rows [firstRow, endRow) (counted from
  // the block's top), and over the margins and gaps when endRow is the end.
  std::string DamagedGuardFrom(int32_t firstRow, int32_t endRow) const;

  ipmRect area_;
  int planes_;
  int sampleBytes_;
  int32_t rowBytes_;     // samples of one row, in bytes
  int32_t rowStride_;
  int32_t planeStride_;
  size_t margin_;
  size_t size_;
  int32_t discardedRows_ = 0;  // rows of each plane given up, from the top
  struct Release {
    size_t size;
    bool mapped;    // straight from the system, not from the heap
    bool reusable;  // BlockPixels::kAnything: may serve a later block
    void operator()(uint8_t* bytes) const;
  };
  std::unique_ptr<uint8_t, Release> bytes_;
};

}  // namespace ipm::host
