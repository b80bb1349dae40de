/*
 * Picks the size of render requests for a filter and cuts an image into them. The choice rests on
 * one region-of-interest query, and an empty image gets a 0 x 0 grid.
 */
#include "host/request_grid.h"

#include <algorithm>

#include "host/filter_instance.h"

namespace ipm::host {

RequestGrid ChooseRequestGrid(FilterInstance& filter, int32_t width, int32_t height,
                              double scale) {
  if (width <= 0 || height <= 0) return {};
  // The probe starts at the centre, so on larger images a margin on any side shows up. Even a 1 x
  // 1 image gives a probe of one pixel.
  const ipmRect probe{width / 2, height / 2, std::min(width - width / 2, 64),
                      std::min(height - height / 2, 64)};
  ipmRegionRequest region{width, height, probe, ipmRect{0, 0, 0, 0}, scale};
  const bool pointwise = filter.GetRegionOfInterest(region) == 0 &&
                         region.needed.x == probe.x && region.needed.y == probe.y &&
                         region.needed.width == probe.width && region.needed.height == probe.height;
  if (pointwise) {
    // For 6000 x 4000, min(196608 / 6000 = 32, 4000 / 64 = 62) gives strips of 32 rows; a height
    // below 64 divides to 0 and is raised to 1.
    return {width, std::clamp(std::min(kStripPixels / width, height / kMinStrips), 1, height)};
  }
  return {kBlockWidth, kBlockHeight};
}

std::vector<ipmRect> RenderRectangles(const RequestGridOptions& options, int32_t width, int32_t height) {
  if (!options.rectangles.empty()) return options.rectangles;
  if (options.tileWidth <= 0 || options.tileHeight <= 0) return {ipmRect{0, 0, width, height}};
  std::vector<ipmRect> rects;
  for (int32_t y = 0; y < height; y += options.tileHeight) {
    for (int32_t x = 0; x < width; x += options.tileWidth) {
      rects.push_back(ipmRect{x, y, std::min(options.tileWidth, width - x),
                              std::min(options.tileHeight, height - y)});
    }
  }
  return rects;
}

}  // namespace ipm::host
