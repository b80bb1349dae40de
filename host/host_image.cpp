#include "host/host_image.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <unordered_set>

#include "host/reference_host.h"

namespace ipm::host {
namespace {

constexpr uint32_t kImageMagic = 0x31474D49u;  // "IMG1"
constexpr int32_t kLockMagic = 0x4B434F4C;     // "LOCK", in the set's second unread field

// Every record handed out and not yet released, so that calls with a stale or
// foreign record are reported instead of followed.
std::mutex& RegistryMutex() {
  static std::mutex mutex;
  return mutex;
}
std::unordered_set<const ipmImage*>& Registry() {
  static std::unordered_set<const ipmImage*> records;
  return records;
}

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

int SampleBytesOf(int32_t pixelType) {
  return pixelType == ipmPixelGrey16 || pixelType == ipmPixelRGB48 ? 2 : 1;
}

uint16_t Load(const uint8_t* p, int sampleBytes) {
  if (sampleBytes == 1) return *p;
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

void Store(uint8_t* p, int sampleBytes, uint16_t v) {
  if (sampleBytes == 1) {
    *p = uint8_t(v);
  } else {
    std::memcpy(p, &v, 2);
  }
}

// Tiles of one image differ in their padding, so a reader that keeps the
// strides of the previous tile reads the wrong samples.
BlockPadding TilePadding(int32_t column, int32_t row) {
  BlockPadding padding;
  padding.rowBytes = 16 + 8 * ((column + 2 * row) % 4);
  padding.planeGap = 64 + 32 * ((column + row) % 3);
  return padding;
}

int32_t LockServiceCall(ipmImage* image, const ipmRect* rect, int32_t mode, ipmTileSet* set);
int32_t UnlockServiceCall(ipmImage* image, ipmTileSet* set);

int32_t IPM_CALL LockRegionService(ipmImage* image, const ipmRect* rect, int32_t mode,
                                   ipmTileSet* set) {
  return LockServiceCall(image, rect, mode, set);
}

int32_t IPM_CALL UnlockRegionService(ipmImage* image, ipmTileSet* set) {
  return UnlockServiceCall(image, set);
}

const ipmImageOperations kOperations = {&LockRegionService, &UnlockRegionService};

int32_t LockServiceCall(ipmImage* image, const ipmRect* rect, int32_t mode, ipmTileSet* set) {
  HostImage* owner = HostImage::FromRecord(image);
  if (owner == nullptr) {
    UnboundViolations().Add("LockRegion on an image record the host did not make or has released");
    if (set != nullptr) *set = ipmTileSet{};
    return 1;
  }
  return owner->LockRegion(rect, mode, set);
}

int32_t UnlockServiceCall(ipmImage* image, ipmTileSet* set) {
  HostImage* owner = HostImage::FromRecord(image);
  if (owner == nullptr) {
    UnboundViolations().Add(
        "UnlockRegion on an image record the host did not make or has released");
    return 1;
  }
  return owner->UnlockRegion(set);
}

}  // namespace

ipmRect Intersect(const ipmRect& a, const ipmRect& b) {
  const int64_t x0 = std::max<int64_t>(a.x, b.x);
  const int64_t y0 = std::max<int64_t>(a.y, b.y);
  const int64_t x1 = std::min<int64_t>(int64_t(a.x) + a.width, int64_t(b.x) + b.width);
  const int64_t y1 = std::min<int64_t>(int64_t(a.y) + a.height, int64_t(b.y) + b.height);
  if (a.width <= 0 || a.height <= 0 || b.width <= 0 || b.height <= 0 || x1 <= x0 || y1 <= y0) {
    return ipmRect{int32_t(x0), int32_t(y0), 0, 0};
  }
  return ipmRect{int32_t(x0), int32_t(y0), int32_t(x1 - x0), int32_t(y1 - y0)};
}

bool IsEmpty(const ipmRect& r) { return r.width <= 0 || r.height <= 0; }

std::string ToString(const ipmRect& r) {
  return "(" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.width) +
         " x " + std::to_string(r.height) + ")";
}

std::unique_ptr<HostImage> HostImage::Create(int32_t pixelType, int32_t width, int32_t height,
                                             ImageLayout layout, std::string* error) {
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
  if ((layout.tileWidth != 0 || layout.tileHeight != 0) && !layout.Tiled()) {
    return fail("tile size " + std::to_string(layout.tileWidth) + " x " +
                std::to_string(layout.tileHeight) + " is not positive");
  }
  // Plane strides are 32-bit in the records the modules read.
  const int64_t planeBytes = (int64_t(width) * SampleBytesOf(pixelType) + 64) * height + 256;
  if (planeBytes > INT32_MAX) {
    return fail("image size " + std::to_string(width) + " x " + std::to_string(height) +
                " does not fit 32-bit strides");
  }
  return std::unique_ptr<HostImage>(
      new HostImage(pixelType, width, height, ipmRect{0, 0, width, height}, layout, false));
}

std::unique_ptr<HostImage> HostImage::CreateWork(const HostImage& like, const ipmRect& area) {
  const ipmRect extent = Intersect(area, ipmRect{0, 0, like.Width(), like.Height()});
  std::unique_ptr<HostImage> image(
      new HostImage(like.PixelType(), like.Width(), like.Height(), extent, like.layout_, true));
  image->host_ = like.host_;
  image->tilelessModes_ = like.tilelessModes_;
  return image;
}

HostImage::HostImage(int32_t pixelType, int32_t width, int32_t height, const ipmRect& extent,
                     ImageLayout layout, bool isWork)
    : channels_(ChannelsOf(pixelType)),
      sampleBytes_(SampleBytesOf(pixelType)),
      extent_(extent),
      layout_(layout),
      isWork_(isWork) {
  record_ = HostImageRecord{};
  record_.image.width = width;
  record_.image.height = height;
  record_.image.pixelType = pixelType;
  record_.image.operations = &kOperations;
  record_.owner = this;
  record_.magic = kImageMagic;
  name_ = std::string(isWork ? "work image" : "image") + " (type " + std::to_string(pixelType) +
          ", " + std::to_string(width) + " x " + std::to_string(height) + ")";
  AllocateBlocks();
  std::lock_guard<std::mutex> lock(RegistryMutex());
  Registry().insert(&record_.image);
}

HostImage::~HostImage() {
  {
    std::lock_guard<std::mutex> lock(RegistryMutex());
    Registry().erase(&record_.image);
  }
  record_.magic = 0;
}

HostImage* HostImage::FromRecord(const ipmImage* record) {
  if (record == nullptr) return nullptr;
  std::lock_guard<std::mutex> lock(RegistryMutex());
  if (Registry().count(record) == 0) return nullptr;
  const auto* full = reinterpret_cast<const HostImageRecord*>(record);
  return full->magic == kImageMagic ? full->owner : nullptr;
}

void HostImage::AllocateBlocks() {
  if (IsEmpty(extent_)) return;
  // A work image's pixels get the unwritten pattern or the blur's values
  // before anything reads them.
  const BlockPixels blockPixels = isWork_ ? BlockPixels::kAnything : BlockPixels::kZeroed;
  if (!layout_.Tiled()) {
    BlockPadding padding;
    // 24, not a multiple of 16: rows start at varying alignments.
    padding.rowBytes = layout_.packedRows ? 0 : 24;
    blocks_.push_back(std::make_unique<PlaneBlock>(extent_, channels_, sampleBytes_, padding, blockPixels));
    return;
  }
  for (int32_t y = extent_.y, row = 0; y < extent_.y + extent_.height;
       y += layout_.tileHeight, ++row) {
    for (int32_t x = extent_.x, column = 0; x < extent_.x + extent_.width;
         x += layout_.tileWidth, ++column) {
      const ipmRect area = Intersect(ipmRect{x, y, layout_.tileWidth, layout_.tileHeight}, extent_);
      BlockPadding padding = TilePadding(column, row);
      if (layout_.packedRows) padding.rowBytes = 0;
      blocks_.push_back(std::make_unique<PlaneBlock>(area, channels_, sampleBytes_, padding, blockPixels));
    }
  }
}

int32_t HostImage::TileColumns() const {
  if (!layout_.Tiled()) return 1;
  return (extent_.width + layout_.tileWidth - 1) / layout_.tileWidth;
}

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
  const int32_t lastRow = (clipped.y + clipped.height - 1 - extent_.y) / layout_.tileHeight;
  const int32_t firstColumn = (clipped.x - extent_.x) / layout_.tileWidth;
  const int32_t lastColumn = (clipped.x + clipped.width - 1 - extent_.x) / layout_.tileWidth;
  for (int32_t row = firstRow; row <= lastRow; ++row) {
    for (int32_t column = firstColumn; column <= lastColumn; ++column) {
      tiles.push_back(blocks_[size_t(row) * size_t(columns) + size_t(column)]->Tile());
    }
  }
}

