// HostImage: an image the host owns and lends to modules, the image store.
//
// Samples are planar, 8 or 16 bits: grey images (types 8 and 16) have one
// plane, lent with plane stride 0 so the three planes the modules address are
// that one; RGB images (24 and 48) have three. The pixels live in
// PlaneBlocks: one block for the whole image, or one block per tile when the
// image is tiled.
//
// Locks, as the modules see them through the image's operations table:
//  - read, one-tile layout: one tile over the whole image;
//  - read, tiled layout: every tile the rectangle touches, whole, in raster
//    order, each tile its own allocation with its own row and plane stride.
//    A one-row lock thus gives tiles side by side; a one-pixel probe gives
//    that pixel's tile alone;
//  - write: the image's own block when it is one and the image lends writes
//    in place, else one staging tile over the rectangle clipped to the
//    image, filled from the image at lock time and copied back at unlock.
// A rectangle wholly outside the image gives a set with count 0, which is
// still a lock to give back. Every lock is counted until it is unlocked.
//
// An image made with ImageChecks (image_checks.h) carries the checking layer:
// guards, varied padding, staged writes, the unwritten pattern and reports of
// misuse. Without, it trusts its modules: no padding, writes in place.
//
// Work images (CreateWork) have the width and height of the image they
// imitate, so readers that clamp to the image behave as on the source, but
// own pixels only over their area: locks are clipped to that area.
#pragma once

#include <array>
#include <atomic>
#include <climits>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/plane_block.h"
#include "host/rect.h"
#include "host/row_gate.h"
#include "module/ipm_records.h"

namespace ipm::host {

class Host;
class HostImage;
class ImageChecks;

struct ImageLayout {
  int32_t tileWidth = 0;  // 0: one tile over the whole image
  int32_t tileHeight = 0;
  // Rows back to back, without guard bytes between them (a checked image
  // keeps its guards around each plane): making the image touches none of
  // its rows' memory, which then comes in only as rows are written. For
  // pictures streamed through a checked host. Images without checks always
  // have their rows back to back.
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

// How many samples of each plane hold each level (16-bit samples by their
// top 8 bits).
using PlaneLevels = std::array<int64_t, 256>;
using ImageLevels = std::array<PlaneLevels, 3>;

// What a module holds: the image record, then the way back to its owner.
struct HostImageRecord {
  ipmImage image;
  HostImage* owner;
  uint32_t magic;
};

class HostImage {
 public:
  // Null (with a message in *error) for an unknown pixel type, a size of 0,
  // or an image whose plane does not fit a 32-bit stride. `checks` is the
  // image's checking layer; without, the image trusts its modules.
  static std::unique_ptr<HostImage> Create(int32_t pixelType, int32_t width, int32_t height,
                                           ImageLayout layout = {}, std::string* error = nullptr);
  static std::unique_ptr<HostImage> Create(int32_t pixelType, int32_t width, int32_t height,
                                           ImageLayout layout, std::string* error,
                                           std::unique_ptr<ImageChecks> checks);
  // A work image imitating `like`: same type, size, layout, host and kind
  // of checks; pixels only over `area` clipped to the image (possibly
  // none). Its pixels hold anything (a big one may take over the memory of
  // one released before) until they are written.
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
  // The checking layer; null for an image that trusts its modules.
  ImageChecks* Checks() const { return checks_.get(); }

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
  // A checksum of all samples, to see that an image was left alone.
  uint64_t PixelHash() const;

  // The image operations (also reachable through Record()->operations).
  int32_t LockRegion(const ipmRect* rect, int32_t mode, ipmTileSet* set);
  int32_t UnlockRegion(ipmTileSet* set);
  LockCounts Locks() const;
  // Write locks of an image held in one block (no tiles) lend that block
  // itself, instead of a staging copy filled at lock time and copied back
  // at unlock: no copies, and what is written lands at once. The price,
  // for a checked image: a write outside the locked rectangle but inside
  // the image is no longer caught (writes past the image still meet the
  // block's guards). The default for images without checks; a checked
  // image stages its writes unless told otherwise.
  void LendWritesInPlace(bool inPlace) { writesInPlace_ = inPlace; }

