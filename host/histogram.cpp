/*
 * Counts an image's samples into 256 levels per channel and packs the result into a heap record
 * that its receiver frees through the record's own release function. Counting walks contiguous
 * runs, so tiled and whole images share one loop, and it adds to the levels passed in, which lets
 * a count continue from the levels saved for rows already given up. A record is listed as live
 * from creation to release, and its owner, if it has one, is told of both.
 */
#include "host/histogram.h"

#include <algorithm>
#include <cstring>

#include "host/live_records.h"
#include "host/reference_host.h"
#include "host/violation_log.h"

namespace ipm::host {
namespace {

struct HistogramBlock {
  ipmHistogram record;  // first, so the record's address is the block's
  Host* owner;
  double combined[256];
  double red[256];
  double green[256];
  double blue[256];
};

void IPM_CALL ReleaseHistogram(ipmHistogram* histogram) {
  // The pointer is looked up before anything is read through it, so a record that is no longer
  // listed is reported, not deleted twice.
  if (!LiveRecords<ipmHistogram>::Shared().Remove(histogram)) {
    UnboundViolations().Add("release of a histogram record that is not live");
    return;
  }
  auto* block = reinterpret_cast<HistogramBlock*>(histogram);
  if (block->owner != nullptr) block->owner->HistogramReleased();
  delete block;
}

}  // namespace

void CountLevelsOfRows(const HostImage& image, int32_t fromRow, int32_t toRow, ImageLevels& levels) {
  const ipmRect& extent = image.Extent();
  const int32_t end = extent.x + extent.width;
  for (int plane = 0; plane < image.Channels(); ++plane) {
    PlaneLevels& counts = levels[size_t(plane)];
    for (int32_t y = fromRow; y < toRow; ++y) {
      for (int32_t x = extent.x; x < end;) {
        const HostImage::SampleRun run = image.RunAt(plane, x, y);
        const int32_t n = std::min(run.count, end - x);
        if (image.SampleBytes() == 1) {
          for (int32_t i = 0; i < n; ++i) ++counts[run.data[i]];
        } else {
          for (int32_t i = 0; i < n; ++i) {
            uint16_t v;
            std::memcpy(&v, run.data + 2 * i, 2);
            // 511 counts at level 1, 512 at level 2.
            ++counts[v >> 8];
          }
        }
        x += n;
      }
    }
  }
}

bool CountLevels(const HostImage& image, HistogramCounts* counts) {
  *counts = HistogramCounts{};
  // Integer counts first: exact, and cheaper than adding doubles.
  ImageLevels levels{};
  // No row can be given up while this callback runs, so the saved levels and the rows counted from
  // endRow meet without a gap or an overlap.
  const bool counted = image.WithGivenUpLevels([&](const ImageLevels& givenUp, int32_t endRow) {
    levels = givenUp;
    CountLevelsOfRows(image, endRow, image.Extent().y + image.Extent().height, levels);
  });
  if (!counted) return false;
  std::array<double, 256>* channels[3] = {&counts->red, &counts->green, &counts->blue};
  for (int plane = 0; plane < image.Channels(); ++plane) {
    for (int level = 0; level < 256; ++level) (*channels[plane])[level] = double(levels[size_t(plane)][level]);
  }
  if (image.Channels() == 1) counts->green = counts->blue = counts->red;
  return true;
}

ipmHistogram* NewHistogramRecord(const HistogramCounts& counts, Host* owner) {
  auto* block = new HistogramBlock{};
  block->owner = owner;
  for (int level = 0; level < 256; ++level) {
    block->red[level] = counts.red[level];
    block->green[level] = counts.green[level];
    block->blue[level] = counts.blue[level];
  }
  block->record.combined = block->combined;
  block->record.red = block->red;
  block->record.green = block->green;
  block->record.blue = block->blue;
  block->record.release = &ReleaseHistogram;
  LiveRecords<ipmHistogram>::Shared().Add(&block->record);
  if (owner != nullptr) owner->HistogramCreated();
  return &block->record;
}

}  // namespace ipm::host