uint16_t HostImage::Sample(int32_t x, int32_t y, int plane) const {
  SettleFill();
  const int p = StoragePlane(plane);
  return Load(BlockAt(x, y).At(p, x, y), sampleBytes_);
}

void HostImage::SetSample(int32_t x, int32_t y, int plane, uint16_t value) {
  SettleFill();
  const int p = StoragePlane(plane);
  Store(BlockAt(x, y).At(p, x, y), sampleBytes_, value);
}

void HostImage::Fill(uint16_t value) {
  SettleFill();
  const std::vector<uint16_t> row(size_t(extent_.width), value);
  for (int32_t y = extent_.y; y < extent_.y + extent_.height; ++y) {
    for (int p = 0; p < channels_; ++p) WriteRow(p, y, extent_.x, extent_.width, row.data());
  }
}

HostImage::SampleRun HostImage::RunAt(int plane, int32_t x, int32_t y) const {
  SettleFill();
  PlaneBlock& block = BlockAt(x, y);
  return SampleRun{block.At(StoragePlane(plane), x, y), block.Area().x + block.Area().width - x};
}

void HostImage::ReadRow(int plane, int32_t y, int32_t x, int32_t count, uint16_t* out) const {
  SettleFill();
  const int p = StoragePlane(plane);
  while (count > 0) {
    const PlaneBlock& block = BlockAt(x, y);
    const int32_t n = std::min(count, block.Area().x + block.Area().width - x);
    const uint8_t* src = block.At(p, x, y);
    if (sampleBytes_ == 1) {
      for (int32_t i = 0; i < n; ++i) out[i] = src[i];
    } else {
      std::memcpy(out, src, size_t(n) * 2);
    }
    out += n;
    x += n;
    count -= n;
  }
}

