/*
 * Runs a filter over a list of rectangles, on several threads when asked, and reports how it went.
 * RenderImage first asks for the region each rectangle needs, then calls Prepare, then lets the
 * threads take rectangles from a shared counter, and updates the display last. The threads share
 * one RenderPool, whose counter and flags are atomic and whose progress state is guarded by its
 * mutex. For a checked host, counts and a source hash taken beforehand are compared with those
 * found afterwards.
 */
#include "host/render_driver.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "host/filter_instance.h"
#include "host/host_image.h"
#include "host/image_checks.h"
#include "host/reference_host.h"
#include "host/worker_pool.h"

namespace ipm::host {
namespace {

// The pixels of a request that lie in the image: what progress counts. A
// caller's rectangle may be huge, negative or wholly outside, and the sum of
// a few raw products would overflow.
int64_t PixelsInImage(const ipmRect& rect, const ipmImage* image) {
  // A rectangle wholly outside meets the image in width and height 0 and counts nothing. One with
  // x -10 and width 30 counts 20 columns of an image 100 wide.
  const ipmRect inside = Intersect(rect, ipmRect{0, 0, image->width, image->height});
  return int64_t(inside.width) * inside.height;
}

// What the render threads share.
struct RenderPool {
  RenderPool(FilterInstance& f, Host& h, ipmImage* s, ipmImage* d, double sc,
             const std::vector<ipmRect>& r, const std::vector<RegionRecord>& g,
             const RenderOptions& o, int64_t total)
      : filter(f), host(h), source(s), destination(d), scale(sc), rects(r), regions(g),
        options(o), totalPixels(total) {}

  FilterInstance& filter;
  Host& host;
  ipmImage* source;
  ipmImage* destination;
  double scale;
  // Rectangles, regions and options are held by reference, so RenderImage must keep them alive and
  // unchanged until RunPool returns.
  const std::vector<ipmRect>& rects;
  const std::vector<RegionRecord>& regions;  // per rectangle
  const RenderOptions& options;
  int64_t totalPixels;

  // The next index to hand out. It may run past rects.size(), by one for each thread that finds
  // the list used up.
  std::atomic<size_t> next{0};
  std::atomic<bool> stop{false};
  // Tells a cancel that left rectangles out from a failure, since both set stop.
  std::atomic<bool> skipped{false};
  std::atomic<int64_t> rendered{0};

  std::mutex mutex;  // guards the fields below and serialises progress calls
  // SIZE_MAX means that nothing failed, and any real index compares lower, so the first failure
  // needs no special case.
  size_t failedIndex = SIZE_MAX;
  int32_t failedStatus = 0;
  int64_t donePixels = 0;
  std::vector<bool> finished;  // for rowsDone: per rectangle
  size_t finishedPrefix = 0;   // rects[0, finishedPrefix) are all finished
  bool rowOrdered = false;     // rects in order of their top rows
  int32_t rowsDoneSoFar = 0;
  int32_t sourceRowsDoneSoFar = 0;

  // The first row some unfinished rectangle reaches into; all rows when none.
  void ReportRowsDone(size_t index) {
    if (!options.rowsDone && !options.sourceRowsDone) return;
    if (finished.empty()) {
      finished.assign(rects.size(), false);
      rowOrdered = std::is_sorted(rects.begin(), rects.end(),
                                  [](const ipmRect& a, const ipmRect& b) { return a.y < b.y; });
    }
    finished[index] = true;
    while (finishedPrefix < rects.size() && finished[finishedPrefix]) ++finishedPrefix;
    // For rectangles starting at rows 0, 64 and 128, finishing the third first reports nothing, as
    // row 0 is still open. Finishing the first then gives 64, and finishing the second gives the
    // image height.
    int32_t endRow = destination->height;
    // A grid in raster order: the first unfinished rectangle starts highest.
    for (size_t i = finishedPrefix; i < rects.size(); ++i) {
      if (!finished[i]) endRow = std::min(endRow, std::max(rects[i].y, 0));
      if (rowOrdered) break;
    }
    // Reported only when the end row moves down, so the callback sees strictly rising values.
    if (endRow > rowsDoneSoFar && options.rowsDone) {
      rowsDoneSoFar = endRow;
      options.rowsDone(endRow);
    }
    if (options.sourceRowsDone) ReportSourceRowsDone();
  }

