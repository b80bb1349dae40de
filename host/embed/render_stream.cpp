#include "host/embed/render_stream.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <new>
#include <system_error>
#include <vector>

#include "host/embed/plane_copy.h"
#include "host/embed/view_check.h"
#include "host/host_image.h"
#include "host/render_driver.h"
#include "module/ipm_status.h"

namespace ipm::embed {
namespace {

using ipm::host::HostImage;
using ipm::host::ImageLayout;

// Taken rows are given up in runs of at least 4 MiB a plane: fewer calls
// to the system, and whole huge pages, which go without being split.
int32_t RowsGivenUpAtOnce(int32_t width, const PixelFormat& format) {
  const int64_t planeRowBytes = std::max<int64_t>(int64_t(width) * format.BytesPerSample(), 1);
  return int32_t(std::clamp<int64_t>((int64_t(4) << 20) / planeRowBytes, 1, INT32_MAX));
}

// What went wrong with a render, as its status.
Status RenderStatus(const ipm::host::RenderReport& report) {
  std::string problems;
  for (const auto* lines : {&report.guardFailures, &report.problems, &report.violations}) {
    for (const std::string& line : *lines) problems += (problems.empty() ? "" : "; ") + line;
  }
  if (report.cancelled) {
    return Status::Error(ErrorKind::kCancelled,
                         problems.empty() ? "cancelled"
                                          : "cancelled; while stopping, the filter broke the host's rules: " + problems);
  }
  if (report.status == ipm::kStatusOutOfMemory) {
    return Status::Error(ErrorKind::kOutOfMemory, "not enough memory", report.status);
  }
  if (report.status != 0) {
    std::string text = report.failedCall + " returned status " + std::to_string(report.status) + " for rectangle " +
                       ipm::host::ToString(report.failedRect);
    if (report.status == ipm::kStatusUnsupportedSource) text += " (unsupported pixel type)";
    return Status::Error(ErrorKind::kModule, text, report.status);
  }
  if (!problems.empty()) return Status::Error(ErrorKind::kBrokenRule, "broke the host's rules: " + problems);
  return {};
}

class PictureStream final : public RenderStream {
 public:
  PictureStream(Filter::Impl& impl, int32_t width, int32_t height, const PixelFormat& format,
                const RenderOptions& options, int32_t maxRowsAhead)
      : impl_(impl), width_(width), height_(height), format_(format), options_(options), maxRowsAhead_(maxRowsAhead) {
    std::string error;
    // Rows back to back (with checks, guards only around each plane): their
    // memory comes in as rows are written, and goes again once they are no
    // longer needed.
    source_ = impl_.NewImage(PixelTypeOf(format), width, height, ImageLayout::Tiles(width, kSourceStripRows).Packed(),
                             &error);
    if (!source_) throw std::bad_alloc();  // the sizes were checked: only memory can be short
    source_->SetName("source");
    source_->StartFillingRows();
    if (format.alpha) alpha_.resize(size_t(width) * size_t(height) * size_t(format.BytesPerSample()));
  }

  ~PictureStream() override {
    Abort(Status::Error(ErrorKind::kFailed, "the stream ended"));
  }

  Status SupplyRows(int32_t y, const ConstImageView& rows) override {
    try {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!abort_.Ok()) return abort_;
      }
      if (y != supplied_ || rows.height <= 0 || y + int64_t(rows.height) > height_) {
        return Status::Error(ErrorKind::kInvalidArgument,
                             "rows " + std::to_string(y) + ".." + std::to_string(int64_t(y) + rows.height - 1) +
                                 " supplied where row " + std::to_string(supplied_) + " comes next");
      }
      const Status checked = CheckView(rows, width_, rows.height, format_, "rows");
      if (!checked.Ok()) return checked;
      ViewToPlanes(rows, y, *source_, alpha_.data());
      supplied_ = y + rows.height;
      source_->RowsFilled(supplied_);
      return {};
    } catch (const std::bad_alloc&) {
      const Status failed = Status::Error(ErrorKind::kOutOfMemory, "not enough memory");
      Abort(failed);
      return failed;
    }
  }