void HostImage::WriteRow(int plane, int32_t y, int32_t x, int32_t count, const uint16_t* in) {
  SettleFill();
  const int p = StoragePlane(plane);
  while (count > 0) {
    PlaneBlock& block = BlockAt(x, y);
    const int32_t n = std::min(count, block.Area().x + block.Area().width - x);
    uint8_t* dst = block.At(p, x, y);
    if (sampleBytes_ == 1) {
      for (int32_t i = 0; i < n; ++i) dst[i] = uint8_t(in[i]);
    } else {
      std::memcpy(dst, in, size_t(n) * 2);
    }
    in += n;
    x += n;
    count -= n;
  }
}

uint16_t HostImage::UnwrittenSample(int32_t x, int32_t y, int plane) const {
  uint32_t h = uint32_t(x) * 0x9E3779B1u ^ uint32_t(y) * 0x85EBCA77u ^
               uint32_t(StoragePlane(plane) + 1) * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return uint16_t(h & MaxSample());
}

void HostImage::FillUnwritten() {
  std::lock_guard<std::mutex> lock(fillMutex_);
  FillPattern(extent_);
  fillPending_ = false;
}

void HostImage::FillUnwrittenOnFirstUse() { fillPending_ = true; }

void HostImage::FillUnwrittenOutside(const ipmRect& area) {
  std::lock_guard<std::mutex> lock(fillMutex_);
  if (!fillPending_) return;
  const ipmRect keep = Intersect(area, extent_);
  if (IsEmpty(keep)) {
    FillPattern(extent_);
  } else {
    const int32_t right = extent_.x + extent_.width, bottom = extent_.y + extent_.height;
    const int32_t keepRight = keep.x + keep.width, keepBottom = keep.y + keep.height;
    FillPattern(ipmRect{extent_.x, extent_.y, extent_.width, keep.y - extent_.y});
    FillPattern(ipmRect{extent_.x, keepBottom, extent_.width, bottom - keepBottom});
    FillPattern(ipmRect{extent_.x, keep.y, keep.x - extent_.x, keep.height});
    FillPattern(ipmRect{keepRight, keep.y, right - keepRight, keep.height});
  }
  fillPending_ = false;
}

