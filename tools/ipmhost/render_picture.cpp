#include "render_picture.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <new>

#include "atomic_output.h"
#include "cli_error.h"
#include "file_format.h"
#include "interrupt.h"
#include "memory_budget.h"
#include "picture.h"
#include "row_pipeline.h"
#include "run_stats.h"
#include "settings_xmp.h"

namespace ipmhost {
namespace {

// The render keeps within two rows of rectangles and this many rows of the
// saver, which bounds the destination rows held for a slow saver.
constexpr int32_t kRowsAheadOfSaver = 512;

// Beside the host's images: the rows libvips holds while decoding and saving
// (the saver's two buffers of at least 128 rows each, the decoder's strips),
// the heap libvips and the modules keep, and the threads of the pipeline
// (decoder, saver, and the saver's own two).
constexpr int64_t kBufferedRows = 512;
constexpr int64_t kLibraryBytes = int64_t(24) << 20;
constexpr int64_t kPipelineThreads = 4;

// What a run on `picture` maps beyond the host's images. Both images are
// reserved whole at once (their memory comes in only as rows are written);
// each render thread may hold work images over a rectangle's region of
// interest, and as many kept for the next one.
RunMemory PictureRunMemory(const Picture& picture, const ipm::embed::RenderPlan& plan) {
  RunMemory memory;
  memory.fixedBytes = plan.imageBytes + kBufferedRows * int64_t(picture.RowBytes()) + picture.HeldBytes() +
                      kLibraryBytes + kPipelineThreads * kThreadStackBytes;
  memory.perThreadBytes = plan.bytesPerThread;
  return memory;
}

ipm::embed::TileGrid GridOf(const TileSize& tile) {
  if (tile.hostChoice) return ipm::embed::TileGrid::Auto();
  if (tile.WholeImage()) return ipm::embed::TileGrid::Whole();
  return ipm::embed::TileGrid::Tiles(tile.width, tile.height);
}

// A render that did not end well, as the run's error. What is wrong with the
// file or the saver is found before this (RenderOnThreads).
[[noreturn]] void Refuse(const ipm::embed::Status& status, const FilterSession& session, const std::string& input,
                         int64_t neededMegabytes) {
  const std::string filter = "filter \"" + session.DisplayName() + "\"";
  switch (status.Kind()) {
    case ipm::embed::ErrorKind::kOutOfMemory:
      throw OutOfMemory(input, neededMegabytes);
    case ipm::embed::ErrorKind::kBrokenRule:
      throw CliError(input + ": " + filter + " " + status.Message());
    case ipm::embed::ErrorKind::kCancelled:
      throw Cancelled();
    default:
      throw CliError(input + ": " + filter + ": " + status.Message());
  }
}

// The run itself, once the picture is open and sized.
RenderOutcome RenderOnThreads(FilterSession& session, Picture& picture, AtomicOutput& target, FileFormat format,
                              const RenderSettings& settings, const ipm::embed::RenderOptions& options,
                              int64_t neededMegabytes, std::atomic<RowPipeline*>& pipeline) {
  const std::string& input = picture.Path();
  const std::string& output = target.Target();
  interrupt::CancellableStage cancellable;
  ipm::embed::Result<std::unique_ptr<ipm::embed::RenderStream>> opened = session.Filter().OpenStream(
      picture.Width(), picture.Height(), FormatOf(picture.Layout()), options, kRowsAheadOfSaver);
  if (!opened.Ok()) Refuse(opened.Error(), session, input, neededMegabytes);
  ipm::embed::RenderStream& stream = **opened;
  // The pipeline's threads use the stream: it ends first.
  RowPipeline rows(picture, stream);
  pipeline = &rows;
  rows.StartDecoding();
  rows.StartSaving([&] {
    picture.Save(target.TemporaryPath(), format, settings.save, output, settings.conversion,
                 [&rows](int y, int count, uint8_t* out, std::size_t rowBytes) {
                   return rows.FillOutput(y, count, out, rowBytes);
                 });
  });
  const auto start = std::chrono::steady_clock::now();
  const ipm::embed::Status rendered = stream.Run();
  const auto end = std::chrono::steady_clock::now();
  rows.FinishSaving(false);
  // What is wrong with the file counts first: the render read what the
  // decoder had, and the saver wrote what the render made of it.
  rows.FinishDecoding(!rendered.Ok());
  if (interrupt::Requested()) {
    // A module must release everything when it stops early, too (with
    // --check: said beside the cancel).
    if (rendered.Message() != "cancelled" && rendered.Kind() == ipm::embed::ErrorKind::kCancelled) {
      std::fprintf(stderr, "ipmhost: %s\n",
                   OneLine(input + ": filter \"" + session.DisplayName() + "\": " + rendered.Message()).c_str());
    }
    throw Cancelled();
  }
  // The saver's own failure (a full disk) stopped the render; a render that
  // stopped early for any reason leaves the saver without rows, which fails
  // it too.
  if (!rendered.Ok() && rendered.Kind() != ipm::embed::ErrorKind::kFailed) {
    Refuse(rendered, session, input, neededMegabytes);
  }
  rows.FinishSaving(true);
  if (!rendered.Ok()) Refuse(rendered, session, input, neededMegabytes);
  RenderOutcome outcome;
  outcome.pixels = static_cast<int64_t>(picture.Width()) * picture.Height();
  outcome.decodeSeconds = rows.DecodeSeconds();
  outcome.renderSeconds =
      std::max(0.0, std::chrono::duration<double>(end - start).count() - rows.RenderHeldSeconds(start, end));
  outcome.encodeSeconds = rows.EncodeSeconds();
  return outcome;
}

}  // namespace

RenderOutcome RenderPictureFile(FilterSession& session, const std::shared_ptr<const InputFile>& input,
                                AtomicOutput& target, const RenderSettings& settings, ProgressBar& progress) {
  const std::string& output = target.Target();
  const FileFormat format = FormatForPath(output);
  const auto opening = std::chrono::steady_clock::now();
  Picture picture = Picture::Open(input, settings.reading);
  const double openSeconds = SecondsSince(opening);
  if (!picture.Note().empty()) {
    progress.Clear();
    std::fprintf(stderr, "ipmhost: %s: %s\n", OneLine(picture.Path()).c_str(), OneLine(picture.Note()).c_str());
  }
  CheckFormatHolds(format, picture.Layout(), settings.conversion, output);
  CheckFormatFits(format, picture.Width(), picture.Height(), output);
  if (settings.pick) {
    const PickedColour picked = PickColour(picture, *settings.pick, picture.Path());
    const std::array<double, 3>& colour = picked.colour;
    const ipm::embed::Status set = session.Filter().SetColour(kPickedColourControl, {colour[0], colour[1], colour[2]});
    if (!set.Ok()) throw CliError(picture.Path() + ": --pick: " + set.Message());
    progress.Clear();
    std::printf("%s\n", OneLine(DescribePick(picked, *settings.pick, picture.Path())).c_str());
    FlushStandardOutput();
  }
  if (settings.recordSettings && !settings.save.stripMetadata) {
    std::string problem;
    picture.SetXmp(XmpWithSettings(picture.Xmp(), session.Record(), &problem));
    if (!problem.empty()) {
      progress.Clear();
      std::fprintf(stderr, "ipmhost: %s: %s\n", OneLine(picture.Path()).c_str(), OneLine(problem).c_str());
    }
  }

  ipm::embed::RenderOptions options;
  options.grid = GridOf(settings.tile);
  options.threads = settings.threads;
  // The render stops at Ctrl-C (or the caller's flag); a decoder or saver
  // that fails stops it too.
  options.cancel = settings.cancel != nullptr ? settings.cancel : &interrupt::Flag();
  options.statistics = settings.display;
  // The pipeline, once it runs, hears of each rectangle rendered (for the
  // render's time).
  std::atomic<RowPipeline*> pipeline{nullptr};
  options.progress = [&progress, &pipeline](int64_t done, int64_t total) {
    if (RowPipeline* rows = pipeline.load()) rows->NoteRendered();
    progress.Update(done, total);
  };

  // Sized before anything is made: a run the limits cannot hold is refused
  // at once, or given fewer threads.
  const ipm::embed::RenderPlan plan =
      session.Filter().Plan(picture.Width(), picture.Height(), FormatOf(picture.Layout()), options);
  const RunMemory memory = PictureRunMemory(picture, plan);
  RenewMemoryReserve();
  const std::string& path = picture.Path();
  const int threads = ThreadsWithinMemory(memory, plan.threads, plan.existingHelperThreads, path);
  const int64_t neededMegabytes = NeededMegabytes(memory, threads, plan.existingHelperThreads);
  options.grid = plan.grid;
  options.threads = threads;
  try {
    RenderOutcome outcome =
        RenderOnThreads(session, picture, target, format, settings, options, neededMegabytes, pipeline);
    outcome.decodeSeconds += openSeconds;
    outcome.converted = settings.conversion.Describe(picture.Layout());
    return outcome;
  } catch (const std::bad_alloc&) {
    throw OutOfMemory(path, neededMegabytes);
  }
}

}  // namespace ipmhost
