// PlaneBlock: the pixels of one rectangle of an image, stored plane after
// plane in one allocation, with the padding its owner asks for: after every
// row, between planes, and a margin before the first and after the last
// plane (the checking layer keeps guard bytes there, guard_bytes.h; an image
// that trusts its modules asks for none).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "module/ipm_records.h"

namespace ipm::host {

struct BlockPadding {
  int32_t rowBytes = 0;  // after the last sample of every row
  int32_t planeGap = 0;  // between the last row of a plane and the next plane
  int32_t margin = 0;    // before plane 0 and after the last plane
};

// What a new block's pixels hold: zeros, or anything (for an owner that
// fills every pixel before it is read, such as a work image with its
// unwritten pattern). Big blocks of the second kind may reuse the memory of
// one released before, samples and padding and all.
enum class BlockPixels { kZeroed, kAnything };

// Whether a big block asks the system for huge pages (fewer page faults as
// it is first written) or keeps to small ones (its memory comes in, and
// goes, a page at a time).
enum class BlockPages { kHuge, kSmall };

class PlaneBlock {
 public:
  // `area` is in image coordinates; the block addresses pixels by them.
  PlaneBlock(const ipmRect& area, int planes, int sampleBytes, const BlockPadding& padding,
             BlockPixels pixels = BlockPixels::kZeroed, BlockPages pages = BlockPages::kHuge);
  PlaneBlock(const PlaneBlock&) = delete;
  PlaneBlock& operator=(const PlaneBlock&) = delete;

  const ipmRect& Area() const { return area_; }
  int Planes() const { return planes_; }
  int SampleBytes() const { return sampleBytes_; }
  int32_t RowStride() const { return rowStride_; }
  int32_t PlaneStride() const { return planeStride_; }
  int32_t RowBytes() const { return rowBytes_; }  // the samples of one row, without padding
  size_t Margin() const { return margin_; }
  // The whole allocation, padding included, for the checking layer.
  uint8_t* Bytes() { return bytes_.get(); }
  const uint8_t* Bytes() const { return bytes_.get(); }
  size_t Size() const { return size_; }
  int32_t DiscardedRows() const { return discardedRows_; }

  uint8_t* At(int plane, int32_t x, int32_t y) {
    return bytes_.get() + Offset(plane, x, y);
  }
  const uint8_t* At(int plane, int32_t x, int32_t y) const {
    return bytes_.get() + Offset(plane, x, y);
  }

  // The whole block as a tile. One-plane blocks are lent with plane stride 0,
  // so the three planes a module addresses are the same memory.
  ipmTile Tile();

  // Gives up the pixels of rows [Area().y, endRow) of every plane: nothing
  // will read or write them again. The memory pages that lie wholly inside
  // those rows (or, once every row is given up, inside the whole block,
  // padding included) go back to the system where blocks come from it;
  // elsewhere the rows' samples are cleared. What reads them afterwards finds zeros
  // (or, on the mapped pages they share with rows still in use, their old
  // samples). The rows from DiscardedRows() on are the ones still held.
  void DiscardRows(int32_t endRow);

  // Bytes of pixels only (no padding), for checksums of unchanged images.
  uint64_t PixelHash() const;

 private:
  size_t Offset(int plane, int32_t x, int32_t y) const {
    return margin_ + size_t(plane) * size_t(planeStride_) +
           size_t(y - area_.y) * size_t(rowStride_) + size_t(x - area_.x) * size_t(sampleBytes_);
  }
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