void HostImage::SettleFill() const {
  if (!fillPending_.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> lock(fillMutex_);
  if (!fillPending_.load(std::memory_order_relaxed)) return;
  // The pattern is what a caller must see, even through a const accessor.
  const_cast<HostImage*>(this)->FillPattern(extent_);
  fillPending_.store(false, std::memory_order_release);
}

void HostImage::FillPattern(const ipmRect& area) {
  // UnwrittenSample run by run along each row, its hash taken apart: the
  // row's and the plane's terms once per row, the column's term stepped.
  if (IsEmpty(area)) return;
  const uint32_t mask = MaxSample();
  for (int p = 0; p < channels_; ++p) {
    const uint32_t planeTerm = uint32_t(StoragePlane(p) + 1) * 0xC2B2AE3Du;
    for (int32_t y = area.y; y < area.y + area.height; ++y) {
      const uint32_t rowTerm = uint32_t(y) * 0x85EBCA77u ^ planeTerm;
      for (int32_t x = area.x; x < area.x + area.width;) {
        PlaneBlock& block = BlockAt(x, y);
        uint8_t* data = block.At(StoragePlane(p), x, y);
        const int32_t n = std::min(block.Area().x + block.Area().width, area.x + area.width) - x;
        uint32_t columnTerm = uint32_t(x) * 0x9E3779B1u;
        for (int32_t i = 0; i < n; ++i, columnTerm += 0x9E3779B1u) {
          uint32_t h = columnTerm ^ rowTerm;
          h ^= h >> 15;
          h *= 0x2C1B3C6Du;
          h ^= h >> 12;
          Store(data + size_t(i) * size_t(sampleBytes_), sampleBytes_, uint16_t(h & mask));
        }
        x += n;
      }
    }
  }
}

bool HostImage::IsUnwritten(int32_t x, int32_t y) const {
  for (int p = 0; p < channels_; ++p) {
    if (Sample(x, y, p) != UnwrittenSample(x, y, p)) return false;
  }
  return true;
}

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

void HostImage::StartFillingRows() { rowsFilled_.store(0, std::memory_order_release); }

void HostImage::RowsFilled(int32_t endRow) {
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(fillingMutex_);
    rowsFilled_.store(endRow, std::memory_order_release);
    // Only when some waiter can go on: a filler reports far more often
    // than the rows a lock waits for (whole tiles) come in, and every
    // needless wake-up of all the waiting threads costs the filler.
    wake = !awaited_.empty() && *awaited_.begin() <= endRow;
  }
  if (wake) rowsFilledChanged_.notify_all();
}

void HostImage::FinishFillingRows() { RowsFilled(INT32_MAX); }

void HostImage::WaitForRows(int32_t endRow) const {
  std::unique_lock<std::mutex> lock(fillingMutex_);
  const auto waiting = awaited_.insert(endRow);
  rowsFilledChanged_.wait(lock, [&] { return rowsFilled_.load(std::memory_order_acquire) >= endRow; });
  awaited_.erase(waiting);
}

int32_t HostImage::LockRegion(const ipmRect* rect, int32_t mode, ipmTileSet* set) {
  SettleFill();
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
  const bool lends = (tilelessModes_ & (1u << mode)) == 0;
  const ipmRect clipped = lends ? Intersect(*rect, extent_) : ipmRect{0, 0, 0, 0};
  ipmRect bounds{0, 0, 0, 0};
  if (!IsEmpty(clipped) && clipped.y < discardedEnd_.load(std::memory_order_relaxed)) {
    ReportViolation("lock of " + ToString(clipped) + ", whose rows above " + std::to_string(discardedEnd_.load()) +
                    " were given up");
  }
  if (!IsEmpty(clipped)) {
    if (mode == ipmLockWrite && writesInPlace_ && blocks_.size() == 1) {
      lock.tiles.push_back(blocks_.front()->Tile());
    } else if (mode == ipmLockWrite) {
      AwaitRows(clipped.y + clipped.height);
      lock.staging = std::make_unique<PlaneBlock>(clipped, channels_, sampleBytes_, BlockPadding{});
      CopyToStaging(*lock.staging);
      lock.tiles.push_back(lock.staging->Tile());
    } else {
      AppendTilesOver(clipped, lock.tiles);
    }
    const ipmTile& first = lock.tiles.front();
    const ipmTile& last = lock.tiles.back();
    bounds = ipmRect{first.x, first.y, last.x + last.width - first.x,
                     last.y + last.height - first.y};
    // A module may read every pixel of the tiles it is lent, not only of
    // the rectangle it asked for: all their rows must be there.
    if (mode == ipmLockRead) AwaitRows(bounds.y + bounds.height);
  }

  std::lock_guard<std::mutex> guard(lockMutex_);
  const int32_t id = nextLockId_++;
  ++locksTaken_;
  OpenLock& stored = openLocks_[id] = std::move(lock);
  set->bounds = bounds;
  set->count = int32_t(stored.tiles.size());
  set->reserved20 = id;
  set->reserved24 = kLockMagic;
  set->tiles = stored.tiles.empty() ? nullptr : stored.tiles.data();
  return 0;
}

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
    lock = std::move(found->second);
    openLocks_.erase(found);
  }
  set->reserved24 = 0;
  if (lock.staging) {
    const std::string damage = lock.staging->DamagedGuard();
    if (!damage.empty()) {
      std::lock_guard<std::mutex> guard(lockMutex_);
      strayWrites_.push_back(name_ + ": write outside the locked rectangle " +
                             ToString(lock.staging->Area()) + ": " + damage);
    }
    CopyFromStaging(*lock.staging);
  }
  return 0;
}

