/*
 * Holds an image's pixels in one block or a raster-ordered grid of tile blocks and lends them to
 * modules as tile sets. A read lock lends the blocks themselves once their rows are filled; a
 * write lock lends the single block or a staging copy that the unlock writes back. The optional
 * checking layer is consulted on padding, lending and staging, and without it misuse goes
 * unreported. One mutex guards the table of open locks and another the giving up of rows, while
 * direct sample access takes neither.
 */
#include "host/host_image.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "host/histogram.h"
#include "host/host_services.h"
#include "host/image_checks.h"
#include "host/live_records.h"
#include "host/reference_host.h"
#include "host/violation_log.h"

namespace ipm::host {
namespace {

constexpr uint32_t kImageMagic = 0x31474D49u;  // "IMG1"
constexpr int32_t kLockMagic = 0x4B434F4C;     // "LOCK", in the set's second unread field

// 0 stands for an unknown type, which is how Create recognises one.
int ChannelsOf(int32_t pixelType) {
  switch (pixelType) {
    case ipmPixelGrey8:
    case ipmPixelGrey16:
      return 1;
    case ipmPixelRGB24:
    case ipmPixelRGB48:
      return 3;
    default:
      return 0;
  }
}

// Unknown types also give 1, so a type has to pass ChannelsOf before this answer means anything.
int SampleBytesOf(int32_t pixelType) {
  return pixelType == ipmPixelGrey16 || pixelType == ipmPixelRGB48 ? 2 : 1;
}

uint16_t Load(const uint8_t* p, int sampleBytes) {
  if (sampleBytes == 1) return *p;
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

// An 8-bit store keeps the low byte alone: 256 is stored as 0.
void Store(uint8_t* p, int sampleBytes, uint16_t v) {
  if (sampleBytes == 1) {
    *p = uint8_t(v);
  } else {
    std::memcpy(p, &v, 2);
  }
}

}  // namespace

std::unique_ptr<HostImage> HostImage::Create(int32_t pixelType, int32_t width, int32_t height,
                                             ImageLayout layout, std::string* error) {
  return Create(pixelType, width, height, layout, error, nullptr);
}

std::unique_ptr<HostImage> HostImage::Create(int32_t pixelType, int32_t width, int32_t height,
                                             ImageLayout layout, std::string* error,
                                             std::unique_ptr<ImageChecks> checks) {
  auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = why;
    return nullptr;
  };
  if (ChannelsOf(pixelType) == 0) {
    return fail("unknown pixel type " + std::to_string(pixelType) +
                " (expected 8, 16, 24 or 48)");
  }
  if (width <= 0 || height <= 0) {
    return fail("image size " + std::to_string(width) + " x " + std::to_string(height) +
                " has no pixels");
  }
  // 0 x 0 means untiled, but 64 x 0 or -1 x 64 is refused here, since Tiled() needs both sides
  // positive. The divisions by tile size further down rest on Tiled() too.
  if ((layout.tileWidth != 0 || layout.tileHeight != 0) && !layout.Tiled()) {
    return fail("tile size " + std::to_string(layout.tileWidth) + " x " +
                std::to_string(layout.tileHeight) + " is not positive");
  }
  // Plane strides are 32-bit in the records the modules read; room for the
  // padding of a checked image too, so that checks never decide what fits.
  const int64_t planeBytes = (int64_t(width) * SampleBytesOf(pixelType) + 64) * height + 256;
  // With 16-bit samples, 30000 x 30000 needs (60000 + 64) * 30000 + 256 = 1801920256 bytes a plane
  // and fits; 40000 x 40000 needs 3202560256 and is refused.
  if (planeBytes > INT32_MAX) {
    return fail("image size " + std::to_string(width) + " x " + std::to_string(height) +
                " does not fit 32-bit strides");
  }
  return std::unique_ptr<HostImage>(new HostImage(pixelType, width, height, ipmRect{0, 0, width, height},
                                                  layout, false, std::move(checks)));
}

// An area wholly outside the source leaves an empty extent and no blocks. Such an image can still
// be locked, giving sets without tiles, but it has no sample to read or write.
std::unique_ptr<HostImage> HostImage::CreateWork(const HostImage& like, const ipmRect& area) {
  const ipmRect extent = Intersect(area, ipmRect{0, 0, like.Width(), like.Height()});
  std::unique_ptr<HostImage> image(new HostImage(like.PixelType(), like.Width(), like.Height(), extent,
                                                 like.layout_, true,
                                                 like.checks_ ? like.checks_->ForWorkImage() : nullptr));
  image->host_ = like.host_;
  return image;
}

// writesInPlace_ tests checks_ after the argument has been moved into it, so checks_ must stay
// declared before writesInPlace_ in the class.
HostImage::HostImage(int32_t pixelType, int32_t width, int32_t height, const ipmRect& extent,
                     ImageLayout layout, bool isWork, std::unique_ptr<ImageChecks> checks)
    : channels_(ChannelsOf(pixelType)),
      sampleBytes_(SampleBytesOf(pixelType)),
      extent_(extent),
      layout_(layout),
      isWork_(isWork),
      checks_(std::move(checks)),
      writesInPlace_(checks_ == nullptr) {
  record_ = HostImageRecord{};
  record_.image.width = width;
  record_.image.height = height;
  record_.image.pixelType = pixelType;
  record_.image.operations = &ImageOperations();
  record_.owner = this;
  record_.magic = kImageMagic;
  name_ = std::string(isWork ? "work image" : "image") + " (type " + std::to_string(pixelType) +
          ", " + std::to_string(width) + " x " + std::to_string(height) + ")";
  // The checks are attached before the blocks are made, because AllocateBlocks already asks them
  // for padding. The record is listed as live last, so FromRecord cannot find an image without its
  // blocks.
  if (checks_) checks_->Attach(*this);
  AllocateBlocks();
  LiveRecords<ipmImage>::Shared().Add(&record_.image);
}

HostImage::~HostImage() {
  LiveRecords<ipmImage>::Shared().Remove(&record_.image);
  record_.magic = 0;
}

// The list of live records is asked before the cast, so an unlisted pointer is never read. The
// cast holds because the image record is the first member of HostImageRecord.
HostImage* HostImage::FromRecord(const ipmImage* record) {
  if (record == nullptr || !LiveRecords<ipmImage>::Shared().Contains(record)) return nullptr;
  const auto* full = reinterpret_cast<const HostImageRecord*>(record);
  return full->magic == kImageMagic ? full->owner : nullptr;
}

void HostImage::AllocateBlocks() {
  if (IsEmpty(extent_)) return;
  // A work image's pixels get the unwritten pattern or the blur's values
  // before anything reads them.
  const BlockPixels blockPixels = isWork_ ? BlockPixels::kAnything : BlockPixels::kZeroed;
  // The tiles of a tiled image (the strips of a streamed source) keep to
  // small pages: a strip is filled and given up again soon, and one filled
  // in huge pages as fast as a PPM is read held the whole source at once
  // (a third of the picture more at the peak of a streamed run).
  const BlockPages pages = layout_.Tiled() ? BlockPages::kSmall : BlockPages::kHuge;
  auto add = [&](const ipmRect& area, int32_t column, int32_t row) {
    const BlockPadding padding = checks_ ? checks_->PaddingOf(layout_, column, row) : BlockPadding{};
    blocks_.push_back(std::make_unique<PlaneBlock>(area, channels_, sampleBytes_, padding, blockPixels, pages));
    if (checks_) checks_->BlockMade(*blocks_.back());
  };
  if (!layout_.Tiled()) {
    add(extent_, 0, 0);
    return;
  }
  // The grid starts at the extent's corner, not the image's: a work image at x = 10 with tiles 64
  // wide has columns at 10, 74 and so on. Row by row is the order that the index sums in BlockAt
  // and AppendTilesOver depend on.
  for (int32_t y = extent_.y, row = 0; y < extent_.y + extent_.height; y += layout_.tileHeight, ++row) {
    for (int32_t x = extent_.x, column = 0; x < extent_.x + extent_.width; x += layout_.tileWidth, ++column) {
      // Clipping shortens the last column and row: an extent 100 wide gives tiles of 64 and 36.
      add(Intersect(ipmRect{x, y, layout_.tileWidth, layout_.tileHeight}, extent_), column, row);
    }
  }
}

// Rounds up so that a partial last column counts: (100 + 63) / 64 = 2.
int32_t HostImage::TileColumns() const {
  if (!layout_.Tiled()) return 1;
  return (extent_.width + layout_.tileWidth - 1) / layout_.tileWidth;
}

// Nothing is checked here, so (x, y) must lie inside the extent. With 2 columns of 64 x 32 tiles
// from the origin, pixel (70, 40) is in column 1, row 1, which is block 1 * 2 + 1 = 3.
PlaneBlock& HostImage::BlockAt(int32_t x, int32_t y) const {
  if (!layout_.Tiled()) return *blocks_.front();
  const int32_t column = (x - extent_.x) / layout_.tileWidth;
  const int32_t row = (y - extent_.y) / layout_.tileHeight;
  return *blocks_[size_t(row) * size_t(TileColumns()) + size_t(column)];
}

void HostImage::AppendTilesOver(const ipmRect& clipped, std::vector<ipmTile>& tiles) const {
  if (!layout_.Tiled()) {
    tiles.push_back(blocks_.front()->Tile());
    return;
  }
  // Straight from the grid: a picture of a million rows has thousands of
  // tiles, and a lock per row must not look at each of them.
  const int32_t columns = TileColumns();
  const int32_t firstRow = (clipped.y - extent_.y) / layout_.tileHeight;
  // The last pixel decides, hence the - 1: rows 0 to 31 stay in the first row of 32-high tiles,
  // while one row more reaches the second. An empty rectangle must not get here.
  const int32_t lastRow = (clipped.y + clipped.height - 1 - extent_.y) / layout_.tileHeight;
  const int32_t firstColumn = (clipped.x - extent_.x) / layout_.tileWidth;
  const int32_t lastColumn = (clipped.x + clipped.width - 1 - extent_.x) / layout_.tileWidth;
  for (int32_t row = firstRow; row <= lastRow; ++row) {
    for (int32_t column = firstColumn; column <= lastColumn; ++column) {
      tiles.push_back(blocks_[size_t(row) * size_t(columns) + size_t(column)]->Tile());
    }
  }
}

void HostImage::BeforeAccess() const {
  if (checks_) checks_->BeforeAccess();
}

uint16_t HostImage::Sample(int32_t x, int32_t y, int plane) const {
  BeforeAccess();
  return Load(BlockAt(x, y).At(StoragePlane(plane), x, y), sampleBytes_);
}

void HostImage::SetSample(int32_t x, int32_t y, int plane, uint16_t value) {
  BeforeAccess();
  Store(BlockAt(x, y).At(StoragePlane(plane), x, y), sampleBytes_, value);
}

void HostImage::Fill(uint16_t value) {
  const std::vector<uint16_t> row(size_t(extent_.width), value);
  for (int32_t y = extent_.y; y < extent_.y + extent_.height; ++y) {
    for (int p = 0; p < channels_; ++p) WriteRow(p, y, extent_.x, extent_.width, row.data());
  }
}

// In a tile covering x 64 to 99, a run from x = 70 has 30 samples. The pointer is writable even
// though the method is const, and WriteRow relies on that.
HostImage::SampleRun HostImage::RunAt(int plane, int32_t x, int32_t y) const {
  BeforeAccess();
  PlaneBlock& block = BlockAt(x, y);
  return SampleRun{block.At(StoragePlane(plane), x, y), block.Area().x + block.Area().width - x};
}

void HostImage::ReadRow(int plane, int32_t y, int32_t x, int32_t count, uint16_t* out) const {
  while (count > 0) {
    const SampleRun run = RunAt(plane, x, y);
    const int32_t n = std::min(count, run.count);
    if (sampleBytes_ == 1) {
      for (int32_t i = 0; i < n; ++i) out[i] = run.data[i];
    } else {
      std::memcpy(out, run.data, size_t(n) * 2);
    }
    out += n;
    x += n;
    count -= n;
  }
}

// Goes run by run across tiles as ReadRow does; a count of 0 or less writes nothing. The row gate
// is not told, so a filler has to call RowsFilled itself.
void HostImage::WriteRow(int plane, int32_t y, int32_t x, int32_t count, const uint16_t* in) {
  while (count > 0) {
    const SampleRun run = RunAt(plane, x, y);
    const int32_t n = std::min(count, run.count);
    if (sampleBytes_ == 1) {
      for (int32_t i = 0; i < n; ++i) run.data[i] = uint8_t(in[i]);
    } else {
      std::memcpy(run.data, in, size_t(n) * 2);
    }
    in += n;
    x += n;
    count -= n;
  }
}

// The sum depends on how the image is divided into blocks, so compare hashes only between images
// of the same extent and layout.
uint64_t HostImage::PixelHash() const {
  BeforeAccess();
  uint64_t hash = 0;
  for (const auto& block : blocks_) hash = hash * 31 + block->PixelHash();
  return hash;
}

// The staging area must lie inside the extent. Each step stops at a tile's edge: columns 60 to 69
// over 64-wide tiles are copied as 4 samples, then 6.
void HostImage::CopyToStaging(PlaneBlock& staging) const {
  const ipmRect& area = staging.Area();
  for (int p = 0; p < channels_; ++p) {
    for (int32_t y = area.y; y < area.y + area.height; ++y) {
      for (int32_t x = area.x; x < area.x + area.width;) {
        const PlaneBlock& block = BlockAt(x, y);
        const int32_t n = std::min(area.x + area.width, block.Area().x + block.Area().width) - x;
        std::memcpy(staging.At(p, x, y), block.At(p, x, y), size_t(n) * size_t(sampleBytes_));
        x += n;
      }
    }
  }
}

// Copies the whole rectangle back, including samples the module left alone, so anything written to
// those pixels in the image since the lock is overwritten.
void HostImage::CopyFromStaging(const PlaneBlock& staging) {
  const ipmRect& area = staging.Area();
  for (int p = 0; p < channels_; ++p) {
    for (int32_t y = area.y; y < area.y + area.height; ++y) {
      for (int32_t x = area.x; x < area.x + area.width;) {
        PlaneBlock& block = BlockAt(x, y);
        const int32_t n = std::min(area.x + area.width, block.Area().x + block.Area().width) - x;
        std::memcpy(block.At(p, x, y), staging.At(p, x, y), size_t(n) * size_t(sampleBytes_));
        x += n;
      }
    }
  }
}

// Returns 0 for a lock taken and 1 for a refused call. The set is cleared before the rectangle and
// mode are examined, so a refusal leaves it empty.
int32_t HostImage::LockRegion(const ipmRect* rect, int32_t mode, ipmTileSet* set) {
  BeforeAccess();
  if (set == nullptr) {
    ReportViolation("LockRegion without a tile set");
    return 1;
  }
  *set = ipmTileSet{};
  if (rect == nullptr) {
    ReportViolation("LockRegion without a rectangle");
    return 1;
  }
  if (mode != ipmLockRead && mode != ipmLockWrite) {
    ReportViolation("LockRegion with mode " + std::to_string(mode) + " (expected 1 or 2)");
    return 1;
  }

  OpenLock lock;
  lock.mode = mode;
  lock.rect = *rect;
  // When the checks decline to lend, the rectangle is treated as empty: the lock succeeds with no
  // tiles and still has to be unlocked.
  const bool lends = checks_ == nullptr || checks_->LendsTiles(mode);
  const ipmRect clipped = lends ? Intersect(*rect, extent_) : ipmRect{0, 0, 0, 0};
  ipmRect bounds{0, 0, 0, 0};
  // The lock goes ahead after the report. discardedEnd_ starts at INT32_MIN, so nothing is
  // reported before rows have been given up.
  if (!IsEmpty(clipped) && clipped.y < discardedEnd_.load(std::memory_order_relaxed)) {
    ReportViolation("lock of " + ToString(clipped) + ", whose rows above " + std::to_string(discardedEnd_.load()) +
                    " were given up");
  }
  if (!IsEmpty(clipped)) {
    if (mode == ipmLockWrite && writesInPlace_ && blocks_.size() == 1) {
      lock.tiles.push_back(blocks_.front()->Tile());
    } else if (mode == ipmLockWrite) {
      // The staging block starts as a copy of these rows. Copied before they were filled, it would
      // put the old samples back over the new ones at unlock.
      rows_.Await(clipped.y + clipped.height);
      lock.staging = std::make_unique<PlaneBlock>(clipped, channels_, sampleBytes_,
                                                  checks_ ? checks_->StagingPadding() : BlockPadding{});
      if (checks_) checks_->BlockMade(*lock.staging);
      CopyToStaging(*lock.staging);
      lock.tiles.push_back(lock.staging->Tile());
    } else {
      AppendTilesOver(clipped, lock.tiles);
    }
    // Raster order puts the top left tile first and the bottom right one last, so these two span
    // the set: (0, 0) 64 x 32 and (64, 32) 36 x 32 give bounds of 100 x 64.
    const ipmTile& first = lock.tiles.front();
    const ipmTile& last = lock.tiles.back();
    bounds = ipmRect{first.x, first.y, last.x + last.width - first.x, last.y + last.height - first.y};
    // A module may read every pixel of the tiles it is lent, not only of
    // the rectangle it asked for: all their rows must be there.
    if (mode == ipmLockRead) rows_.Await(bounds.y + bounds.height);
  }

  // Taken only after the waiting and copying, so a lock that waits for rows does not hold up other
  // locks and unlocks.
  std::lock_guard<std::mutex> guard(lockMutex_);
  const int32_t id = nextLockId_++;
  ++locksTaken_;
  // The set points into the stored tiles. Map entries stay where they are when others come and go,
  // so the pointer holds until this lock is erased.
  OpenLock& stored = openLocks_[id] = std::move(lock);
  set->bounds = bounds;
  set->count = int32_t(stored.tiles.size());
  set->reserved20 = id;
  set->reserved24 = kLockMagic;
  set->tiles = stored.tiles.empty() ? nullptr : stored.tiles.data();
  return 0;
}

// The set is recognised by the mark and the id that LockRegion left in its reserved fields, so a
// module must hand both back unchanged.
int32_t HostImage::UnlockRegion(ipmTileSet* set) {
  OpenLock lock;
  {
    std::lock_guard<std::mutex> guard(lockMutex_);
    auto found = set == nullptr || set->reserved24 != kLockMagic ? openLocks_.end()
                                                                  : openLocks_.find(set->reserved20);
    if (found == openLocks_.end()) {
      ReportViolation("UnlockRegion of a tile set that is not locked");
      return 1;
    }
    // Moving the lock out under the mutex lets one unlock alone claim it, and the copy back can
    // then run without the mutex. A duplicate of the set fails afterwards because its id is gone.
    lock = std::move(found->second);
    openLocks_.erase(found);
  }
  set->reserved24 = 0;
  if (lock.staging) {
    // The checks see the staging block before its samples reach the image.
    if (checks_) checks_->StagingReturned(*lock.staging);
    CopyFromStaging(*lock.staging);
  }
  return 0;
}

LockCounts HostImage::Locks() const {
  std::lock_guard<std::mutex> guard(lockMutex_);
  return LockCounts{locksTaken_, int64_t(openLocks_.size())};
}

// Each call continues where the last one ended, and an end row at or above that point does
// nothing.
void HostImage::DiscardRowsAbove(int32_t endRow, bool keepLevels) {
  std::lock_guard<std::mutex> discarding(discardMutex_);
  const int32_t end = extent_.y + extent_.height;
  const int32_t from = std::clamp(discardedEnd_.load(), extent_.y, end);
  int32_t to = std::clamp(endRow, from, end);
  if (layout_.Tiled() && to < end) {
    // With tiles 32 high from row 0, an end row of 70 becomes 64. The image's own end is not
    // rounded, so a short last tile row can still go.
    to = std::max(from, extent_.y + (to - extent_.y) / layout_.tileHeight * layout_.tileHeight);
  }
  if (to == from) return;
  if (keepLevels) {
    // Counted while the samples are still there. Starting at the previous end means no row is
    // counted twice.
    CountLevelsOfRows(*this, from, to, discardedLevels_);
  } else {
    // This is never reset: one discard of rows without counting ends the histogram for good. A
    // call that gave up nothing has already returned.
    levelsLost_ = true;
  }
  discardedEnd_ = to;
  // Only the tile rows that reach into [from, to): the rows above went
  // before, the ones below stay.
  const size_t columns = size_t(TileColumns());
  // For rows 64 to 127 with tiles 32 high in 2 columns, the first block is 2 * 2 = 4 and the end
  // block (3 + 1) * 2 = 8, so blocks 4 to 7 are visited.
  const size_t firstBlock = layout_.Tiled() ? size_t((from - extent_.y) / layout_.tileHeight) * columns : 0;
  const size_t endBlock =
      layout_.Tiled() ? std::min(blocks_.size(), size_t((to - 1 - extent_.y) / layout_.tileHeight + 1) * columns)
                      : blocks_.size();
  for (size_t i = firstBlock; i < endBlock; ++i) {
    // The checks must look first, because the rows' padding goes with the rows.
    if (checks_) checks_->RowsGivingUp(*blocks_[i], to);
    blocks_[i]->DiscardRows(to);
  }
}

// The callback runs with discardMutex_ held, so it must not call DiscardRowsAbove, VisitBlocks or
// this method on the same image. The clamp turns the starting INT32_MIN into the extent's first
// row.
bool HostImage::WithGivenUpLevels(
    const std::function<void(const ImageLevels& levels, int32_t endRow)>& use) const {
  std::lock_guard<std::mutex> discarding(discardMutex_);
  if (levelsLost_) return false;
  use(discardedLevels_, std::clamp(discardedEnd_.load(), extent_.y, extent_.y + extent_.height));
  return true;
}

// The visitor is under the same restriction, as the mutex is held over all the visits.
void HostImage::VisitBlocks(const std::function<void(PlaneBlock&)>& visit) const {
  std::lock_guard<std::mutex> discarding(discardMutex_);
  for (const auto& block : blocks_) visit(*block);
}

// UnlockRegion calls this with lockMutex_ held, so whatever receives the message must not lock,
// unlock or ask Locks() of this image.
void HostImage::ReportViolation(const std::string& what) const {
  if (!checks_) return;
  if (host_ != nullptr) {
    host_->RecordViolation(name_ + ": " + what);
  } else {
    UnboundViolations().Add(name_ + ": " + what);
  }
}

}  // namespace ipm::host
