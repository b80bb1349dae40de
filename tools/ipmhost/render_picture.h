// One picture file through one filter: decode, render on the reference host,
// check what the module did, write the result atomically. The three overlap
// row by row (row_pipeline.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "eyedropper.h"
#include "filter_session.h"
#include "progress.h"
#include "tile_size.h"
#include "vips_support.h"

namespace ipmcli {

struct RenderSettings {
  TileSize tile = TileSize::Default();
  // Render threads: 0 for one per core. Either way at most one per row of
  // rectangles of the grid, and fewer when memory holds fewer.
  int threads = 0;
  SaveOptions save;
  std::optional<PixelPosition> pick;  // the colour control from this input pixel
  // UpdateDisplay after the render, for its statistics and histogram (which
  // need the levels of every destination row counted as rows are saved).
  bool display = true;
};

struct RenderOutcome {
  int64_t pixels = 0;
  // The render's wall time; the picture is decoded as the render goes, so
  // this includes waiting for rows not yet decoded.
  double renderSeconds = 0.0;
};

// Throws CliError naming the file (or the filter) at fault, "not enough
// memory for INPUT" when the process may map too little for the picture
// (sized before the work starts, or met during it), and Cancelled after
// Ctrl-C; in every case nothing is left at `output` or beside it.
RenderOutcome RenderPictureFile(FilterSession& session, const std::string& input, const std::string& output,
                                const RenderSettings& settings, ProgressBar& progress);

}  // namespace ipmcli