LockCounts HostImage::Locks() const {
  std::lock_guard<std::mutex> guard(lockMutex_);
  return LockCounts{locksTaken_, int64_t(openLocks_.size())};
}

void HostImage::CountRows(int32_t from, int32_t to, std::array<PlaneLevels, 3>& levels) const {
  SettleFill();
  const int32_t end = extent_.x + extent_.width;
  for (int plane = 0; plane < channels_; ++plane) {
    PlaneLevels& counts = levels[size_t(plane)];
    for (int32_t y = from; y < to; ++y) {
      for (int32_t x = extent_.x; x < end;) {
        const SampleRun run = RunAt(plane, x, y);
        const int32_t n = std::min(run.count, end - x);
        if (sampleBytes_ == 1) {
          for (int32_t i = 0; i < n; ++i) ++counts[run.data[i]];
        } else {
          for (int32_t i = 0; i < n; ++i) ++counts[Load(run.data + 2 * i, 2) >> 8];
        }
        x += n;
      }
    }
  }
}

bool HostImage::LevelCounts(std::array<PlaneLevels, 3>* levels) const {
  std::lock_guard<std::mutex> discarding(discardMutex_);
  if (levelsLost_) return false;
  *levels = discardedLevels_;
  const int32_t end = extent_.y + extent_.height;
  CountRows(std::clamp(discardedEnd_.load(), extent_.y, end), end, *levels);
  return true;
}

void HostImage::DiscardRowsAbove(int32_t endRow, bool keepLevels) {
  std::lock_guard<std::mutex> discarding(discardMutex_);
  const int32_t end = extent_.y + extent_.height;
  const int32_t from = std::clamp(discardedEnd_.load(), extent_.y, end);
  int32_t to = std::clamp(endRow, from, end);
  if (layout_.Tiled() && to < end) {
    to = std::max(from, extent_.y + (to - extent_.y) / layout_.tileHeight * layout_.tileHeight);
  }
  if (to == from) return;
  if (keepLevels) {
    CountRows(from, to, discardedLevels_);
  } else {
    levelsLost_ = true;
  }
  discardedEnd_ = to;
  // Only the tile rows that reach into [from, to): the rows above went
  // before, the ones below stay.
  const size_t columns = size_t(TileColumns());
  const size_t firstBlock = layout_.Tiled() ? size_t((from - extent_.y) / layout_.tileHeight) * columns : 0;
  const size_t endBlock =
      layout_.Tiled() ? std::min(blocks_.size(), size_t((to - 1 - extent_.y) / layout_.tileHeight + 1) * columns)
                      : blocks_.size();
  for (size_t i = firstBlock; i < endBlock; ++i) {
    const auto& block = blocks_[i];
    const std::string damage = block->DiscardRows(to);
    if (!damage.empty()) {
      std::lock_guard<std::mutex> guard(lockMutex_);
      strayWrites_.push_back(name_ + ": block " + ToString(block->Area()) + ": " + damage);
    }
  }
}

std::vector<std::string> HostImage::CheckGuards() const {
  std::lock_guard<std::mutex> discarding(discardMutex_);
  std::vector<std::string> failures;
  {
    std::lock_guard<std::mutex> guard(lockMutex_);
    failures = strayWrites_;
  }
  for (const auto& block : blocks_) {
    const std::string damage = block->DamagedGuard();
    if (!damage.empty()) {
      failures.push_back(name_ + ": block " + ToString(block->Area()) + ": " + damage);
    }
  }
  return failures;
}

uint64_t HostImage::PixelHash() const {
  SettleFill();
  uint64_t hash = 0;
  for (const auto& block : blocks_) hash = hash * 31 + block->PixelHash();
  return hash;
}

void HostImage::ReportViolation(const std::string& what) const {
  if (host_ != nullptr) {
    host_->RecordViolation(name_ + ": " + what);
  } else {
    UnboundViolations().Add(name_ + ": " + what);
  }
}

}  // namespace ipm::host
