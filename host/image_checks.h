// ImageChecks: the checking layer of a host image, for the tests, the
// conformance program and `ipmhost --check`; an image that trusts its
// modules has none and pays for none of it. What it catches a module at:
//  - writes outside the pixels: guard bytes around every block
//    (guard_bytes.h), with padding that differs from tile to tile, so that
//    a reader that keeps the strides of the previous tile reads the wrong
//    samples;
//  - writes outside the locked rectangle: write locks go through a guarded
//    staging copy of the rectangle, whose guards are checked at unlock
//    (unless the image lends its own block in place,
//    HostImage::LendWritesInPlace);
//  - pixels left unwritten: a position-dependent pattern that tells written
//    samples from unwritten ones, put in at once (a destination before a
//    render) or at the first use of the pixels (a work image, whose blur
//    then writes first where it writes at all);
//  - misuse of locks and records, reported to the image's host as
//    violations by the image store.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/host_image.h"
#include "host/plane_block.h"
#include "module/ipm_records.h"

namespace ipm::host {

class ImageChecks {
 public:
  ImageChecks() = default;
  virtual ~ImageChecks() = default;
  ImageChecks(const ImageChecks&) = delete;
  ImageChecks& operator=(const ImageChecks&) = delete;

  // The checks of a work image made to imitate this one's image.
  virtual std::unique_ptr<ImageChecks> ForWorkImage() const { return std::make_unique<ImageChecks>(); }
  // Whether locks of `mode` lend tiles (a host with no pixels to lend
  // gives sets without tiles, which are still locks to give back).
  virtual bool LendsTiles(int32_t mode) const {
    (void)mode;
    return true;
  }

  // --- asked by the image store
  void Attach(HostImage& image) { image_ = &image; }
  // The padding of the block of tile (column, row) (0, 0 for an image in
  // one block), and of a staging copy.
  BlockPadding PaddingOf(const ImageLayout& layout, int32_t column, int32_t row) const;
  BlockPadding StagingPadding() const;
  void BlockMade(PlaneBlock& block) const;
  // A staging copy back from its write lock, before its samples go into
  // the image: what the module wrote outside the rectangle is logged.
  void StagingReturned(const PlaneBlock& staging);
  // Rows [.., endRow) of `block` are about to be given up: their guards are
  // looked at now.
  void RowsGivingUp(const PlaneBlock& block, int32_t endRow);
  // Before any access to the pixels: a deferred pattern goes in now.
  void BeforeAccess() const {
    if (fillPending_.load(std::memory_order_acquire)) SettleFill();
  }

  // --- the unwritten pattern
  void FillUnwritten();
  // FillUnwritten deferred to the first access to the pixels, or, when
  // FillUnwrittenOutside comes first (from a service about to write a
  // rectangle whole), done only outside that rectangle: a work image that
  // the blur fills at once then costs no fill at all.
  void FillUnwrittenOnFirstUse() { fillPending_ = true; }
  void FillUnwrittenOutside(const ipmRect& area);
  bool IsUnwritten(int32_t x, int32_t y) const;  // every plane still holds the pattern
  uint16_t UnwrittenSample(int32_t x, int32_t y, int plane) const;

  // Empty while every guard is intact; otherwise one line per damaged block
  // and per stray write caught at unlock or when rows were given up.
  std::vector<std::string> CheckGuards() const;

 private:
  void SettleFill() const;
  // The pattern over `area`, inside the image's extent.
  void FillPattern(const ipmRect& area) const;
  void LogDamage(const std::string& what);

  HostImage* image_ = nullptr;
  mutable std::atomic<bool> fillPending_{false};
  mutable std::mutex fillMutex_;
  mutable std::mutex strayMutex_;
  std::vector<std::string> strayWrites_;
};

// An image with the checking layer (HostImage::Create with ImageChecks).
std::unique_ptr<HostImage> CreateCheckedImage(int32_t pixelType, int32_t width, int32_t height,
                                              const ImageLayout& layout = {},
                                              std::string* error = nullptr);

}  // namespace ipm::host
