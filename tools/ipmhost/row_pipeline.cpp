#include "row_pipeline.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "plane_copy.h"

namespace ipmhost {
namespace {

// Rows decoded at a time: about 256 KiB, so a strip is still in the cache
// when it is spread over the planes, but at most kMaxStripRows: libvips
// serves a request of many short rows in pieces it lists one by one, which
// costs more than the pixels of a picture a few pixels wide.
constexpr std::size_t kMaxStripRows = 1024;
int StripRows(const Picture& picture) {
  const std::size_t rows = (256 << 10) / std::max<std::size_t>(picture.RowBytes(), 1);
  return static_cast<int>(std::clamp<std::size_t>(
      rows, 1, std::min(kMaxStripRows, static_cast<std::size_t>(std::max(picture.Height(), 1)))));
}

// Saved rows are given up in runs of at least 4 MiB a plane: fewer calls
// to the system, and whole huge pages, which go without being split.
int DiscardRows(const Picture& picture) {
  const std::size_t planeRowBytes =
      std::max<std::size_t>(static_cast<std::size_t>(picture.Width()) * picture.Layout().BytesPerSample(), 1);
  return static_cast<int>(std::max<std::size_t>((std::size_t(4) << 20) / planeRowBytes, 1));
}

}  // namespace

RowPipeline::RowPipeline(Picture& picture, ipm::host::HostImage& source, std::function<void()> stopRender)
    : picture_(picture), source_(source), stopRender_(std::move(stopRender)) {
  if (picture.Layout().hasAlpha) {
    alpha_.resize(static_cast<std::size_t>(picture.Width()) * picture.Height() * picture.Layout().BytesPerSample());
  }
}

RowPipeline::~RowPipeline() {
  RenderEnded();
  if (saver_.joinable()) saver_.join();
  if (decoder_.joinable()) {
    stopDecoding_ = true;
    decoder_.join();
  }
}

void RowPipeline::StartDecoding() {
  source_.StartFillingRows();
  decoder_ = std::thread([this] { Decode(); });
}

void RowPipeline::Decode() {
  try {
    const int strip = StripRows(picture_);
    for (int y = 0; y < picture_.Height() && !stopDecoding_; y += strip) {
      const int count = std::min(strip, picture_.Height() - y);
      std::size_t rowBytes = 0;
      const uint8_t* rows = picture_.DecodeRows(y, count, &rowBytes);
      RowsToPlanes(rows, rowBytes, y, count, picture_.Layout(), source_, alpha_.data());
      source_.RowsFilled(y + count);
    }
  } catch (...) {
    decodeError_ = std::current_exception();
    stopRender_();
  }
  picture_.EndDecoding();
  // Also after a failure: nothing may wait for rows that never come.
  source_.FinishFillingRows();
}

void RowPipeline::FinishDecoding(bool stopEarly) {
  if (stopEarly) stopDecoding_ = true;
  if (decoder_.joinable()) decoder_.join();
  if (decodeError_) std::rethrow_exception(decodeError_);
}

void RowPipeline::StartSaving(ipm::host::HostImage& destination, bool keepLevels, std::function<void()> save) {
  destination_ = &destination;
  keepLevels_ = keepLevels;
  saver_ = std::thread([this, save = std::move(save)] {
    try {
      save();
    } catch (...) {
      saveError_ = std::current_exception();
      stopRender_();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    saverEnded_ = true;
    for (const auto& waiter : saverAwaited_) waiter.second->notify_one();
  });
}

void RowPipeline::FinishSaving(bool rethrow) {
  if (saver_.joinable()) saver_.join();
  if (rethrow && saveError_) std::rethrow_exception(saveError_);
}

void RowPipeline::RowsRendered(int32_t endRow) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    rowsRendered_ = std::max(rowsRendered_, endRow);
  }
  renderedChanged_.notify_all();
}

void RowPipeline::RenderEnded() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    renderEnded_ = true;
  }
  renderedChanged_.notify_all();
}

void RowPipeline::AwaitSaver(int32_t y, int32_t rowsAhead, const std::function<bool()>& stopping) {
  std::unique_lock<std::mutex> lock(mutex_);
  // A rectangle the saver's current request waits for always lies inside
  // the window (it starts above saverAt_ + saverRequest_), so the render
  // and the saver cannot wait for each other.
  auto window = [&] { return std::max<int64_t>(rowsAhead, 2 * int64_t(saverRequest_)); };
  auto mayGo = [&] { return int64_t(y) < saverAt_ + window() || saverEnded_ || renderEnded_; };
  if (mayGo()) return;
  // The saver wakes this thread alone, and only once it reaches the row
  // this thread waits for: waking every waiter at each of its requests (16
  // rows of a picture one pixel wide) cost more than rendering.
  std::condition_variable moved;
  const auto waiting = saverAwaited_.emplace(int64_t(y) - window() + 1, &moved);
  while (!mayGo()) {
    moved.wait_for(lock, std::chrono::milliseconds(10));
    if (stopping()) break;
  }
  saverAwaited_.erase(waiting);
}

bool RowPipeline::FillOutput(int y, int count, uint8_t* rows, std::size_t rowBytes) {
  // One request at a time: none may give up rows another is still reading.
  std::lock_guard<std::mutex> filling(fillMutex_);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    saverAt_ = std::max(saverAt_, y);
    saverRequest_ = std::max(saverRequest_, count);
    for (auto it = saverAwaited_.begin(); it != saverAwaited_.end() && it->first <= saverAt_; ++it) {
      it->second->notify_one();
    }
  }
  {
    std::unique_lock<std::mutex> lock(mutex_);
    renderedChanged_.wait(lock, [&] { return renderEnded_ || rowsRendered_ >= y + count; });
    if (rowsRendered_ < y + count) return false;
    // Savers ask for rows from the top down (the same rows again only for
    // other columns): a request above the rows already given up would get
    // none of its pixels, so it fails instead.
    if (y < rowsDiscarded_) return false;
  }
  RowsFromPlanes(*destination_, alpha_.data(), picture_.Layout(), y, count, rows, rowBytes);
  // The rows above this request's have been saved, and nothing reads them
  // again: their memory goes.
  if (y >= rowsDiscarded_ + DiscardRows(picture_)) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      rowsDiscarded_ = y;
    }
    destination_->DiscardRowsAbove(y, keepLevels_);
  }
  return true;
}

}  // namespace ipmhost
