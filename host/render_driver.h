// The render driver: what the host does when the user applies a filter.
//
// For a grid of rectangles (the whole image as one request, or tiles of
// W x H from the top left in raster order, clipped to the image, or a list
// the caller gives) it asks GetRegionOfInterest for each rectangle, runs
// Prepare once with the zero-height rectangle (0, 0, width, 0), then Render
// for every rectangle, on one thread or on several rendering disjoint
// rectangles at once. No rectangle is issued after a cancel or a failure.
// After a complete render it calls UpdateDisplay with the destination.
//
// Afterwards, on a checked host (Checking::kOn), it checks what a
// conformance run checks: guard bytes of both images, locks left open, a
// source changed by the render, work images and histograms not released,
// and the host's violation log. RenderReport holds the findings; Clean() is
// what tests assert. A host without checks reports the status alone.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/request_grid.h"
#include "module/ipm_records.h"

namespace ipm::host {

class FilterInstance;
class HostImage;

// RenderImage's status when source and destination differ in type or size.
constexpr int32_t kImagesDoNotMatch = -2;

struct RenderOptions : RequestGridOptions {
  int threads = 1;
  double scale = 1.0;
  bool updateDisplay = true;
  // A checksum of the source before and after (on a checked host); off for
  // a source that is still being filled (HostImage::StartFillingRows).
  bool checkSourceUnchanged = true;
  // Called after each rectangle with the pixels done so far and the total;
  // calls never overlap.
  std::function<void(int64_t donePixels, int64_t totalPixels)> progress;
  // Called, under the same serialisation, whenever the rows above `endRow`
  // are finished: every rectangle that reaches into them has been rendered.
  // For a caller that writes the destination out while the render goes on.
  std::function<void(int32_t endRow)> rowsDone;
  // Called, under the same serialisation, whenever the source's rows above
  // `endRow` are needed by no rectangle still to render: every rectangle
  // whose region of interest reaches into them has been rendered (a
  // rectangle whose GetRegionOfInterest failed counts as needing all rows).
  // For a caller that gives up source rows as the render goes on.
  std::function<void(int32_t endRow)> sourceRowsDone;
  // Called by a render thread before each rectangle; it may wait (for a
  // caller that keeps the render from running too far ahead of what it
  // consumes), but must return soon once `stopping` says true: the render
  // has failed or been cancelled.
  std::function<void(const ipmRect& rect, const std::function<bool()>& stopping)> beforeRender;
};

struct RegionRecord {
  ipmRect requested;
  ipmRect needed;
  int32_t status = 0;  // GetRegionOfInterest's result
};

struct RenderReport {
  int32_t status = 0;       // first nonzero status of Prepare or Render
  std::string failedCall;   // "Prepare" or "Render" when status is nonzero
  ipmRect failedRect{0, 0, 0, 0};
  std::vector<RegionRecord> regions;  // per rectangle, in grid order
  int64_t renderedRectangles = 0;
  bool cancelled = false;   // rectangles were left out after a cancel
  bool displayUpdated = false;
  int32_t displayStatus = 0;

  std::vector<std::string> guardFailures;
  int64_t openLocks = 0;    // on source and destination after the render
  std::vector<std::string> problems;  // open locks, changed source, leaks
  std::vector<std::string> violations;  // logged during the render

  // No guard damage, no open lock, no problem and no violation.
  bool Clean() const;
  // Everything found, one line each, for test failure messages.
  std::string Describe() const;
};

// Renders `source` into `destination` (same type and size) and fills
// `report` when given. Returns report.status. Both images stay bound to the
// filter's host (HostImage::BindHost), so the host must outlive their use
// with its services.
int32_t RenderImage(FilterInstance& filter, HostImage& source, HostImage& destination,
                    const RenderOptions& options, RenderReport* report = nullptr);

// One explicit rectangle: Prepare, then Render of `rect` as given, without
// UpdateDisplay.
int32_t RenderRectangle(FilterInstance& filter, HostImage& source, HostImage& destination,
                        const ipmRect& rect, RenderReport* report = nullptr, double scale = 1.0);

}  // namespace ipm::host
