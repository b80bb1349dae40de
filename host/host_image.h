// HostImage: an image the reference host owns and lends to modules.
//
// Samples are planar, 8 or 16 bits: grey images (types 8 and 16) have one
// plane, lent with plane stride 0 so the three planes the modules address are
// that one; RGB images (24 and 48) have three. The pixels live in guarded
// PlaneBlocks: one block for the whole image, or one block per tile when the
// image is tiled.
//
// Locks, as the modules see them through the image's operations table:
//  - read, one-tile layout: one tile over the whole image;
//  - read, tiled layout: every tile the rectangle touches, whole, in raster
//    order, each tile its own allocation with its own row and plane stride.
//    A one-row lock thus gives tiles side by side; a one-pixel probe gives
//    that pixel's tile alone;
//  - write, either layout: one staging tile over the rectangle clipped to the
//    image, filled from the image at lock time and copied back at unlock. The
//    staging block is guarded, so a write outside the locked rectangle is
//    caught when the set is unlocked.
// A rectangle wholly outside the image gives a set with count 0, which is
// still a lock to give back. Every lock is counted until it is unlocked.
//
// Work images (CreateWork) have the width and height of the image they
// imitate, so readers that clamp to the image behave as on the source, but
// own pixels only over their area: locks are clipped to that area.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "host/plane_block.h"
#include "module/ipm_records.h"

namespace ipm::host {

class Host;
class HostImage;

struct ImageLayout {
  int32_t tileWidth = 0;  // 0: one tile over the whole image
  int32_t tileHeight = 0;
  // Rows back to back, without guard bytes between them (guards stay around
  // each plane): making the image touches none of its rows' memory, which
  // then comes in only as rows are written. For callers that trust their
  // modules and stream big pictures, such as the command-line program.
  bool packedRows = false;

  static ImageLayout Whole() { return {}; }
  static ImageLayout Tiles(int32_t width, int32_t height) { return {width, height}; }
  ImageLayout Packed() const {
    ImageLayout packed = *this;
    packed.packedRows = true;
    return packed;
  }
  bool Tiled() const { return tileWidth > 0 && tileHeight > 0; }
};

struct LockCounts {
  int64_t taken = 0;  // LockRegion calls so far
  int64_t open = 0;   // of those, not yet unlocked
};

// What a module holds: the image record, then the way back to its owner.
struct HostImageRecord {
  ipmImage image;
  HostImage* owner;
  uint32_t magic;
};

class HostImage {
 public:
  // Null (with a message in *error) for an unknown pixel type, a size of 0,
  // or an image whose plane does not fit a 32-bit stride.
  static std::unique_ptr<HostImage> Create(int32_t pixelType, int32_t width, int32_t height,
                                           ImageLayout layout = {}, std::string* error = nullptr);
  // A work image imitating `like`: same type, size, layout and host; pixels
  // only over `area` clipped to the image (possibly none). Its pixels hold
  // anything (a big one may take over the memory of one released before)
  // until they are written or given the unwritten pattern, as the host's
  // CreateImage service does at their first use.
  static std::unique_ptr<HostImage> CreateWork(const HostImage& like, const ipmRect& area);
  ~HostImage();
  HostImage(const HostImage&) = delete;
  HostImage& operator=(const HostImage&) = delete;

  ipmImage* Record() { return &record_.image; }
  // The live image behind a record from Record(); null for anything else.
  static HostImage* FromRecord(const ipmImage* record);

  int32_t Width() const { return record_.image.width; }
  int32_t Height() const { return record_.image.height; }
  int32_t PixelType() const { return record_.image.pixelType; }
  int Channels() const { return channels_; }
  int SampleBytes() const { return sampleBytes_; }
  uint16_t MaxSample() const { return sampleBytes_ == 1 ? 255 : 65535; }
  const ipmRect& Extent() const { return extent_; }
  const ImageLayout& Layout() const { return layout_; }
  bool IsWorkImage() const { return isWork_; }
  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }

