// One picture's rows on their way through the host. A decoding thread fills
// the source from the top (the host's read locks wait for rows not yet
// there), the render follows it, and the saver takes each destination row
// as soon as every rectangle over it is rendered. Decoding, filtering and
// encoding thus overlap, and no interleaved copy of the whole picture is
// held: the source and destination planes (and alpha, when there is one)
// are all the memory the pixels take. The render runs at most a window of
// rows ahead of the saver, and rows no longer needed (saved destination
// rows, source rows no rectangle still reads) are given up as it goes, so
// that a picture is not held whole twice over.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "host/host_image.h"
#include "picture.h"

namespace ipmhost {

class RowPipeline {
 public:
  // `stopRender` is called (from the decoding or saving thread) when either
  // fails: the render is of no use from then on.
  RowPipeline(Picture& picture, ipm::host::HostImage& source, std::function<void()> stopRender);
  // Ends the render's side, joins the saver, stops and joins the decoder.
  ~RowPipeline();
  RowPipeline(const RowPipeline&) = delete;
  RowPipeline& operator=(const RowPipeline&) = delete;

  void StartDecoding();
  // Runs `save` on a thread of its own; it calls FillOutput for the rows of
  // `destination`. With `keepLevels` the levels of the rows it gives up are
  // counted, for the destination's histogram.
  void StartSaving(ipm::host::HostImage& destination, bool keepLevels, std::function<void()> save);
  // Waits for the saver (call RenderEnded first) and, with `rethrow`,
  // rethrows what went wrong with saving.
  void FinishSaving(bool rethrow);
  // Waits until the whole picture is decoded, or, with `stopEarly`, stops
  // decoding at the next strip. Rethrows what went wrong with the file.
  void FinishDecoding(bool stopEarly);

  // The render's side: rows above `endRow` are final.
  void RowsRendered(int32_t endRow);
  // Before rendering a rectangle from row `y`: waits while that lies more
  // than `rowsAhead` rows (or twice the saver's largest request, if more)
  // below the rows the saver asks for, until the saver catches up, ends,
  // or `stopping` says true.
  void AwaitSaver(int32_t y, int32_t rowsAhead, const std::function<bool()>& stopping);
  // No more rows come; rows not rendered by now never will be.
  void RenderEnded();

  // The saver's side (Picture::RowFiller): waits for the rows, then
  // interleaves them; false when they will never be rendered.
  bool FillOutput(int y, int count, uint8_t* rows, std::size_t rowBytes);

 private:
  void Decode();

  Picture& picture_;
  ipm::host::HostImage& source_;
  std::function<void()> stopRender_;
  ipm::host::HostImage* destination_ = nullptr;
  bool keepLevels_ = true;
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
  int32_t saverAt_ = 0;        // the first row of the saver's latest request
  int32_t saverRequest_ = 0;   // the most rows one request asked for
  bool saverEnded_ = false;
  // Per render thread waiting in AwaitSaver: the saverAt_ it waits for, and
  // how to wake it.
  std::multimap<int64_t, std::condition_variable*> saverAwaited_;
  std::mutex fillMutex_;     // FillOutput, one request at a time
  int32_t rowsDiscarded_ = 0;  // the destination's rows above it are given up
};

}  // namespace ipmhost
