#include "host/plane_block.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#if defined(__unix__)
#include <sys/mman.h>
#include <unistd.h>
#define IPM_MAPPED_BLOCKS 1
#endif

namespace ipm::host {
namespace {

// Blocks of a megabyte and more (a photograph's plane, or a strip of rows of
// one) come straight from the system on POSIX: their pages arrive zeroed,
// so there is nothing to clear, and in huge pages where the system offers
// them, so that first touching 70 MB costs a few dozen page faults instead
// of tens of thousands.
constexpr size_t kMappedBlockBytes = size_t(1) << 20;
bool IsMapped(size_t size) {
#if defined(IPM_MAPPED_BLOCKS)
  return size >= kMappedBlockBytes;
#else
  (void)size;
  return false;
#endif
}

#if defined(IPM_MAPPED_BLOCKS)
// Mapped blocks whose pixels may hold anything, kept when released for the
// next block of the same size: a render that makes a work image for every
// rectangle otherwise has the system map, zero and unmap its memory each
// time (16-bit Reflector renders, whose work images are over a megabyte,
// ran 18 to 28 % faster with them kept). A handful is enough, one or two per
// render thread.
class KeptMappings {
 public:
  // Never destroyed: blocks may be released during the program's exit, and
  // what is kept then goes back to the system with the process.
  static KeptMappings& Shared() {
    static KeptMappings* kept = new KeptMappings;
    return *kept;
  }
  uint8_t* Take(size_t size) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = 0; i < kept_.size(); ++i) {
      if (kept_[i].size == size) {
        uint8_t* bytes = kept_[i].bytes;
        kept_[i] = kept_.back();
        kept_.pop_back();
        keptBytes_ -= size;
        return bytes;
      }
    }
    return nullptr;
  }
  // False when full: the caller unmaps.
  bool Keep(uint8_t* bytes, size_t size) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (kept_.size() >= kMaxMappings || keptBytes_ + size > kMaxBytes) return false;
    kept_.push_back(Mapping{bytes, size});
    keptBytes_ += size;
    return true;
  }

 private:
  static constexpr size_t kMaxMappings = 32;
  static constexpr size_t kMaxBytes = size_t(128) << 20;
  struct Mapping {
    uint8_t* bytes;
    size_t size;
  };
  std::mutex mutex_;
  std::vector<Mapping> kept_;
  size_t keptBytes_ = 0;
};
#endif

uint8_t* Allocate(size_t size, BlockPixels pixels, BlockPages pages) {
#if defined(IPM_MAPPED_BLOCKS)
  if (IsMapped(size)) {
    if (pixels == BlockPixels::kAnything) {
      if (uint8_t* kept = KeptMappings::Shared().Take(size)) return kept;
    }
    void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
#if defined(MADV_HUGEPAGE)
    if (pages == BlockPages::kHuge) ::madvise(mapped, size, MADV_HUGEPAGE);
#else
    (void)pages;
#endif
    return static_cast<uint8_t*>(mapped);
  }
#else
  (void)pixels;
  (void)pages;
#endif
  // Small blocks come zeroed either way: clearing them costs little, and
  // nothing reads memory that was never written.
  uint8_t* bytes = new uint8_t[size];
  std::memset(bytes, 0, size);
  return bytes;
}

}  // namespace

void PlaneBlock::Release::operator()(uint8_t* bytes) const {
#if defined(IPM_MAPPED_BLOCKS)
  if (mapped) {
    if (!reusable || !KeptMappings::Shared().Keep(bytes, size)) ::munmap(bytes, size);
    return;
  }
#endif
  delete[] bytes;
}

PlaneBlock::PlaneBlock(const ipmRect& area, int planes, int sampleBytes,
                       const BlockPadding& padding, BlockPixels pixels, BlockPages pages)
    : area_(area), planes_(planes), sampleBytes_(sampleBytes) {
  area_.width = std::max(area_.width, 0);
  area_.height = std::max(area_.height, 0);
  rowBytes_ = area_.width * sampleBytes_;
  rowStride_ = rowBytes_ + padding.rowBytes;
  planeStride_ = area_.height * rowStride_ + padding.planeGap;
  margin_ = size_t(padding.margin);
  size_ = 2 * margin_ + size_t(planes_) * size_t(planeStride_);
  bytes_ = std::unique_ptr<uint8_t, Release>(Allocate(size_, pixels, pages),
                                              Release{size_, IsMapped(size_), pixels == BlockPixels::kAnything});
}

