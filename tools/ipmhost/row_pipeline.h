// The two threads that feed a picture's render stream and empty it: the
// decoder supplies the source rows as they are decoded, the saver takes
// each destination row as soon as it is rendered (the stream's Run renders
// between them, on the caller's thread). Decoding, filtering and encoding
// thus overlap, and no interleaved copy of the whole picture is held.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <thread>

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
};

// The stream's format of a picture's layout.
ipm::embed::PixelFormat FormatOf(const PixelLayout& layout);

}  // namespace ipmhost