  // The first source row the region of some unfinished rectangle reaches
  // into. Regions need not follow the grid's order: all unfinished ones are
  // looked at.
  void ReportSourceRowsDone() {
    int32_t endRow = source->height;
    // Ends early once the answer can no longer exceed what was reported before.
    for (size_t i = finishedPrefix; i < rects.size() && endRow > sourceRowsDoneSoFar; ++i) {
      if (finished[i]) continue;
      const RegionRecord& region = regions[i];
      // A region that failed or came back empty does not tell which rows will be read, so its
      // rectangle holds back every source row until it is finished.
      const bool known = region.status == 0 && !IsEmpty(region.needed);
      endRow = std::min(endRow, known ? std::max(region.needed.y, 0) : 0);
    }
    if (endRow > sourceRowsDoneSoFar) {
      sourceRowsDoneSoFar = endRow;
      options.sourceRowsDone(endRow);
    }
  }

  void Work() {
    while (!stop) {
      const size_t index = next++;
      if (index >= rects.size()) return;
      if (host.CancelRequested()) {
        skipped = true;
        stop = true;
        return;
      }
      if (options.beforeRender) {
        // The callback may wait, and the function it is given turns true on a stop or cancel so
        // that the wait can end. If another thread's failure stopped the pool, this rectangle is
        // dropped without counting as cancelled.
        options.beforeRender(rects[index], [this] { return stop || host.CancelRequested(); });
        if (stop) return;
        if (host.CancelRequested()) {  // came while waiting
          skipped = true;
          stop = true;
          return;
        }
      }
      ipmRenderRequest request{source, destination, rects[index], scale};
      const int32_t status = filter.Render(request);
      ++rendered;
      // Held to the end of this pass, callbacks included: progress values arrive in rising order,
      // and a slow callback holds up other threads as they finish their rectangles.
      std::lock_guard<std::mutex> lock(mutex);
      if (status != 0) {
        // Threads already inside Render finish their rectangle and see stop afterwards, so a lower
        // index can still fail later and take over the report.
        stop = true;
        // Threads may fail out of order; the earliest rectangle counts.
        if (index < failedIndex) {
          failedIndex = index;
          failedStatus = status;
        }
        continue;
      }
      // Counted the same way as the total, so a run that renders every rectangle ends with
      // donePixels equal to totalPixels.
      donePixels += PixelsInImage(rects[index], source);
      if (options.progress) options.progress(donePixels, totalPixels);
      ReportRowsDone(index);
    }
  }
};

void RunPool(RenderPool& pool, int threads) {
  // At least one thread is assumed and no more than there are rectangles: 8 threads for 3
  // rectangles give 3 workers, 2 of them from the pool. An empty list gives 0, and Work returns at
  // once.
  const size_t workers = std::min<size_t>(size_t(std::max(threads, 1)), pool.rects.size());
  if (workers <= 1) {
    pool.Work();
    return;
  }
  // The calling thread renders too, beside workers - 1 kept threads.
  WorkerPool::Shared().Run(int(workers - 1), [&pool] { pool.Work(); });
}

void CheckImage(HostImage& image, const char* role, RenderReport& report) {
  const LockCounts locks = image.Locks();
  if (locks.open > 0) {
    report.openLocks += locks.open;
    report.problems.push_back(std::string(role) + ": " + std::to_string(locks.open) +
                              " lock(s) left open");
  }
  // An image without the checking layer has no guard bytes to look at, but its open locks have
  // been counted above.
  if (image.Checks() == nullptr) return;
  for (std::string& failure : image.Checks()->CheckGuards()) {
    report.guardFailures.push_back(std::string(role) + ": " + failure);
  }
}

}  // namespace

bool RenderReport::Clean() const {
  // Speaks only of the rules: status and cancelled play no part, so a failed or cancelled render
  // may answer true as well.
  return guardFailures.empty() && openLocks == 0 && problems.empty() && violations.empty();
}

std::string RenderReport::Describe() const {
  std::string text = "status " + std::to_string(status);
  if (status != 0) text += " from " + failedCall + " of " + ToString(failedRect);
  text += ", " + std::to_string(renderedRectangles) + " rectangle(s) rendered";
  if (cancelled) text += ", cancelled";
  for (const auto* lines : {&guardFailures, &problems, &violations}) {
    for (const std::string& line : *lines) text += "\n  " + line;
  }
  return text;
}

int32_t RenderImage(FilterInstance& filter, HostImage& source, HostImage& destination,
                    const RenderOptions& options, RenderReport* report) {
  RenderReport local;
  RenderReport& r = report != nullptr ? *report : local;
  r = RenderReport{};
  Host& host = filter.GetHost();
  // Bound before the filter is called, so that image services on both images reach this host; the
  // binding stays after the render.
  source.BindHost(&host);
  destination.BindHost(&host);
  if (source.PixelType() != destination.PixelType() || source.Width() != destination.Width() ||
      source.Height() != destination.Height()) {
    r.status = kImagesDoNotMatch;
    r.problems.push_back("source " + source.Name() + " and destination " + destination.Name() +
                         " differ in type or size");
    return r.status;
  }

  const bool checked = host.Checked();
  // The host may carry violations and live records from earlier renders, so only the differences
  // from these counts go into the report.
  const size_t violationsBefore = host.Violations().Size();
  const size_t unboundBefore = UnboundViolations().Size();
  const int64_t workImagesBefore = host.LiveWorkImages();
  const int64_t histogramsBefore = host.LiveHistograms();
  const bool checkSource = checked && options.checkSourceUnchanged;
  const uint64_t sourceHash = checkSource ? source.PixelHash() : 0;
  const int32_t width = source.Width();
  const int32_t height = source.Height();

  const std::vector<ipmRect> rects = RenderRectangles(options, width, height);
  for (const ipmRect& rect : rects) {
    ipmRegionRequest region{width, height, rect, ipmRect{0, 0, 0, 0}, options.scale};
    // A failed answer is recorded and does not stop the render. The entries keep the order of
    // rects, as the pool looks regions up by rectangle index.
    const int32_t status = filter.GetRegionOfInterest(region);
    r.regions.push_back(RegionRecord{rect, region.needed, status});
  }

  // Prepare runs once, on the calling thread and before the first Render, with a rectangle of full
  // width and no rows.
  ipmRenderRequest prepare{source.Record(), destination.Record(), ipmRect{0, 0, width, 0},
                           options.scale};
  const int32_t prepared = filter.Prepare(prepare);
  if (prepared != 0) {
    r.status = prepared;
    r.failedCall = "Prepare";
    r.failedRect = prepare.rect;
  } else {
    int64_t total = 0;
    for (const ipmRect& rect : rects) total += PixelsInImage(rect, source.Record());
    RenderPool pool(filter, host, source.Record(), destination.Record(), options.scale, rects,
                    r.regions, options, total);
    RunPool(pool, options.threads);
    r.renderedRectangles = pool.rendered;
    // A cancel that comes after the last rectangle still counts, and the display is then not
    // updated.
    r.cancelled = pool.skipped || host.CancelRequested();
    if (pool.failedIndex != SIZE_MAX) {
      r.status = pool.failedStatus;
      r.failedCall = "Render";
      r.failedRect = rects[pool.failedIndex];
    }
  }

  if (r.status == 0 && !r.cancelled && options.updateDisplay) {
    // The display's status is kept apart and does not change the render's own.
    r.displayStatus = filter.UpdateDisplay(destination.Record());
    r.displayUpdated = true;
  }

  if (!checked) return r.status;
  CheckImage(source, "source", r);
  CheckImage(destination, "destination", r);
  if (checkSource && source.PixelHash() != sourceHash) r.problems.push_back("the render changed the source");
  const int64_t workImages = host.LiveWorkImages() - workImagesBefore;
  // A negative difference, from earlier images released during this render, is not a problem.
  if (workImages > 0) r.problems.push_back(std::to_string(workImages) + " work image(s) not released");
  const int64_t histograms = host.LiveHistograms() - histogramsBefore;
  if (histograms > 0) r.problems.push_back(std::to_string(histograms) + " histogram record(s) not released");
  r.violations = host.Violations().Since(violationsBefore);
  for (std::string& line : UnboundViolations().Since(unboundBefore)) r.violations.push_back(std::move(line));
  return r.status;
}

int32_t RenderRectangle(FilterInstance& filter, HostImage& source, HostImage& destination,
                        const ipmRect& rect, RenderReport* report, double scale) {
  // Regions, Prepare and a checked host's tests all run for this single call too; only the display
  // update is left out.
  RenderOptions options;
  options.rectangles = {rect};
  options.scale = scale;
  options.updateDisplay = false;
  return RenderImage(filter, source, destination, options, report);
}

}  // namespace ipm::host
