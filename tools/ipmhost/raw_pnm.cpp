/*
 * Recognises binary PNM pictures, P5 grey and P6 RGB, and reads their rows straight from the file.
 * Open parses the header once and keeps it in the reader; Read then finds its rows by arithmetic
 * from the raster's offset. An empty optional means that the file is not of the form handled here,
 * while an empty string from Read means success. All reads use pread, which neither uses nor moves
 * the descriptor's position.
 */
#include "raw_pnm.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ipmhost {
namespace {

// Headers longer than this (pages of comments) are left to libvips.
constexpr std::size_t kHeaderBytes = 4096;

bool IsSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Reads one header field: blanks and whole comment lines before it, then
// its digits. The field must end in a blank; *at ends on that blank.
bool ReadField(const uint8_t* bytes, std::size_t count, std::size_t* at, uint32_t* value) {
  // Works on a copy, so *at and *value change only on success.
  std::size_t i = *at;
  for (;;) {
    while (i < count && IsSpace(bytes[i])) ++i;
    if (i < count && bytes[i] == '#') {
      while (i < count && bytes[i] != '\n' && bytes[i] != '\r') ++i;
      continue;
    }
    break;
  }
  // At most 9 digits are taken, so the value fits an int as well. A tenth digit then fails the
  // test for a blank, and the field is refused, not cut short.
  uint64_t number = 0;
  const std::size_t first = i;
  while (i < count && bytes[i] >= '0' && bytes[i] <= '9' && i - first < 9) number = number * 10 + (bytes[i++] - '0');
  if (i == first || i >= count || !IsSpace(bytes[i])) return false;
  *at = i;
  *value = uint32_t(number);
  return true;
}

// Empty when all `count` bytes were read, else what went wrong.
std::string ReadFully(int fd, uint8_t* to, std::size_t count, uint64_t offset) {
  // pread may return fewer bytes than asked for, so the loop goes on from where it stopped.
  while (count > 0) {
    const ssize_t got = ::pread(fd, to, count, off_t(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::strerror(errno);
    if (got == 0) return "the file ends early";
    to += got;
    offset += uint64_t(got);
    count -= std::size_t(got);
  }
  return {};
}

}  // namespace

std::optional<RawPnmHeader> ParseRawPnmHeader(const uint8_t* bytes, std::size_t count, uint64_t fileSize) {
  if (count < 3 || bytes[0] != 'P' || (bytes[1] != '5' && bytes[1] != '6') || !IsSpace(bytes[2])) return {};
  std::size_t at = 2;
  uint32_t width = 0, height = 0, maxval = 0;
  if (!ReadField(bytes, count, &at, &width) || !ReadField(bytes, count, &at, &height) ||
      !ReadField(bytes, count, &at, &maxval)) {
    return {};
  }
  if (width == 0 || height == 0 || (maxval != 255 && maxval != 65535)) return {};
  RawPnmHeader header;
  header.width = int(width);
  header.height = int(height);
  header.bands = bytes[1] == '5' ? 1 : 3;
  header.bytesPerSample = maxval == 255 ? 1 : 2;
  // Exactly one blank ends the header.
  header.rasterOffset = at + 1;
  // The size must match exactly. "P6\n2 2\n255\n" is 11 bytes and two rows of 6 make 12, so only a
  // file of 23 bytes passes; a truncated one or one with data after the raster does not.
  if (header.rasterOffset + header.RowBytes() * uint64_t(height) != fileSize) return {};
  return header;
}

std::optional<RawPnmReader> RawPnmReader::Open(int fd, uint64_t fileSize) {
  uint8_t head[kHeaderBytes];
  ssize_t got = -1;
  do got = ::pread(fd, head, sizeof head, 0);
  while (got < 0 && errno == EINTR);
  // A short read is fine, as a small file has fewer bytes than the buffer; a failed or empty one
  // counts as no header.
  const std::optional<RawPnmHeader> header =
      got > 0 ? ParseRawPnmHeader(head, std::size_t(got), fileSize) : std::nullopt;
  if (!header) return {};
  return RawPnmReader(fd, *header);
}

std::string RawPnmReader::Read(int y, int count, uint8_t* to) const {
  // 64-bit arithmetic, because offsets in a large picture exceed an int. `to` must have room for
  // `count` rows.
  const uint64_t rowBytes = header_.RowBytes();
  const std::size_t bytes = std::size_t(rowBytes * uint64_t(count));
  std::string error = ReadFully(fd_, to, bytes, header_.rasterOffset + rowBytes * uint64_t(y));
  if (!error.empty()) return error;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  if (header_.bytesPerSample == 2) {
    // The file's samples are big-endian.
    for (std::size_t i = 0; i + 1 < bytes; i += 2) {
      uint16_t sample;
      std::memcpy(&sample, to + i, 2);
      // Bytes 12 34 load as 0x3412 and become 0x1234; the cast drops the bits that the shift
      // pushed above 16. memcpy spares `to` from having to be aligned.
      sample = uint16_t(sample << 8 | sample >> 8);
      std::memcpy(to + i, &sample, 2);
    }
  }
#endif
  return {};
}

}  // namespace ipmhost