  Status Run() override {
    Status status;
    try {
      status = Render();
    } catch (const std::bad_alloc&) {
      status = Status::Error(ErrorKind::kOutOfMemory, "not enough memory");
    } catch (const std::system_error& error) {
      // A thread the system could not start.
      status = error.code() == std::errc::resource_unavailable_try_again
                   ? Status::Error(ErrorKind::kOutOfMemory, "not enough memory for the render threads")
                   : Status::Error(ErrorKind::kFailed, error.what());
    }
    RenderEnded();
    std::lock_guard<std::mutex> lock(mutex_);
    return abort_.Ok() ? status : abort_;
  }

  Status TakeRows(int32_t y, const ImageView& rows) override {
    try {
      // One taking at a time: none may give up rows another is still reading.
      std::lock_guard<std::mutex> taking(takeMutex_);
      const Status checked = CheckView(rows, width_, rows.height, format_, "rows");
      if (!checked.Ok()) return checked;
      if (y < 0 || rows.height <= 0 || y + int64_t(rows.height) > height_) {
        return Status::Error(ErrorKind::kInvalidArgument, "rows " + std::to_string(y) + ".." +
                                                              std::to_string(int64_t(y) + rows.height - 1) +
                                                              " lie outside the picture");
      }
      {
        std::unique_lock<std::mutex> lock(mutex_);
        takerAt_ = std::max(takerAt_, y);
        takerRequest_ = std::max(takerRequest_, rows.height);
        for (auto it = takerAwaited_.begin(); it != takerAwaited_.end() && it->first <= takerAt_; ++it) {
          it->second->notify_one();
        }
        renderedChanged_.wait(lock, [&] { return renderEnded_ || rowsRendered_ >= y + rows.height; });
        if (rowsRendered_ < y + rows.height) {
          return abort_.Ok() ? Status::Error(ErrorKind::kFailed, "the render stopped before row " +
                                                                    std::to_string(rowsRendered_))
                             : abort_;
        }
        // Takers ask for rows from the top down (the same rows again only
        // for other columns): a taking above the rows already given up would
        // get none of its pixels, so it fails instead.
        if (y < rowsGivenUp_) {
          return Status::Error(ErrorKind::kInvalidArgument,
                               "rows above " + std::to_string(rowsGivenUp_) + " were taken and are gone");
        }
      }
      PlanesToView(*destination_, alpha_.data(), y, rows);
      // The rows above this taking's have been taken, and nothing reads
      // them again: their memory goes.
      if (y >= rowsGivenUp_ + RowsGivenUpAtOnce(width_, format_)) {
        {
          std::lock_guard<std::mutex> lock(mutex_);
          rowsGivenUp_ = y;
        }
        destination_->DiscardRowsAbove(y, options_.statistics);
      }
      return {};
    } catch (const std::bad_alloc&) {
      const Status failed = Status::Error(ErrorKind::kOutOfMemory, "not enough memory");
      Abort(failed);
      return failed;
    }
  }

