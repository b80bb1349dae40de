// TileReader: a row cursor over a host image that reads across the host's
// tiles and replicates the nearest edge pixel of the same row outside the
// image (rows above or below read the first or last row).
//
// Besides the pixel-by-pixel Advance, the reader hands out runs: stretches of
// pixels that share one step (0 inside a replicated margin, one sample inside
// a tile), so kernels can walk them in tight loops. Advancing by a run is
// exactly the same as that many single Advance calls.
#pragma once

#include <cstdint>

#include "module/ipm_records.h"

namespace ipm {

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
  void EnterTile(const ipmTile* tile);
  void PointAtNothing();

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

}  // namespace ipm
