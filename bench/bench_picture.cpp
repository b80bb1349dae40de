/*
 * Parses picture sizes and reads binary PPM files into a picture held in memory. LoadPpm takes the
 * header number by number through HeaderNumber, then reads one row at a time into a reused buffer
 * and spreads its interleaved samples over three planes.
 */
#include "bench/bench_picture.h"

#include <cstdio>
#include <vector>

namespace ipmbench {
namespace {

// Reads one whitespace-separated header number of a PPM, skipping comments.
bool HeaderNumber(std::FILE* file, long* value) {
  int c = std::fgetc(file);
  while (c == '#' || c == ' ' || c == '\t' || c == '\n' || c == '\r') {
    if (c == '#') {
      while (c != '\n' && c != EOF) c = std::fgetc(file);
    }
    c = std::fgetc(file);
  }
  if (c < '0' || c > '9') return false;
  long v = 0;
  while (c >= '0' && c <= '9') {
    v = v * 10 + (c - '0');
    // Checked after each digit, so v stays small enough that the next multiplication cannot
    // overflow even a 32-bit long.
    if (v > 1000000) return false;
    c = std::fgetc(file);
  }
  *value = v;
  return true;  // `c` was the single whitespace that ends the header field
}

}  // namespace

bool ParseSize(const char* text, int32_t* width, int32_t* height) {
  return std::sscanf(text, "%dx%d", width, height) == 2 && *width > 0 && *height > 0;
}

bool LoadPpm(const std::string& path, ipmtest::Picture* picture, std::string* error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    *error = "cannot open " + path;
    return false;
  }
  long width = 0, height = 0, maxval = 0;
  // The && chain reads the file in order, and the first part that does not fit stops it.
  const bool header = std::fgetc(file) == 'P' && std::fgetc(file) == '6' &&
                      HeaderNumber(file, &width) && HeaderNumber(file, &height) &&
                      HeaderNumber(file, &maxval) && width > 0 && height > 0 && maxval > 0 &&
                      maxval <= 65535;
  if (!header) {
    std::fclose(file);
    *error = path + " is not a binary PPM (P6)";
    return false;
  }
  const size_t sampleBytes = maxval > 255 ? 2 : 1;
  const size_t pixels = size_t(width) * size_t(height);
  std::vector<uint8_t> row(size_t(width) * 3 * sampleBytes);
  picture->width = int32_t(width);
  picture->height = int32_t(height);
  // Size and planes are set before any row is read, so a file that ends early returns false with a
  // partly filled picture.
  for (auto& plane : picture->planes) plane.assign(pixels, 0);
  for (long y = 0; y < height; ++y) {
    if (std::fread(row.data(), 1, row.size(), file) != row.size()) {
      std::fclose(file);
      *error = path + " ends early";
      return false;
    }
    // In a 16-bit file, x = 2 and c = 1 take byte (2 * 3 + 1) * 2 = 14 of the row.
    for (long x = 0; x < width; ++x) {
      for (int c = 0; c < 3; ++c) {
        // 16-bit samples are big-endian: the first byte is the high one.
        picture->planes[c][size_t(y) * size_t(width) + size_t(x)] =
            row[(size_t(x) * 3 + size_t(c)) * sampleBytes];
      }
    }
  }
  std::fclose(file);
  return true;
}

}  // namespace ipmbench
