#include "host/guard_bytes.h"

#include <algorithm>
#include <cstring>

namespace ipm::host {
namespace {

// The pattern depends on the byte's position, so a stray write of any one
// value is caught at all but 1 in 256 positions.
constexpr uint8_t GuardByte(size_t offset) { return uint8_t((offset * 151u + 0x5Du) & 0xFFu); }

void FillPattern(uint8_t* bytes, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i) bytes[i] = GuardByte(i);
}

// The pattern repeats every 256 bytes; two rounds of it, so that the 256
// bytes from any position can be compared at once.
struct GuardPattern {
  uint8_t bytes[512];
  constexpr GuardPattern() : bytes() {
    for (size_t i = 0; i < 512; ++i) bytes[i] = GuardByte(i);
  }
};
constexpr GuardPattern kGuardPattern;

// Counts damaged bytes in [from, to); the first one goes to *first. Intact
// stretches (nearly all of them) cost one memcmp each.
size_t CountDamage(const uint8_t* bytes, size_t from, size_t to, size_t* first) {
  size_t damaged = 0;
  while (from < to) {
    const size_t end = from + std::min<size_t>(to - from, 256);
    if (std::memcmp(bytes + from, kGuardPattern.bytes + (from & 255), end - from) != 0) {
      for (size_t i = from; i < end; ++i) {
        if (bytes[i] != GuardByte(i)) {
          if (damaged == 0) *first = i;
          ++damaged;
        }
      }
    }
    from = end;
  }
  return damaged;
}

// How many rows ahead the check asks for a row's padding.
constexpr int32_t kGuardRowsAhead = 64;

// The paddings of rows [firstRow, endRow) (counted from the block's top),
// and the margins and gaps when endRow is the block's last row.
std::string DamagedGuardFrom(const PlaneBlock& block, int32_t firstRow, int32_t endRow) {
  const uint8_t* b = block.Bytes();
  const size_t rowBytes = size_t(block.RowBytes());
  const size_t rowStride = size_t(block.RowStride());
  const size_t planeStride = size_t(block.PlaneStride());
  const size_t margin = block.Margin();
  const int32_t height = block.Area().height;
  size_t damaged = 0;
  std::string where;
  // The margins and the gaps between planes are looked at only with the
  // last rows: until then the rows next to them are still in use.
  const bool whole = endRow == height;
  // The region's name is made only for the first damage found: checking a
  // whole image after every render must not build a string per row.
  auto check = [&](size_t from, size_t to, auto&& region) {
    size_t at = 0;
    const size_t n = CountDamage(b, from, to, &at);
    if (n > 0 && damaged == 0) where = region() + ", byte " + std::to_string(at - from);
    damaged += n;
  };
  if (whole) check(0, margin, [] { return std::string("margin before plane 0"); });
  for (int p = 0; p < block.Planes(); ++p) {
    const size_t plane = margin + size_t(p) * planeStride;
    for (int32_t y = firstRow; y < endRow; ++y) {
      const size_t row = plane + size_t(y) * rowStride;
      // Each row's padding lies a row apart from the last, mostly out of the
      // caches: asking for the padding some rows ahead keeps several of
      // those misses under way at once instead of one after another.
      if (rowStride > rowBytes && y + kGuardRowsAhead < endRow) {
        __builtin_prefetch(b + row + size_t(kGuardRowsAhead) * rowStride + rowBytes);
      }
      check(row + rowBytes, row + rowStride, [&] {
        return "padding after row " + std::to_string(block.Area().y + y) + " of plane " + std::to_string(p);
      });
    }
    if (whole) {
      check(plane + size_t(height) * rowStride, plane + planeStride,
            [&] { return "gap after plane " + std::to_string(p); });
    }
  }
  if (whole) check(block.Size() - margin, block.Size(), [] { return std::string("margin after the last plane"); });
  if (damaged == 0) return {};
  return std::to_string(damaged) + " guard byte(s) overwritten, first in the " + where;
}

}  // namespace

void FillGuards(PlaneBlock& block) {
  uint8_t* b = block.Bytes();
  const size_t rowBytes = size_t(block.RowBytes());
  const size_t rowStride = size_t(block.RowStride());
  const size_t planeStride = size_t(block.PlaneStride());
  const size_t margin = block.Margin();
  FillPattern(b, 0, margin);
  for (int p = 0; p < block.Planes(); ++p) {
    const size_t plane = margin + size_t(p) * planeStride;
    for (int32_t y = 0; y < block.Area().height; ++y) {
      const size_t row = plane + size_t(y) * rowStride;
      FillPattern(b, row + rowBytes, row + rowStride);
    }
    FillPattern(b, plane + size_t(block.Area().height) * rowStride, plane + planeStride);
  }
  FillPattern(b, block.Size() - margin, block.Size());
}

std::string DamagedGuard(const PlaneBlock& block) {
  // A block given up whole has no guards left; they were looked at as its
  // last rows went (DamagedGuardOfRows).
  if (block.DiscardedRows() == block.Area().height && block.Area().height > 0) return {};
  return DamagedGuardFrom(block, block.DiscardedRows(), block.Area().height);
}

std::string DamagedGuardOfRows(const PlaneBlock& block, int32_t endRow) {
  const int32_t rows = std::clamp(endRow - block.Area().y, block.DiscardedRows(), block.Area().height);
  return DamagedGuardFrom(block, block.DiscardedRows(), rows);
}

}  // namespace ipm::host
