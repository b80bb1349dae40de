#include "host/histogram.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "host/host_image.h"
#include "host/reference_host.h"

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

std::mutex& LiveMutex() {
  static std::mutex mutex;
  return mutex;
}
std::unordered_set<const ipmHistogram*>& Live() {
  static std::unordered_set<const ipmHistogram*> records;
  return records;
}

void IPM_CALL ReleaseHistogram(ipmHistogram* histogram) {
  {
    std::lock_guard<std::mutex> lock(LiveMutex());
    if (Live().erase(histogram) == 0) {
      UnboundViolations().Add("release of a histogram record that is not live");
      return;
    }
  }
  auto* block = reinterpret_cast<HistogramBlock*>(histogram);
  if (block->owner != nullptr) block->owner->HistogramReleased();
  delete block;
}

}  // namespace

bool CountLevels(const HostImage& image, HistogramCounts* counts) {
  *counts = HistogramCounts{};
  std::array<double, 256>* channels[3] = {&counts->red, &counts->green, &counts->blue};
  // Integer counts first: exact, and cheaper than adding doubles.
  std::array<HostImage::PlaneLevels, 3> levels;
  if (!image.LevelCounts(&levels)) return false;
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
  {
    std::lock_guard<std::mutex> lock(LiveMutex());
    Live().insert(&block->record);
  }
  if (owner != nullptr) owner->HistogramCreated();
  return &block->record;
}

}  // namespace ipm::host
