// One picture's rows on their way through the host. A decoding thread fills
// the source from the top (the host's read locks wait for rows not yet
// there), the render follows it, and the saver takes each destination row
// as soon as every rectangle over it is rendered. Decoding, filtering and
// encoding thus overlap, and no interleaved copy of the whole picture is
// held: the source and destination planes (and alpha, when there is one)
// are all the memory the pixels take.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "host/host_image.h"
#include "picture.h"

namespace ipmcli {

class RowPipeline {
 public:
  RowPipeline(Picture& picture, ipmhost::HostImage& source);
  // Ends the render's side, joins the saver, stops and joins the decoder.
  ~RowPipeline();
  RowPipeline(const RowPipeline&) = delete;
  RowPipeline& operator=(const RowPipeline&) = delete;

  void StartDecoding();
  // Runs `save` on a thread of its own; it calls FillOutput for the rows of
  // `destination`.
  void StartSaving(const ipmhost::HostImage& destination, std::function<void()> save);
  // Waits for the saver (call RenderEnded first) and, with `rethrow`,
  // rethrows what went wrong with saving.
  void FinishSaving(bool rethrow);
  // Waits until the whole picture is decoded, or, with `stopEarly`, stops
  // decoding at the next strip. Rethrows what went wrong with the file.
  void FinishDecoding(bool stopEarly);

  // The render's side: rows above `endRow` are final.
  void RowsRendered(int32_t endRow);
  // No more rows come; rows not rendered by now never will be.
  void RenderEnded();

  // The saver's side (Picture::RowFiller): waits for the rows, then
  // interleaves them; false when they will never be rendered.
  bool FillOutput(int y, int count, uint8_t* rows, std::size_t rowBytes);

 private:
  void Decode();

  Picture& picture_;
  ipmhost::HostImage& source_;
  const ipmhost::HostImage* destination_ = nullptr;
  std::vector<uint8_t> alpha_;  // Width x Height samples when the layout has alpha
  std::thread decoder_;
  std::thread saver_;
  std::exception_ptr saveError_;
  std::exception_ptr decodeError_;
  std::atomic<bool> stopDecoding_{false};

  std::mutex mutex_;
  std::condition_variable renderedChanged_;
  int32_t rowsRendered_ = 0;
  bool renderEnded_ = false;
};

}  // namespace ipmcli
