// Helpers shared by the host tests: images of known noise, reading samples
// through a locked tile, and a source filled while it is read.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>

#include "host/host_image.h"
#include "tests/support/pictures.h"
#include "tests/support/test_images.h"

namespace testing_support {

// The seed of the noise the host tests' images hold (ipmtest::NoiseImage).
constexpr uint32_t kPatternSeed = 7;

inline std::unique_ptr<ipm::host::HostImage> PatternImage(int32_t type, int32_t width, int32_t height,
                                                          ipm::host::ImageLayout layout = {}) {
  return ipmtest::NoiseImage(type, width, height, kPatternSeed, layout);
}

inline uint16_t PatternSample(int32_t x, int32_t y, int plane, uint16_t max) {
  return ipmtest::NoiseSample(x, y, plane, kPatternSeed, max);
}

inline uint8_t* TileSample(const ipmTile& tile, int plane, int32_t x, int32_t y, int bytes) {
  return tile.data + int64_t(plane) * tile.planeStride + int64_t(y - tile.y) * tile.rowStride +
         int64_t(x - tile.x) * bytes;
}

inline uint16_t ReadTile(const ipmTile& tile, int plane, int32_t x, int32_t y, int bytes) {
  uint16_t v = 0;
  std::memcpy(&v, TileSample(tile, plane, x, y, bytes), size_t(bytes));
  return v;
}

inline void WriteTile(const ipmTile& tile, int plane, int32_t x, int32_t y, int bytes,
                      uint16_t v) {
  std::memcpy(TileSample(tile, plane, x, y, bytes), &v, size_t(bytes));
}

// Copies `from` into `into` a few rows at a time, announcing each step, as a
// decoder filling the source during a render does.
inline std::thread FillRowsGradually(const ipm::host::HostImage& from, ipm::host::HostImage& into) {
  into.Fill(0);
  into.StartFillingRows();
  return std::thread([&from, &into] {
    for (int32_t y = 0; y < from.Height(); ++y) {
      for (int p = 0; p < from.Channels(); ++p) {
        for (int32_t x = 0; x < from.Width(); ++x) into.SetSample(x, y, p, from.Sample(x, y, p));
      }
      if (y % 3 == 2) std::this_thread::yield();
      into.RowsFilled(y + 1);
    }
    into.FinishFillingRows();
  });
}

}  // namespace testing_support