  // Samples at (x, y) inside Extent(). Planes 1 and 2 of a grey image are
  // plane 0, as the modules see them.
  uint16_t Sample(int32_t x, int32_t y, int plane) const;
  void SetSample(int32_t x, int32_t y, int plane, uint16_t value);
  void Fill(uint16_t value);
  // `count` samples of a row from (x, y), all inside Extent(), as 16-bit
  // values (8-bit samples as they are, 0..255).
  void ReadRow(int plane, int32_t y, int32_t x, int32_t count, uint16_t* out) const;
  void WriteRow(int plane, int32_t y, int32_t x, int32_t count, const uint16_t* in);
  // The samples of a row from (x, y), inside Extent(), up to the end of the
  // tile that holds them: where they start and how many follow contiguously.
  struct SampleRun {
    uint8_t* data;
    int32_t count;
  };
  SampleRun RunAt(int plane, int32_t x, int32_t y) const;

  // A position-dependent pattern that tells written pixels from unwritten
  // ones: fill a destination with it before a render.
  void FillUnwritten();
  // FillUnwritten deferred to the first access to the pixels, or, when
  // FillUnwrittenOutside comes first (from a service about to write a
  // rectangle whole), done only outside that rectangle: a work image that
  // the blur fills at once then costs no fill at all.
  void FillUnwrittenOnFirstUse();
  void FillUnwrittenOutside(const ipmRect& area);
  bool IsUnwritten(int32_t x, int32_t y) const;  // every plane still holds the pattern
  uint16_t UnwrittenSample(int32_t x, int32_t y, int plane) const;

  // The image operations (also reachable through Record()->operations).
  int32_t LockRegion(const ipmRect* rect, int32_t mode, ipmTileSet* set);
  int32_t UnlockRegion(ipmTileSet* set);
  LockCounts Locks() const;
  // Locks of `mode` (ipmLockRead or ipmLockWrite) give sets without tiles
  // from now on, as a host with no pixels to lend would; they are still
  // locks to give back. Work images made to imitate this image inherit it.
  // Set before the image is lent.
  void LendNoTiles(int32_t mode) { tilelessModes_ |= 1u << (mode & 31); }
  // Write locks of an image held in one block (no tiles) lend that block
  // itself from now on, instead of a guarded staging copy filled at lock
  // time and copied back at unlock: no copies, and what is written lands at
  // once. The price: a write outside the locked rectangle but inside the
  // image is no longer caught (writes past the image still meet the block's
  // guards). For callers that trust their modules, such as the command-line
  // program and the benchmarks.
  void LendWritesInPlace(bool inPlace) { writesInPlace_ = inPlace; }

  // An image filled from the top while it is being read (a picture decoded
  // as the render goes): from StartFillingRows until FinishFillingRows,
  // read locks wait until every row of the tiles they lend is filled (a
  // one-tile image's lock waits for the whole image; a tiled image in
  // strips of rows lets the render follow the filler strip by strip), and
  // AwaitRows until the rows asked for are. The filler writes through RunAt,
  // which never waits, and announces its progress with RowsFilled.
  // FinishFillingRows also serves a filler that gave up: nothing waits any
  // longer.
  void StartFillingRows();
  void RowsFilled(int32_t endRow);
  void FinishFillingRows();
  // Returns once rows [0, endRow) are filled (at once for an image that is
  // not being filled).
  void AwaitRows(int32_t endRow) const {
    if (endRow > rowsFilled_.load(std::memory_order_acquire)) WaitForRows(endRow);
  }

  // Empty while every guard is intact; otherwise one line per damaged block
  // and per stray write caught at unlock.
  std::vector<std::string> CheckGuards() const;

  // Rows [0, endRow) will not be read or written again (a destination whose
  // rows have been saved, a source no rectangle still needs): their guards
  // are checked now (CheckGuards reports what was found) and their memory
  // goes back to the system where it can (PlaneBlock::DiscardRows), so that
  // a picture streamed through the host is not held whole. A tiled image
  // gives up only whole tiles: a module may read all of a tile it is lent.
  // With `keepLevels` their levels are counted before they go, for
  // LevelCounts; without, LevelCounts is unavailable from then on. A lock
  // that reaches into them afterwards is a violation.
  void DiscardRowsAbove(int32_t endRow, bool keepLevels = true);