  void Abort(const Status& why) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (abort_.Ok()) abort_ = why;
      for (const auto& waiter : takerAwaited_) waiter.second->notify_one();
    }
    impl_.host->Stop();
    // Also after a failure: nothing may wait for rows that never come.
    source_->FinishFillingRows();
    RenderEnded();
  }

 private:
  Status Render() {
    ipm::host::Host& host = *impl_.host;
    host.ClearCancel();
    if (options_.cancel != nullptr) host.SetCancelFlag(options_.cancel);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!abort_.Ok()) return abort_;
    }
    // Made once the first rows are coming in (making both images at once on
    // two threads was slower: their page faults queue on the same address
    // space). The module writes straight into it, where the taker reads.
    std::string error;
    auto destination = impl_.NewImage(PixelTypeOf(format_), width_, height_, ImageLayout::Whole().Packed(), &error);
    if (!destination) throw std::bad_alloc();
    destination->SetName("destination");
    destination->LendWritesInPlace(true);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      destination_ = std::move(destination);
    }

    const RenderPlan plan = PlanRender(impl_, width_, height_, format_, options_);
    ipm::host::RenderOptions render;
    render.tileWidth = plan.grid.width;
    render.tileHeight = plan.grid.height;
    render.threads = plan.threads;
    // The source is a copy that nothing reads after the render: a module
    // that changed it would change no output.
    render.checkSourceUnchanged = false;
    render.updateDisplay = options_.statistics;
    render.progress = options_.progress;
    render.rowsDone = [this](int32_t endRow) { RowsRendered(endRow); };
    // The source's rows go once no rectangle still needs them (nothing asks
    // for the source's histogram).
    render.sourceRowsDone = [this](int32_t endRow) { source_->DiscardRowsAbove(endRow, false); };
    if (maxRowsAhead_ > 0) {
      const bool whole = plan.grid.width == 0 || plan.grid.height == 0;
      const int32_t rowsAhead = (whole ? height_ : 2 * plan.grid.height) + maxRowsAhead_;
      render.beforeRender = [this, rowsAhead](const ipmRect& rect, const std::function<bool()>& stopping) {
        AwaitTaker(rect.y, rowsAhead, stopping);
      };
    }
    // Only this render's texts and histogram.
    host.ClearShown();
    ipm::host::RenderReport report;
    ipm::host::RenderImage(*impl_.instance, *source_, *destination_, render, &report);
    const Status status = RenderStatus(report);
    host.ClearCancel();
    return status;
  }

  void RowsRendered(int32_t endRow) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      rowsRendered_ = std::max(rowsRendered_, endRow);
    }
    renderedChanged_.notify_all();
  }

  void RenderEnded() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      renderEnded_ = true;
    }
    renderedChanged_.notify_all();
  }

  // Before rendering a rectangle from row `y`: waits while that lies more
  // than `rowsAhead` rows (or twice the taker's largest taking, if more)
  // below the rows the taker asks for, until it catches up, the render ends,
  // or `stopping` says true.
  void AwaitTaker(int32_t y, int32_t rowsAhead, const std::function<bool()>& stopping) {
    std::unique_lock<std::mutex> lock(mutex_);
    // A rectangle the taker's current taking waits for always lies inside
    // the window (it starts above takerAt_ + takerRequest_), so the render
    // and the taker cannot wait for each other.
    auto window = [&] { return std::max<int64_t>(rowsAhead, 2 * int64_t(takerRequest_)); };
    auto mayGo = [&] { return int64_t(y) < takerAt_ + window() || !abort_.Ok() || renderEnded_; };
    if (mayGo()) return;
    // The taker wakes this thread alone, and only once it reaches the row
    // this thread waits for: waking every waiter at each taking (16 rows of
    // a picture one pixel wide) cost more than rendering.
    std::condition_variable moved;
    const auto waiting = takerAwaited_.emplace(int64_t(y) - window() + 1, &moved);
    while (!mayGo()) {
      moved.wait_for(lock, std::chrono::milliseconds(10));
      if (stopping()) break;
    }
    takerAwaited_.erase(waiting);
  }

  Filter::Impl& impl_;
  const int32_t width_;
  const int32_t height_;
  const PixelFormat format_;
  const RenderOptions options_;
  const int32_t maxRowsAhead_;
  std::unique_ptr<HostImage> source_;
  std::unique_ptr<HostImage> destination_;
  std::vector<uint8_t> alpha_;  // Width x Height samples when the format has alpha
  int32_t supplied_ = 0;        // the supplier's side

  std::mutex mutex_;
  std::condition_variable renderedChanged_;
  Status abort_;
  int32_t rowsRendered_ = 0;
  bool renderEnded_ = false;
  int32_t takerAt_ = 0;       // the first row of the taker's latest taking
  int32_t takerRequest_ = 0;  // the most rows one taking asked for
  // Per render thread waiting in AwaitTaker: the takerAt_ it waits for, and
  // how to wake it.
  std::multimap<int64_t, std::condition_variable*> takerAwaited_;
  std::mutex takeMutex_;      // TakeRows, one at a time
  int32_t rowsGivenUp_ = 0;   // the destination's rows above it are given up
};

}  // namespace

std::unique_ptr<RenderStream> OpenPictureStream(Filter::Impl& impl, int32_t width, int32_t height,
                                                const PixelFormat& format, const RenderOptions& options,
                                                int32_t maxRowsAhead) {
  return std::make_unique<PictureStream>(impl, width, height, format, options, maxRowsAhead);
}

}  // namespace ipm::embed
