/*
 * Puts recognisable bytes in and around an image's pixels and later looks at what became of them.
 * Damage to guards in the blocks is found when CheckGuards visits them; damage in staging copies
 * or in rows about to go is logged at once in strayWrites_, under strayMutex_, and joins the same
 * report. The unwritten pattern is a hash of position, so it can be recomputed for comparison and
 * needs no stored copy. Its deferred fill is governed by fillPending_ and fillMutex_. Attach must
 * have set the image before the pattern or the reports are used.
 */
#include "host/image_checks.h"

#include <algorithm>
#include <cstring>

#include "host/guard_bytes.h"

namespace ipm::host {

// Tiles next to each other differ in both values: tile (0, 0) gets 16 row bytes and a gap of 64,
// tile (1, 0) gets 24 and 96, tile (0, 1) gets 32 and 96.
BlockPadding ImageChecks::PaddingOf(const ImageLayout& layout, int32_t column, int32_t row) const {
  BlockPadding padding;
  padding.margin = 64;
  if (layout.Tiled()) {
    // Tiles of one image differ in their padding, so a reader that keeps
    // the strides of the previous tile reads the wrong samples.
    padding.rowBytes = 16 + 8 * ((column + 2 * row) % 4);
    padding.planeGap = 64 + 32 * ((column + row) % 3);
  } else {
    // 24, not a multiple of 16: rows start at varying alignments.
    padding.rowBytes = 24;
    padding.planeGap = 64;
  }
  // Comes last because it overrides both branches. Packed rows leave no padding between rows; the
  // plane gap and the margin stay.
  if (layout.packedRows) padding.rowBytes = 0;
  return padding;
}

BlockPadding ImageChecks::StagingPadding() const {
  BlockPadding padding;
  padding.rowBytes = 16;
  padding.planeGap = 64;
  padding.margin = 64;
  return padding;
}

void ImageChecks::BlockMade(PlaneBlock& block) const { FillGuards(block); }

void ImageChecks::LogDamage(const std::string& what) {
  std::lock_guard<std::mutex> lock(strayMutex_);
  strayWrites_.push_back(image_->Name() + ": " + what);
}

void ImageChecks::StagingReturned(const PlaneBlock& staging) {
  const std::string damage = DamagedGuard(staging);
  if (!damage.empty()) LogDamage("write outside the locked rectangle " + ToString(staging.Area()) + ": " + damage);
}

// Must run before PlaneBlock::DiscardRows, which can hand back the padding along with the pages
// and so wipe out the evidence.
void ImageChecks::RowsGivingUp(const PlaneBlock& block, int32_t endRow) {
  const std::string damage = DamagedGuardOfRows(block, endRow);
  if (!damage.empty()) LogDamage("block " + ToString(block.Area()) + ": " + damage);
}

// Logged stray writes come first, then the blocks damaged now. The log is not emptied, so a second
// call reports the same strays again.
std::vector<std::string> ImageChecks::CheckGuards() const {
  std::vector<std::string> failures;
  image_->VisitBlocks([&](PlaneBlock& block) {
    const std::string damage = DamagedGuard(block);
    if (!damage.empty()) failures.push_back(image_->Name() + ": block " + ToString(block.Area()) + ": " + damage);
  });
  std::lock_guard<std::mutex> lock(strayMutex_);
  failures.insert(failures.begin(), strayWrites_.begin(), strayWrites_.end());
  return failures;
}

// FillPattern computes the same hash in steps, so a change to one must be made in both. MaxSample
// works as a bit mask: 255 keeps the low eight bits. In a one-channel image every plane number
// gives the pattern of plane 0.
uint16_t ImageChecks::UnwrittenSample(int32_t x, int32_t y, int plane) const {
  const int storagePlane = image_->Channels() == 1 ? 0 : plane;
  uint32_t h = uint32_t(x) * 0x9E3779B1u ^ uint32_t(y) * 0x85EBCA77u ^ uint32_t(storagePlane + 1) * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return uint16_t(h & image_->MaxSample());
}

// A pixel counts as written once any channel differs. One written with exactly the pattern's
// values is still taken for unwritten.
bool ImageChecks::IsUnwritten(int32_t x, int32_t y) const {
  for (int p = 0; p < image_->Channels(); ++p) {
    if (image_->Sample(x, y, p) != UnwrittenSample(x, y, p)) return false;
  }
  return true;
}

void ImageChecks::FillUnwritten() {
  std::lock_guard<std::mutex> lock(fillMutex_);
  FillPattern(image_->Extent());
  // Also cancels a deferred fill, which would otherwise overwrite samples written after this one.
  fillPending_ = false;
}

void ImageChecks::FillUnwrittenOutside(const ipmRect& area) {
  std::lock_guard<std::mutex> lock(fillMutex_);
  // With nothing pending the pixels may already hold real samples, which a fill would destroy.
  if (!fillPending_) return;
  const ipmRect& extent = image_->Extent();
  const ipmRect keep = Intersect(area, extent);
  if (IsEmpty(keep)) {
    FillPattern(extent);
  } else {
    const int32_t right = extent.x + extent.width, bottom = extent.y + extent.height;
    const int32_t keepRight = keep.x + keep.width, keepBottom = keep.y + keep.height;
    // Four strips around the kept rectangle. For an extent of 100 x 80 at (0, 0) and a kept 50 x
    // 40 at (20, 10): 100 x 10 above, 100 x 30 below, 20 x 40 left, 30 x 40 right. Strips of no
    // size are skipped by FillPattern. The kept part receives no pattern, so the caller must write
    // all of it.
    FillPattern(ipmRect{extent.x, extent.y, extent.width, keep.y - extent.y});
    FillPattern(ipmRect{extent.x, keepBottom, extent.width, bottom - keepBottom});
    FillPattern(ipmRect{extent.x, keep.y, keep.x - extent.x, keep.height});
    FillPattern(ipmRect{keepRight, keep.y, right - keepRight, keep.height});
  }
  fillPending_ = false;
}

void ImageChecks::SettleFill() const {
  std::lock_guard<std::mutex> lock(fillMutex_);
  // Asked again under the lock, since another thread may have filled while this one waited; a
  // second fill would erase what was written since.
  if (!fillPending_.load(std::memory_order_relaxed)) return;
  FillPattern(image_->Extent());
  // Cleared only after the fill. The release pairs with the acquire in BeforeAccess, so a thread
  // that sees false there also sees the filled samples without taking the mutex.
  fillPending_.store(false, std::memory_order_release);
}

void ImageChecks::FillPattern(const ipmRect& area) const {
  // UnwrittenSample run by run along each row, its hash taken apart: the
  // row's and the plane's terms once per row, the column's term stepped.
  // Straight into the blocks: the image's own accessors would wait for
  // this very fill, and the rows of a work image are never given up.
  if (IsEmpty(area)) return;
  const uint32_t mask = image_->MaxSample();
  const int sampleBytes = image_->SampleBytes();
  for (const auto& owned : image_->Blocks()) {
    PlaneBlock& block = *owned;
    const ipmRect part = Intersect(block.Area(), area);
    if (IsEmpty(part)) continue;
    for (int p = 0; p < image_->Channels(); ++p) {
      const uint32_t planeTerm = uint32_t(p + 1) * 0xC2B2AE3Du;
      for (int32_t y = part.y; y < part.y + part.height; ++y) {
        const uint32_t rowTerm = uint32_t(y) * 0x85EBCA77u ^ planeTerm;
        uint8_t* data = block.At(p, part.x, y);
        uint32_t columnTerm = uint32_t(part.x) * 0x9E3779B1u;
        // Adding the factor once per column equals multiplying it by x, since both wrap modulo
        // 2^32.
        for (int32_t i = 0; i < part.width; ++i, columnTerm += 0x9E3779B1u) {
          uint32_t h = columnTerm ^ rowTerm;
          h ^= h >> 15;
          h *= 0x2C1B3C6Du;
          h ^= h >> 12;
          const uint16_t v = uint16_t(h & mask);
          if (sampleBytes == 1) {
            data[i] = uint8_t(v);
          } else {
            std::memcpy(data + 2 * size_t(i), &v, 2);
          }
        }
      }
    }
  }
}

std::unique_ptr<HostImage> CreateCheckedImage(int32_t pixelType, int32_t width, int32_t height,
                                              const ImageLayout& layout, std::string* error) {
  return HostImage::Create(pixelType, width, height, layout, error, std::make_unique<ImageChecks>());
}

}  // namespace ipm::host
