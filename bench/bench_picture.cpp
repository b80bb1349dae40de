#include "bench/bench_picture.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace ipmbench {
namespace {

uint32_t Hash(uint32_t v) {
  v ^= v >> 16;
  v *= 0x7FEB352Du;
  v ^= v >> 15;
  v *= 0x846CA68Bu;
  v ^= v >> 16;
  return v;
}

// The 16-bit sample for an 8-bit one at `index` of `plane`.
uint16_t Wide(uint8_t v, int plane, size_t index) {
  const uint32_t low = Hash(uint32_t(index) * 3u + uint32_t(plane)) & 0xFFu;
  return uint16_t(uint32_t(v) * 256u + low);
}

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

bool LoadPpm(const std::string& path, Picture* picture, std::string* error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    *error = "cannot open " + path;
    return false;
  }
  long width = 0, height = 0, maxval = 0;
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
  for (auto& plane : picture->planes) plane.assign(pixels, 0);
  for (long y = 0; y < height; ++y) {
    if (std::fread(row.data(), 1, row.size(), file) != row.size()) {
      std::fclose(file);
      *error = path + " ends early";
      return false;
    }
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

Picture GeneratedPicture(int32_t width, int32_t height) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  for (auto& plane : picture.planes) plane.resize(size_t(picture.Pixels()));
  // Per column and per row waves, added up per pixel: a few hundred pixels
  // from light to dark, differently in each channel.
  std::vector<float> column[3], row[3];
  for (int c = 0; c < 3; ++c) {
    column[c].resize(size_t(width));
    row[c].resize(size_t(height));
    for (int32_t x = 0; x < width; ++x) {
      column[c][size_t(x)] = 55.0f * std::sin(float(x) / (190.0f + 40.0f * float(c)) + float(c));
    }
    for (int32_t y = 0; y < height; ++y) {
      row[c][size_t(y)] = 45.0f * std::cos(float(y) / (230.0f - 30.0f * float(c)) + 2.0f * float(c));
    }
  }
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const size_t i = size_t(y) * size_t(width) + size_t(x);
      const float grain = float(int32_t(Hash(uint32_t(i)) & 15u) - 8);
      for (int c = 0; c < 3; ++c) {
        const float v = 120.0f + column[c][size_t(x)] + row[c][size_t(y)] + grain;
        picture.planes[c][i] = uint8_t(std::lround(std::fmin(std::fmax(v, 0.0f), 255.0f)));
      }
    }
  }
  return picture;
}

Picture NoisePicture(int32_t width, int32_t height) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  for (int c = 0; c < 3; ++c) {
    picture.planes[c].resize(size_t(picture.Pixels()));
    for (size_t i = 0; i < picture.planes[c].size(); ++i) {
      picture.planes[c][i] = uint8_t(Hash(uint32_t(i) * 3u + uint32_t(c) + 0x9E3779B9u) >> 24);
    }
  }
  return picture;
}

std::unique_ptr<ipm::host::HostImage> HostPicture(const Picture& picture, bool sixteenBit) {
  auto image = ipm::host::HostImage::Create(sixteenBit ? ipmPixelRGB48 : ipmPixelRGB24,
                                          picture.width, picture.height);
  if (!image) return image;
  std::vector<uint16_t> row(size_t(picture.width));
  for (int c = 0; c < 3; ++c) {
    for (int32_t y = 0; y < picture.height; ++y) {
      const size_t first = size_t(y) * size_t(picture.width);
      for (int32_t x = 0; x < picture.width; ++x) {
        const uint8_t v = picture.planes[c][first + size_t(x)];
        row[size_t(x)] = sixteenBit ? Wide(v, c, first + size_t(x)) : v;
      }
      image->WriteRow(c, y, 0, picture.width, row.data());
    }
  }
  return image;
}

std::vector<uint8_t> Interleaved(const Picture& picture, bool sixteenBit) {
  const size_t pixels = size_t(picture.Pixels());
  std::vector<uint8_t> bytes(pixels * 3 * (sixteenBit ? 2 : 1));
  for (size_t i = 0; i < pixels; ++i) {
    for (int c = 0; c < 3; ++c) {
      const uint8_t v = picture.planes[c][i];
      if (sixteenBit) {
        const uint16_t w = Wide(v, c, i);
        std::memcpy(&bytes[(i * 3 + size_t(c)) * 2], &w, 2);
      } else {
        bytes[i * 3 + size_t(c)] = v;
      }
    }
  }
  return bytes;
}

}  // namespace ipmbench
