#include "row_pipeline.h"

#include <algorithm>
#include <utility>

#include "run_stats.h"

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

}  // namespace

ipm::embed::PixelFormat FormatOf(const PixelLayout& layout) {
  return ipm::embed::PixelFormat{layout.colourChannels, layout.bitsPerSample, layout.hasAlpha};
}

RowPipeline::RowPipeline(Picture& picture, ipm::embed::RenderStream& stream)
    : picture_(picture), stream_(stream), format_(FormatOf(picture.Layout())) {}

RowPipeline::~RowPipeline() {
  if (saver_.joinable() || decoder_.joinable()) Stop("ipmhost stopped the run");
  if (saver_.joinable()) saver_.join();
  if (decoder_.joinable()) {
    stopDecoding_ = true;
    decoder_.join();
  }
}

void RowPipeline::Stop(const std::string& why) {
  stream_.Abort(ipm::embed::Status::Error(ipm::embed::ErrorKind::kFailed, why));
}

void RowPipeline::StartDecoding() {
  decoder_ = std::thread([this] { Decode(); });
}

void RowPipeline::Decode() {
  try {
    const int strip = StripRows(picture_);
    for (int y = 0; y < picture_.Height() && !stopDecoding_; y += strip) {
      const int count = std::min(strip, picture_.Height() - y);
      std::size_t rowBytes = 0;
      const auto start = std::chrono::steady_clock::now();
      const uint8_t* rows = picture_.DecodeRows(y, count, &rowBytes);
      decodeSeconds_ += SecondsSince(start);
      const ipm::embed::ConstImageView view(rows, picture_.Width(), count, format_,
                                            static_cast<std::ptrdiff_t>(rowBytes));
      if (!stream_.SupplyRows(y, view).Ok()) break;  // the render stopped: nothing needs more rows
    }
  } catch (...) {
    decodeError_ = std::current_exception();
    Stop("the picture could not be decoded");
  }
  picture_.EndDecoding();
}

void RowPipeline::FinishDecoding(bool stopEarly) {
  if (stopEarly) stopDecoding_ = true;
  if (decoder_.joinable()) decoder_.join();
  if (decodeError_) std::rethrow_exception(decodeError_);
}

void RowPipeline::StartSaving(std::function<void()> save) {
  saver_ = std::thread([this, save = std::move(save)] {
    const auto start = std::chrono::steady_clock::now();
    lastFilled_ = start;
    try {
      save();
    } catch (...) {
      saveError_ = std::current_exception();
      Stop("the picture could not be saved");
    }
    saverSeconds_ = SecondsSince(start);
  });
}

void RowPipeline::FinishSaving(bool rethrow) {
  if (saver_.joinable()) saver_.join();
  if (rethrow && saveError_) std::rethrow_exception(saveError_);
}

bool RowPipeline::FillOutput(int y, int count, uint8_t* rows, std::size_t rowBytes) {
  const ipm::embed::ImageView view{rows, picture_.Width(), count, format_, static_cast<std::ptrdiff_t>(rowBytes)};
  const auto asked = std::chrono::steady_clock::now();
  const bool taken = stream_.TakeRows(y, view).Ok();
  const auto got = std::chrono::steady_clock::now();
  const double waited = std::chrono::duration<double>(got - asked).count();
  waitSeconds_ += waited;
  // Rows ready at once: the render was ahead, held back by this saver
  // from its last rectangle (or from the last taking, when it rendered
  // none since) until now.
  constexpr double kReadyAtOnce = 0.0005;
  if (waited < kReadyAtOnce) {
    const std::chrono::steady_clock::time_point rendered{
        std::chrono::steady_clock::duration(lastRendered_.load(std::memory_order_relaxed))};
    held_.emplace_back(std::max(rendered, lastFilled_), asked);
  }
  lastFilled_ = got;
  return taken;
}

double RowPipeline::RenderHeldSeconds(std::chrono::steady_clock::time_point start,
                                      std::chrono::steady_clock::time_point end) const {
  double seconds = 0.0;
  for (const auto& [from, to] : held_) {
    const auto clippedFrom = std::max(from, start);
    const auto clippedTo = std::min(to, end);
    if (clippedTo > clippedFrom) seconds += std::chrono::duration<double>(clippedTo - clippedFrom).count();
  }
  return seconds;
}

}  // namespace ipmhost