ipmTile PlaneBlock::Tile() {
  ipmTile tile{};
  tile.data = At(0, area_.x, area_.y);
  tile.planeStride = planes_ > 1 ? planeStride_ : 0;
  tile.rowStride = rowStride_;
  tile.x = area_.x;
  tile.y = area_.y;
  tile.width = area_.width;
  tile.height = area_.height;
  return tile;
}

void PlaneBlock::DiscardRows(int32_t endRow) {
  const int32_t rows = std::clamp(endRow - area_.y, discardedRows_, area_.height);
  if (rows == discardedRows_) return;
#if defined(IPM_MAPPED_BLOCKS)
  if (bytes_.get_deleter().mapped) {
    const auto page = size_t(::sysconf(_SC_PAGESIZE));
    if (rows == area_.height) {
      // The whole block goes, padding and all, in one piece: huge pages
      // that straddle its planes' ends go back at once rather than wait to
      // be split (a streamed source's strips, given up whole, held a third
      // of a picture more at its peak).
      const auto from = reinterpret_cast<uintptr_t>(bytes_.get());
      const uintptr_t first = (from + page - 1) / page * page;
      const uintptr_t end = (from + size_) / page * page;
      if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
      discardedRows_ = rows;
      return;
    }
    for (int p = 0; p < planes_; ++p) {
      const size_t plane = margin_ + size_t(p) * size_t(planeStride_);
      const auto from = reinterpret_cast<uintptr_t>(bytes_.get() + plane + size_t(discardedRows_) * size_t(rowStride_));
      const auto to = reinterpret_cast<uintptr_t>(bytes_.get() + plane + size_t(rows) * size_t(rowStride_));
      const uintptr_t first = (from + page - 1) / page * page;
      const uintptr_t end = to / page * page;
      if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
    }
    discardedRows_ = rows;
    return;
  }
#endif
  // Memory that stays is cleared, so that given-up rows read the same
  // everywhere: a read of them cannot go unnoticed in one build and not in
  // another.
  for (int p = 0; p < planes_; ++p) {
    for (int32_t y = discardedRows_; y < rows; ++y) {
      std::memset(bytes_.get() + Offset(p, area_.x, area_.y + y), 0, size_t(rowBytes_));
    }
  }
  discardedRows_ = rows;
}

uint64_t PlaneBlock::PixelHash() const {
  // Eight bytes per step, each step mixed in with a multiply and a shift,
  // in four independent lanes (word i of a row goes to lane i mod 4): the
  // multiplications of one lane wait for each other, not those of all.
  // Fast enough to run before and after every render.
  uint64_t lanes[4] = {0x9E3779B97F4A7C15ull, 0xC2B2AE3D27D4EB4Full, 0x165667B19E3779F9ull,
                       0x27D4EB2F165667C5ull};
  auto mix = [](uint64_t& hash, uint64_t word) {
    hash = (hash ^ word) * 0xFF51AFD7ED558CCDull;
    hash ^= hash >> 32;
  };
  for (int p = 0; p < planes_; ++p) {
    for (int32_t y = 0; y < area_.height; ++y) {
      const uint8_t* row = At(p, area_.x, area_.y + y);
      int32_t i = 0;
      for (; i + 32 <= rowBytes_; i += 32) {
        for (int k = 0; k < 4; ++k) {
          uint64_t word;
          std::memcpy(&word, row + i + 8 * k, 8);
          mix(lanes[k], word);
        }
      }
      for (int k = 0; i + 8 <= rowBytes_; i += 8, ++k) {
        uint64_t word;
        std::memcpy(&word, row + i, 8);
        mix(lanes[k], word);
      }
      uint64_t tail = 0;
      std::memcpy(&tail, row + i, size_t(rowBytes_ - i));
      mix(lanes[0], tail);
    }
  }
  uint64_t hash = lanes[0];
  for (int k = 1; k < 4; ++k) mix(hash, lanes[k]);
  return hash;
}

}  // namespace ipm::host
