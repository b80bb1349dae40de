// Histograms of host images: 256 levels per channel. 16-bit samples fall
// into the level of their top 8 bits (value >> 8). A grey image counts its
// one plane in all three channels, as the modules see three planes.
#pragma once

#include <array>
#include <cstdint>

#include "host/host_image.h"
#include "module/ipm_records.h"

namespace ipm::host {

class Host;

struct HistogramCounts {
  std::array<double, 256> red{};
  std::array<double, 256> green{};
  std::array<double, 256> blue{};
};

// Adds the levels of rows [fromRow, toRow) of the image's extent to `levels`.
void CountLevelsOfRows(const HostImage& image, int32_t fromRow, int32_t toRow, ImageLevels& levels);

// Counts every pixel of the image's extent, rows given up included; false
// for an image that gave up rows without keeping their counts
// (HostImage::DiscardRowsAbove).
bool CountLevels(const HostImage& image, HistogramCounts* counts);

// A histogram record as the GetHistogram service hands it out: the three
// channel arrays hold the counts, the combined array is zero, and its release
// function frees it. `owner` counts it until then.
ipmHistogram* NewHistogramRecord(const HistogramCounts& counts, Host* owner);

}  // namespace ipm::host
