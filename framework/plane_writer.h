// PlaneWriter: stages destination samples per colour plane and copies them
// into the destination in runs whose full blocks start on 64-byte (SSE2:
// 128-byte) boundaries. The whole rectangle is written through the first tile
// of one write lock.
#pragma once

#include <algorithm>
#include <cstdint>

#include "framework/implementation.h"
#include "framework/kernel_level.h"
#include "framework/plane_store.h"
#include "module/ipm_records.h"

namespace ipm {
inline namespace IPM_LEVEL_NAMESPACE {

template <class Level, class Sample>
class PlaneWriter {
 public:
  static constexpr int32_t kBlockBytes = Level::kBlockBytes;
  static constexpr int32_t kSampleBytes = int32_t(sizeof(Sample));
  static constexpr int32_t kFullCapacity = kBlockBytes / kSampleBytes;

  PlaneWriter(ipmImage* image, const ipmRect& rect) : image_(image) {
    if (image_ == nullptr || image_->operations == nullptr) return;
    image_->operations->LockRegion(image_, &rect, ipmLockWrite, &set_);
    locked_ = true;
    if (set_.count <= 0 || set_.tiles == nullptr) return;
    tile_ = set_.tiles[0];
    // A first tile that does not cover the rectangle would make the writes
    // land outside the host's memory: then nothing is written.
    writable_ = rect.width <= 0 || rect.height <= 0 ||
                (tile_.data != nullptr && tile_.x <= rect.x && tile_.y <= rect.y &&
                 int64_t(tile_.x) + tile_.width >= int64_t(rect.x) + rect.width &&
                 int64_t(tile_.y) + tile_.height >= int64_t(rect.y) + rect.height);
  }
  ~PlaneWriter() { Finish(); }
  PlaneWriter(const PlaneWriter&) = delete;
  PlaneWriter& operator=(const PlaneWriter&) = delete;

  void BeginRow(int32_t row, int32_t x) {
    Flush();
    count_ = 0;
    if (!writable_) {
      capacity_ = kFullCapacity;
      return;
    }
    write_ = tile_.data + (int64_t(row) - tile_.y) * tile_.rowStride +
             (int64_t(x) - tile_.x) * kSampleBytes;
    const int32_t offset = int32_t(reinterpret_cast<uintptr_t>(write_) % uintptr_t(kBlockBytes));
    capacity_ = (kBlockBytes - offset) / kSampleBytes;
    // A pointer one byte short of a boundary leaves no room for a 16-bit
    // sample; that row then starts with a full block instead.
    if (capacity_ == 0) capacity_ = kFullCapacity;
  }

  void Put(Sample s0, Sample s1, Sample s2) {
    stage_[0][count_] = s0;
    stage_[1][count_] = s1;
    stage_[2][count_] = s2;
    if (++count_ == capacity_) Flush();
  }

  // Room left in the current run, and direct access to it for kernels that
  // fill a stretch at once; Commit(n) then stands for n Put calls.
  bool Writable() const { return writable_; }
  int32_t Space() const { return capacity_ - count_; }
  Sample* Staged(int plane) { return stage_[plane] + count_; }
  void Commit(int32_t n) {
    count_ += n;
    if (count_ == capacity_) Flush();
  }

  // What n Put calls with the samples at p0, p1, p2 do. A whole block goes
  // straight from the caller's samples to the destination, with the stores
  // Flush makes from the stage; only the pieces at a row's ends pass through
  // the stage.
  void PutRun(const Sample* p0, const Sample* p1, const Sample* p2, int32_t n) {
    const Sample* from[3] = {p0, p1, p2};
    while (n > 0) {
      const int32_t k = std::min(n, Space());
      if (k == kFullCapacity && writable_) {
        Store(from, k);
      } else {
        for (int plane = 0; plane < 3; ++plane) CopySamples(stage_[plane] + count_, from[plane], k);
        Commit(k);
      }
      for (const Sample*& f : from) f += k;
      n -= k;
    }
  }

  void Flush() {
    if (count_ > 0 && writable_) {
      const Sample* staged[3] = {stage_[0], stage_[1], stage_[2]};
      Store(staged, count_);
    }
    count_ = 0;
    capacity_ = kFullCapacity;
  }

  void Finish() {
    if (!locked_) return;
    if (count_ > 0) Flush();
    if (wrote_) PlaneStore<Level>::Fence();
    image_->operations->UnlockRegion(image_, &set_);
    locked_ = false;
  }

 private:
  // One run of `count` samples a plane into the destination: a full block
  // with the level's block stores, anything shorter with its partial copy.
  void Store(const Sample* const (&from)[3], int32_t count) {
    const int32_t bytes = count * kSampleBytes;
    for (int plane = 0; plane < 3; ++plane) {
      uint8_t* dst = write_ + int64_t(plane) * tile_.planeStride;
      const auto* src = reinterpret_cast<const uint8_t*>(from[plane]);
      if (count == kFullCapacity) {
        PlaneStore<Level>::Full(dst, src);
      } else {
        PlaneStore<Level>::Partial(dst, src, bytes);
      }
    }
    write_ += bytes;
    wrote_ = true;
  }

  // Fewer than a block's samples: no call into the C library for so few.
  static void CopySamples(Sample* to, const Sample* from, int32_t n) {
    for (int32_t i = 0; i < n; ++i) to[i] = from[i];
  }

  ipmImage* image_;
  ipmTileSet set_{};
  ipmTile tile_{};
  bool locked_ = false;
  bool writable_ = false;
  bool wrote_ = false;
  uint8_t* write_ = nullptr;
  int32_t capacity_ = kFullCapacity;
  int32_t count_ = 0;
  alignas(16) Sample stage_[3][kFullCapacity];
};

}  // namespace IPM_LEVEL_NAMESPACE
}  // namespace ipm