  // Rows filled from the top while the image is read (RowGate): read locks
  // wait until every row of the tiles they lend is filled (a one-tile
  // image's lock waits for the whole image; a tiled image in strips of
  // rows lets the render follow the filler strip by strip). The filler
  // writes through RunAt, which never waits.
  void StartFillingRows() { rows_.Start(); }
  void RowsFilled(int32_t endRow) { rows_.Filled(endRow); }
  void FinishFillingRows() { rows_.Finish(); }
  void AwaitRows(int32_t endRow) const { rows_.Await(endRow); }

  // Rows [0, endRow) will not be read or written again (a destination whose
  // rows have been saved, a source no rectangle still needs): their memory
  // goes back to the system where it can (PlaneBlock::DiscardRows), so that
  // a picture streamed through the host is not held whole. A tiled image
  // gives up only whole tiles: a module may read all of a tile it is lent.
  // With `keepLevels` their levels are counted before they go, for
  // GivenUpLevels; without, the image has no histogram from then on. A lock
  // that reaches into them afterwards is a violation.
  void DiscardRowsAbove(int32_t endRow, bool keepLevels = true);
  // Calls `use` with the levels of the rows given up so far and the first
  // row not given up, while no more rows go; false (without the call) once
  // rows went without their levels being kept.
  bool WithGivenUpLevels(const std::function<void(const ImageLevels& levels, int32_t endRow)>& use) const;

  // The blocks, for the checking layer: as they stand, or one visit at a
  // time with the giving up of rows.
  const std::vector<std::unique_ptr<PlaneBlock>>& Blocks() const { return blocks_; }
  void VisitBlocks(const std::function<void(PlaneBlock&)>& visit) const;

  // The host whose services (blur, work images, violation log) apply to
  // this image; work images inherit it.
  void BindHost(Host* host) { host_ = host; }
  Host* BoundHost() const { return host_; }
  // For a checked image: to the bound host's log, else to
  // UnboundViolations(). An image without checks reports nothing.
  void ReportViolation(const std::string& what) const;

 private:
  struct OpenLock {
    int32_t mode;
    ipmRect rect;
    std::vector<ipmTile> tiles;
    std::unique_ptr<PlaneBlock> staging;
  };

  HostImage(int32_t pixelType, int32_t width, int32_t height, const ipmRect& extent, ImageLayout layout,
            bool isWork, std::unique_ptr<ImageChecks> checks);
  void AllocateBlocks();
  int32_t TileColumns() const;
  PlaneBlock& BlockAt(int32_t x, int32_t y) const;
  // The tiles a read lock of `clipped` (inside the extent) lends, in raster order.
  void AppendTilesOver(const ipmRect& clipped, std::vector<ipmTile>& tiles) const;
  int StoragePlane(int plane) const { return channels_ == 1 ? 0 : plane; }
  void BeforeAccess() const;
  // Copies the samples of `rect` between the image and a staging block.
  void CopyToStaging(PlaneBlock& staging) const;
  void CopyFromStaging(const PlaneBlock& staging);

  HostImageRecord record_;
  int channels_;
  int sampleBytes_;
  ipmRect extent_;
  ImageLayout layout_;
  bool isWork_;
  std::string name_;
  Host* host_ = nullptr;
  std::unique_ptr<ImageChecks> checks_;
  bool writesInPlace_;
  std::vector<std::unique_ptr<PlaneBlock>> blocks_;
  RowGate rows_;

  mutable std::mutex lockMutex_;
  std::map<int32_t, OpenLock> openLocks_;
  int32_t nextLockId_ = 1;
  int64_t locksTaken_ = 0;

  // DiscardRowsAbove and VisitBlocks one at a time: the guards of rows
  // being given up are checked there, not while their pages go.
  mutable std::mutex discardMutex_;
  std::atomic<int32_t> discardedEnd_{INT32_MIN};  // rows above it are given up
  ImageLevels discardedLevels_{};
  bool levelsLost_ = false;
};

}  // namespace ipm::host
