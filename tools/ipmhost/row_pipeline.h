// The two threads that feed a picture's render stream and empty it: the
// decoder supplies the source rows as they are decoded, the saver takes
// each destination row as soon as it is rendered (the stream's Run renders
// between them, on the caller's thread). Decoding, filtering and encoding
// thus overlap, and no interleaved copy of the whole picture is held.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "host/embed/filter_host.h"
#include "picture.h"

namespace ipmhost {

class RowPipeline {
 public:
  RowPipeline(Picture& picture, ipm::embed::RenderStream& stream);
  // Stops the stream, joins the saver and the decoder.
  ~RowPipeline();
  RowPipeline(const RowPipeline&) = delete;
  RowPipeline& operator=(const RowPipeline&) = delete;

  void StartDecoding();
  // Runs `save` on a thread of its own; it calls FillOutput for the rows.
  void StartSaving(std::function<void()> save);
  // Waits for the saver and, with `rethrow`, rethrows what went wrong with
  // saving.
  void FinishSaving(bool rethrow);
  // Waits until the whole picture is decoded, or, with `stopEarly`, stops
  // decoding at the next strip. Rethrows what went wrong with the file.
  void FinishDecoding(bool stopEarly);

  // The saver's side (Picture::RowFiller): waits for the rows, then
  // interleaves them; false when they will never be rendered.
  bool FillOutput(int y, int count, uint8_t* rows, std::size_t rowBytes);

  // The render finished a rectangle (from the render's threads).
  void NoteRendered() {
    lastRendered_.store(std::chrono::steady_clock::now().time_since_epoch().count(), std::memory_order_relaxed);
  }

  // Once both sides are finished: the decoder's time spent decoding, the
  // saver's time spent encoding and writing (not waiting for rows), and the
  // time the render was held back by the saver: from the last rectangle
  // rendered until the saver took rows that were there when it asked.
  double DecodeSeconds() const { return decodeSeconds_; }
  double EncodeSeconds() const { return saverSeconds_ - waitSeconds_; }
  // Counted within [start, end), the render's run.
  double RenderHeldSeconds(std::chrono::steady_clock::time_point start, std::chrono::steady_clock::time_point end) const;

 private:
  void Decode();
  // Either thread's failure: the render is of no use from then on.
  void Stop(const std::string& why);

  Picture& picture_;
  ipm::embed::RenderStream& stream_;
  ipm::embed::PixelFormat format_;
  std::thread decoder_;
  std::thread saver_;
  std::exception_ptr saveError_;
  std::exception_ptr decodeError_;
  std::atomic<bool> stopDecoding_{false};
  double decodeSeconds_ = 0.0;
  // The saver's; FillOutput is called by one thread at a time.
  double saverSeconds_ = 0.0;
  double waitSeconds_ = 0.0;
  std::vector<std::pair<std::chrono::steady_clock::time_point, std::chrono::steady_clock::time_point>> held_;
  std::chrono::steady_clock::time_point lastFilled_{};
  std::atomic<std::chrono::steady_clock::rep> lastRendered_{0};
};

// The stream's format of a picture's layout.
ipm::embed::PixelFormat FormatOf(const PixelLayout& layout);

}  // namespace ipmhost
