// Binary PGM and PPM files (P5, P6) of 8 or 16 bits read straight from the
// file: their raster is the interleaved rows as they stand (16-bit samples
// big-endian), so a row needs one read and no decoder. Files of any other
// kind, or whose header or length is in any way unusual, go through libvips
// as before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace ipmhost {

struct RawPnmHeader {
  int width = 0;
  int height = 0;
  int bands = 0;           // 1 (P5) or 3 (P6)
  int bytesPerSample = 0;  // 1 (maxval 255) or 2 (maxval 65535)
  uint64_t rasterOffset = 0;

  uint64_t RowBytes() const { return uint64_t(width) * uint64_t(bands) * uint64_t(bytesPerSample); }
};

// The header of `bytes` (the first bytes of a file of `fileSize` bytes),
// when it is a P5 or P6 header with maxval 255 or 65535 whose raster runs
// exactly to the end of the file; otherwise nothing.
std::optional<RawPnmHeader> ParseRawPnmHeader(const uint8_t* bytes, std::size_t count, uint64_t fileSize);

class RawPnmReader {
 public:
  // Reads the header of the regular file open as `fd`, of `fileSize`
  // bytes; nothing if it is no such file. The descriptor stays the
  // caller's, open as long as the reader is used.
  static std::optional<RawPnmReader> Open(int fd, uint64_t fileSize);

  const RawPnmHeader& Header() const { return header_; }

  // Rows [y, y + count) into `to`, interleaved, 16-bit samples in the
  // machine's order, RowBytes() apart, in any order. Empty when done, else
  // why the file can no longer be read (it shrank, or a read failed).
  std::string Read(int y, int count, uint8_t* to) const;

 private:
  RawPnmReader(int fd, const RawPnmHeader& header) : fd_(fd), header_(header) {}

  int fd_ = -1;
  RawPnmHeader header_;
};

}  // namespace ipmhost
