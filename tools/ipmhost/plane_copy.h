// Rows of interleaved pixels, as a picture file holds them, to and from the
// host's planar images: every sample passes here once on the way in and
// once on the way out. Alpha, which no filter sees, waits in a plane of its
// own (Width x Height samples) and goes back beside the filtered colours.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/host_image.h"
#include "pixel_layout.h"

namespace ipmhost {

// Rows [y, y + count) from `rows` (`rowBytes` apart) into the colour planes
// of `planes`, and into `alpha` when the layout has it.
void RowsToPlanes(const uint8_t* rows, std::size_t rowBytes, int y, int count, const PixelLayout& layout,
                  ipm::host::HostImage& planes, uint8_t* alpha);
// Rows [y, y + count) of `planes` (and `alpha`) into `rows`.
void RowsFromPlanes(const ipm::host::HostImage& planes, const uint8_t* alpha, const PixelLayout& layout, int y,
                    int count, uint8_t* rows, std::size_t rowBytes);

}  // namespace ipmhost