  // How many samples of each plane hold each level (16-bit samples by their
  // top 8 bits), over the whole extent, discarded rows included; false, with
  // nothing filled in, once rows went without their levels being kept.
  using PlaneLevels = std::array<int64_t, 256>;
  bool LevelCounts(std::array<PlaneLevels, 3>* levels) const;
  // A checksum of all samples, to see that an image was left alone.
  uint64_t PixelHash() const;

  // The host whose services (blur settings, fault injection, violation log)
  // apply to this image; work images inherit it.
  void BindHost(Host* host) { host_ = host; }
  Host* BoundHost() const { return host_; }
  // Goes to the bound host's log, else to UnboundViolations().
  void ReportViolation(const std::string& what) const;

 private:
  struct OpenLock {
    int32_t mode;
    ipmRect rect;
    std::vector<ipmTile> tiles;
    std::unique_ptr<PlaneBlock> staging;
  };

  HostImage(int32_t pixelType, int32_t width, int32_t height, const ipmRect& extent,
            ImageLayout layout, bool isWork);
  void AllocateBlocks();
  int32_t TileColumns() const;
  PlaneBlock& BlockAt(int32_t x, int32_t y) const;
  // The tiles a read lock of `clipped` (inside the extent) lends, in raster order.
  void AppendTilesOver(const ipmRect& clipped, std::vector<ipmTile>& tiles) const;
  int StoragePlane(int plane) const { return channels_ == 1 ? 0 : plane; }
  // The unwritten pattern over `area`, inside Extent().
  void FillPattern(const ipmRect& area);
  // Does a deferred FillUnwritten now; every access to the pixels asks.
  void SettleFill() const;
  // Copies the samples of `rect` between the image and a staging block.
  void CopyToStaging(PlaneBlock& staging) const;
  void CopyFromStaging(const PlaneBlock& staging);
  void WaitForRows(int32_t endRow) const;

  HostImageRecord record_;
  int channels_;
  int sampleBytes_;
  ipmRect extent_;
  ImageLayout layout_;
  bool isWork_;
  std::string name_;
  Host* host_ = nullptr;
  uint32_t tilelessModes_ = 0;  // bit `mode`: LendNoTiles(mode)
  bool writesInPlace_ = false;   // LendWritesInPlace
  mutable std::atomic<bool> fillPending_{false};  // FillUnwrittenOnFirstUse, not yet done
  mutable std::mutex fillMutex_;
  std::vector<std::unique_ptr<PlaneBlock>> blocks_;

  // StartFillingRows: rows [0, rowsFilled_) hold their samples.
  std::atomic<int32_t> rowsFilled_{INT32_MAX};
  mutable std::mutex fillingMutex_;
  mutable std::condition_variable rowsFilledChanged_;
  mutable std::multiset<int32_t> awaited_;  // the rows each waiter waits for

  mutable std::mutex lockMutex_;
  std::map<int32_t, OpenLock> openLocks_;
  int32_t nextLockId_ = 1;
  int64_t locksTaken_ = 0;
  std::vector<std::string> strayWrites_;
  // DiscardRowsAbove and CheckGuards one at a time: the guards of rows
  // being discarded are checked there, not while their pages go.
  mutable std::mutex discardMutex_;
  std::atomic<int32_t> discardedEnd_{INT32_MIN};  // rows above it are discarded
  std::array<PlaneLevels, 3> discardedLevels_{};
  bool levelsLost_ = false;
  // Adds the levels of rows [from, to) of the extent to `levels`.
  void CountRows(int32_t from, int32_t to, std::array<PlaneLevels, 3>& levels) const;
};

// Area shared by two rectangles; width and height 0 when they do not meet.
ipmRect Intersect(const ipmRect& a, const ipmRect& b);
bool IsEmpty(const ipmRect& r);
std::string ToString(const ipmRect& r);

}  // namespace ipm::host
