// One picture file through one filter: decode, render through the host's
// render stream, write the result to its temporary file (the caller commits
// it). The three overlap row by row (row_pipeline.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "atomic_output.h"
#include "eyedropper.h"
#include "filter_session.h"
#include "input_file.h"
#include "progress.h"
#include "tile_size.h"
#include "vips_support.h"

namespace ipmhost {

struct RenderSettings {
  TileSize tile = TileSize::Default();
  // Render threads: 0 for one per core. Either way at most one per row of
  // rectangles of the grid, and fewer when memory holds fewer.
  int threads = 0;
  SaveOptions save;
  PictureReading reading;
  OutputConversion conversion;
  std::optional<PixelPosition> pick;  // the colour control from this input pixel
  // UpdateDisplay after the render, for its statistics and histogram (which
  // need the levels of every destination row counted as rows are saved).
  bool display = true;
  // The output's XMP records the filter and its settings (unless the
  // metadata is stripped).
  bool recordSettings = true;
  // The render stops at the next row once this holds true (a caller that
  // cancels from another thread); nullptr: at Ctrl-C.
  const std::atomic<bool>* cancel = nullptr;
};

// The three stages overlap, each on a thread of its own: their times add
// up to more than the run's.
struct RenderOutcome {
  int64_t pixels = 0;
  // Reading the header and decoding (turning an oriented picture too).
  double decodeSeconds = 0.0;
  // The render's wall time less the time the saver held it back; the
  // picture is decoded as the render goes, so this includes waiting for
  // rows not yet decoded.
  double renderSeconds = 0.0;
  // Encoding and writing the output, not waiting for rendered rows.
  double encodeSeconds = 0.0;
  // What the conversion asked for changed ("alpha flattened over #FFFFFF"),
  // empty when nothing.
  std::string converted;
};

// Throws CliError naming the file (or the filter) at fault, "not enough
// memory for INPUT" when the process may map too little for the picture
// (sized before the work starts, or met during it), and Cancelled after
// Ctrl-C; in every case the temporary file holds nothing to commit.
RenderOutcome RenderPictureFile(FilterSession& session, const std::shared_ptr<const InputFile>& input,
                                AtomicOutput& target, const RenderSettings& settings, ProgressBar& progress);

}  // namespace ipmhost
