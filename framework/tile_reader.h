// TileReader: a row cursor over a host image that reads across the host's
// tiles and replicates the nearest edge pixel of the same row outside the
// image (rows above or below read the first or last row).
//
// Besides the pixel-by-pixel Advance, the reader hands out runs: stretches of
// pixels that share one step (0 inside a replicated margin, one sample inside
// a tile), so kernels can walk them in tight loops. Advancing by a run is
// exactly the same as that many single Advance calls.
//
// Defined here whole, inline, in the level namespace: every level's kernel
// unit compiles its own copy (framework/kernel_level.h).
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>

#include "framework/kernel_level.h"
#include "module/ipm_records.h"

namespace ipm {
inline namespace IPM_LEVEL_NAMESPACE {

class TileReader {
 public:
  // Locks as the host's probe tile allows: one lock for the whole clamped
  // rectangle when the probe covers it, else one lock per row strip.
  TileReader(ipmImage* image, const ipmRect& rect, int32_t sampleBytes);
  ~TileReader() { Release(); }
  TileReader(const TileReader&) = delete;
  TileReader& operator=(const TileReader&) = delete;

  void BeginRow(int32_t row, int32_t x);
  void Advance();
  // Equivalent to `count` Advance calls; count must not exceed RunLength().
  void AdvanceBy(int32_t count);

  // Pixels readable from the cursor with the current step, capped at `limit`.
  int32_t RunLength(int32_t limit) const {
    return remaining_ >= limit ? limit : remaining_ + 1;
  }
  int32_t Step() const { return step_; }  // bytes: 0 or the sample size
  const uint8_t* Plane0() const { return cursor_; }
  int32_t PlaneStride() const { return planeStride_; }

  // Unlocks the set the reader holds, if any.
  void Release();

 private:
  void Lock(const ipmRect& rect);
  void PointAtNothing();

  static int32_t ClampInt(int64_t v, int32_t lo, int32_t hi) {
    return int32_t(std::clamp<int64_t>(v, lo, hi));
  }
  static bool Contains(const ipmRect& bounds, int32_t x, int32_t y, int32_t w, int32_t h) {
    return bounds.x <= x && bounds.y <= y && int64_t(bounds.x) + bounds.width >= int64_t(x) + w &&
           int64_t(bounds.y) + bounds.height >= int64_t(y) + h;
  }

  // Read when the host hands out no pixels at all: black, in every plane.
  alignas(8) static constexpr uint8_t kNoPixels[8] = {};

  ipmImage* image_;
  int32_t sampleBytes_;
  int32_t width_ = 0, height_ = 0;
  int32_t x0_ = 0, y0_ = 0, w0_ = 0, h0_ = 0;
  bool covering_ = false;
  bool locked_ = false;
  ipmTileSet set_{};
  const ipmTile* tile_ = nullptr;
  int32_t tilesAfter_ = 0;
  int32_t planeStride_ = 0;
  int32_t row_ = 0;
  int32_t rowInTile_ = 0;

  const uint8_t* cursor_ = nullptr;
  int32_t remaining_ = 0;
  int32_t step_ = 0;
};

inline TileReader::TileReader(ipmImage* image, const ipmRect& rect, int32_t sampleBytes)
    : image_(image), sampleBytes_(sampleBytes) {
  PointAtNothing();
  if (image_ == nullptr || image_->operations == nullptr) return;
  width_ = image_->width;
  height_ = image_->height;
  if (width_ <= 0 || height_ <= 0) return;

  x0_ = ClampInt(rect.x, 0, width_ - 1);
  y0_ = ClampInt(rect.y, 0, height_ - 1);
  w0_ = ClampInt(std::max<int64_t>(int64_t(rect.x) + rect.width - x0_, 1), 1, width_ - x0_);
  h0_ = ClampInt(std::max<int64_t>(int64_t(rect.y) + rect.height - y0_, 1), 1, height_ - y0_);

  Lock(ipmRect{x0_, y0_, 1, 1});
  if (locked_ && Contains(set_.bounds, x0_, y0_, w0_, h0_)) {
    covering_ = true;
    tile_ = set_.tiles;
    tilesAfter_ = 0;
    planeStride_ = tile_->planeStride;
  } else {
    Release();
  }
}

inline void TileReader::Lock(const ipmRect& rect) {
  set_ = ipmTileSet{};
  image_->operations->LockRegion(image_, &rect, ipmLockRead, &set_);
  locked_ = true;
  // A set without tiles is still a lock to give back, but nothing to read.
  if (set_.count <= 0 || set_.tiles == nullptr) set_.bounds = ipmRect{0, 0, 0, 0};
}

inline void TileReader::Release() {
  if (!locked_) return;
  image_->operations->UnlockRegion(image_, &set_);
  locked_ = false;
  covering_ = false;
  tile_ = nullptr;
}

inline void TileReader::PointAtNothing() {
  tile_ = nullptr;
  cursor_ = kNoPixels;
  planeStride_ = 0;
  step_ = 0;
  remaining_ = INT32_MAX;
}

inline void TileReader::BeginRow(int32_t row, int32_t x) {
  if (width_ <= 0 || height_ <= 0) return PointAtNothing();
  if (!covering_) {
    const int32_t cx = ClampInt(x, 0, width_ - 1);
    const int32_t r = ClampInt(row, 0, height_ - 1);
    if (!locked_ || r < set_.bounds.y || int64_t(r) >= int64_t(set_.bounds.y) + set_.bounds.height) {
      Release();
      Lock(ipmRect{cx, r, x0_ + w0_ - cx, 1});
    }
    if (set_.count <= 0 || set_.tiles == nullptr) return PointAtNothing();
    tile_ = set_.tiles;
    tilesAfter_ = set_.count - 1;
    while (tilesAfter_ > 0 && int64_t(cx) >= int64_t(tile_->x) + tile_->width) {
      ++tile_;
      --tilesAfter_;
    }
    planeStride_ = tile_->planeStride;
  }
  if (tile_ == nullptr || tile_->width <= 0 || tile_->height <= 0) return PointAtNothing();

  row_ = row;
  rowInTile_ = ClampInt(int64_t(row) - tile_->y, 0, tile_->height - 1);
  const int64_t a = int64_t(x) - tile_->x;
  cursor_ = tile_->data + int64_t(rowInTile_) * tile_->rowStride +
            int64_t(ClampInt(a, 0, tile_->width - 1)) * sampleBytes_;
  if (a < 0) {
    remaining_ = ClampInt(-a - 1, 0, INT32_MAX);
    step_ = 0;
  } else if (a < tile_->width) {
    step_ = sampleBytes_;
    remaining_ = int32_t(tile_->width - a - 1);
  } else {
    remaining_ = INT32_MAX;
    step_ = 0;
  }
}

inline void TileReader::Advance() {
  if (--remaining_ >= 0) {
    cursor_ += step_;
    return;
  }
  if (tile_ == nullptr) {
    remaining_ = INT32_MAX;
    return;
  }
  if (step_ == 0) {
    // Leaving the left margin: the pointer already sits on the first pixel.
    step_ = sampleBytes_;
    remaining_ = tile_->width - 1;
  } else {
    // On into the next tile of the row; empty tiles hold nothing to read.
    while (tilesAfter_ > 0) {
      ++tile_;
      --tilesAfter_;
      if (tile_->width > 0 && tile_->height > 0) {
        planeStride_ = tile_->planeStride;
        rowInTile_ = ClampInt(int64_t(row_) - tile_->y, 0, tile_->height - 1);
        cursor_ = tile_->data + int64_t(rowInTile_) * tile_->rowStride;
        step_ = sampleBytes_;
        remaining_ = tile_->width - 1;
        return;
      }
    }
    // Past the last tile: the last pixel repeats.
    step_ = 0;
    remaining_ = INT32_MAX;
  }
}

inline void TileReader::AdvanceBy(int32_t count) {
  if (count <= 0) return;
  if (count <= remaining_) {
    remaining_ -= count;
    cursor_ += int64_t(step_) * count;
    return;
  }
  // count == remaining + 1: walk to the run's last pixel, then step over the edge.
  cursor_ += int64_t(step_) * remaining_;
  remaining_ = 0;
  Advance();
}

}  // namespace IPM_LEVEL_NAMESPACE
}  // namespace ipm
