#include "render_picture.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <new>
#include <system_error>
#include <thread>

#include "atomic_output.h"
#include "cli_error.h"
#include "command_options.h"
#include "file_format.h"
#include "host/host_image.h"
#include "host/render_driver.h"
#include "host/worker_pool.h"
#include "interrupt.h"
#include "memory_budget.h"
#include "module/ipm_status.h"
#include "picture.h"
#include "row_pipeline.h"
#include "run_stats.h"

namespace ipmhost {
namespace {

// The source in strips of whole rows, so that a read lock waits only for
// the strips it is lent while the picture is still being decoded; the
// destination in one block, which write locks lend in place. Both with
// packed rows: their memory comes in as rows are written, and goes again
// (HostImage::DiscardRowsAbove) once they are no longer needed. Strips of
// 128 rows of a photograph's width take over 2 MiB a plane, which the
// system hands out in huge pages: far fewer page faults for the decoder.
constexpr int32_t kSourceStripRows = 128;
constexpr int32_t kRowsAheadOfSaver = 512;

// Beside the two images: the rows libvips holds while decoding and saving
// (the saver's two buffers of at least 128 rows each, the decoder's strips),
// the heap libvips and the modules keep, and the threads of the pipeline
// (decoder, saver, and the saver's own two).
constexpr int64_t kBufferedRows = 512;
constexpr int64_t kLibraryBytes = int64_t(24) << 20;
constexpr int64_t kPipelineThreads = 4;
constexpr int64_t kBytesPerTile = 1 << 10;  // a source strip's guards and page rounding

// What a run on `picture` maps. Both images are reserved whole at once
// (their memory comes in only as rows are written), the alpha channel is
// held whole; each render thread may hold work images over a rectangle's
// region of interest, `region`, and as many kept for the next one.
RunMemory PictureRunMemory(const Picture& picture, const ipmRect& region) {
  const PixelLayout& layout = picture.Layout();
  const int64_t planeBytes = int64_t(picture.Width()) * picture.Height() * layout.BytesPerSample();
  const int64_t sourceStrips = (picture.Height() + kSourceStripRows - 1) / kSourceStripRows;
  RunMemory memory;
  memory.fixedBytes = 2 * planeBytes * layout.colourChannels + (layout.hasAlpha ? planeBytes : 0) +
                      kBufferedRows * int64_t(picture.RowBytes()) + sourceStrips * kBytesPerTile + kLibraryBytes +
                      kPipelineThreads * kThreadStackBytes;
  memory.perThreadBytes =
      2 * int64_t(region.width) * region.height * layout.colourChannels * layout.BytesPerSample();
  return memory;
}

// What the grid's first rectangle reads of the source: the size of the
// work images a rectangle may need.
ipmRect FirstRegion(FilterSession& session, const Picture& picture, const ipm::host::RequestGrid& grid) {
  const bool wholeImage = grid.width == 0 || grid.height == 0;
  const ipmRect first{0, 0, wholeImage ? picture.Width() : std::min(grid.width, picture.Width()),
                      wholeImage ? picture.Height() : std::min(grid.height, picture.Height())};
  ipmRegionRequest region{picture.Width(), picture.Height(), first, ipmRect{0, 0, 0, 0}, 1.0};
  if (session.Instance().GetRegionOfInterest(region) != 0) return first;
  return ipm::host::Intersect(region.needed, ipmRect{0, 0, picture.Width(), picture.Height()});
}

// The processors this process may run on.
int Cores() {
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(CPU_COUNT(&set), 1);
  return std::max(static_cast<int>(std::thread::hardware_concurrency()), 1);
}

// One per core unless asked for, and never more than the grid has rows of
// rectangles: the render keeps within a few rows of rectangles of the
// saver, and rows further down wait for it anyway.
int RenderThreads(int asked, const ipm::host::RequestGrid& grid, int32_t height) {
  const int64_t rows = grid.height > 0 && grid.width > 0 ? (int64_t(height) + grid.height - 1) / grid.height : 1;
  return static_cast<int>(std::clamp<int64_t>(std::min<int64_t>(asked > 0 ? asked : Cores(), rows), 1, kMaxThreads));
}

std::unique_ptr<ipm::host::HostImage> NewHostImage(const Picture& picture, const std::string& input,
                                                 ipm::host::ImageLayout layout) {
  std::string error;
  std::unique_ptr<ipm::host::HostImage> image = ipm::host::HostImage::Create(
      picture.Layout().HostPixelType(), picture.Width(), picture.Height(), layout, &error);
  if (!image) throw CliError(input + ": " + error);
  return image;
}

// What the host found wrong after a render, on one line.
std::string ProblemsOf(const ipm::host::RenderReport& report) {
  std::string problems;
  for (const auto* lines : {&report.guardFailures, &report.problems, &report.violations}) {
    for (const std::string& line : *lines) problems += (problems.empty() ? "" : "; ") + line;
  }
  return problems;
}

// A nonzero status, or a broken rule of the host (a write outside the
// locked rectangle, a lock left open, a changed source, a leak): either way
// the pixels cannot be trusted and nothing is written.
void CheckReport(const ipm::host::RenderReport& report, const FilterSession& session, const std::string& input,
                 int64_t neededMegabytes) {
  const std::string filter = "filter \"" + session.DisplayName() + "\"";
  if (report.status == ipm::kStatusOutOfMemory) throw OutOfMemory(input, neededMegabytes);
  if (report.status != 0) {
    std::string text = input + ": " + filter + ": " + report.failedCall + " returned status " +
                       std::to_string(report.status) + " for rectangle " + ipm::host::ToString(report.failedRect);
    if (report.status == ipm::kStatusUnsupportedSource) text += " (unsupported pixel type)";
    throw CliError(text);
  }
  if (!report.Clean()) throw CliError(input + ": " + filter + " broke the host's rules: " + ProblemsOf(report));
}

// The run itself, once the picture is open and sized.
RenderOutcome RenderOnThreads(FilterSession& session, Picture& picture, AtomicOutput& target, FileFormat format,
                              const RenderSettings& settings, const ipm::host::RequestGrid& grid, int threads,
                              int64_t neededMegabytes, ProgressBar& progress) {
  const std::string& input = picture.Path();
  const std::string& output = target.Target();
  interrupt::CancellableStage cancellable;
  // The render stops at Ctrl-C, and as soon as decoding or saving fails:
  // the rows it would make could not be used.
  ipm::host::Host& host = session.Host();
  host.ClearCancel();
  host.SetCancelFlag(&interrupt::Flag());

  // Both images outlive the pipeline, whose threads use them. The
  // destination is made while the first rows are decoded (making the two at
  // once on two threads was slower: their page faults queue on the same
  // address space).
  std::unique_ptr<ipm::host::HostImage> source =
      NewHostImage(picture, input, ipm::host::ImageLayout::Tiles(picture.Width(), kSourceStripRows).Packed());
  std::unique_ptr<ipm::host::HostImage> destination;
  source->SetName(input);
  RowPipeline rows(picture, *source, [&host] { host.Stop(); });
  rows.StartDecoding();
  destination = NewHostImage(picture, input, ipm::host::ImageLayout::Whole().Packed());
  destination->SetName(output);
  // The module writes straight into the destination, where the saver reads
  // its rows; the guards around it and the locks are still checked after
  // the render.
  destination->LendWritesInPlace(true);
  rows.StartSaving(*destination, settings.display, [&] {
    picture.Save(target.TemporaryPath(), format, settings.save, output,
                 [&rows](int y, int count, uint8_t* out, std::size_t rowBytes) {
                   return rows.FillOutput(y, count, out, rowBytes);
                 });
  });

  ipm::host::RenderOptions options;
  const bool wholeImage = grid.width == 0 || grid.height == 0;
  options.tileWidth = grid.width;
  options.tileHeight = grid.height;
  options.threads = threads;
  // The source is a copy that nothing reads after the render: a module
  // that changed it would change no output.
  options.checkSourceUnchanged = false;
  options.updateDisplay = settings.display;
  options.progress = [&progress](int64_t done, int64_t total) { progress.Update(done, total); };
  options.rowsDone = [&rows](int32_t endRow) { rows.RowsRendered(endRow); };
  // The source's rows go once no rectangle still needs them (nothing asks
  // for the source's histogram), and the render keeps within two tile rows
  // and kRowsAheadOfSaver rows of the saver, which bounds the destination
  // rows held for a slow saver.
  options.sourceRowsDone = [&source](int32_t endRow) { source->DiscardRowsAbove(endRow, false); };
  const int32_t rowsAhead =
      (wholeImage ? picture.Height() : 2 * grid.height) + kRowsAheadOfSaver;
  options.beforeRender = [&rows, rowsAhead](const ipmRect& rect, const std::function<bool()>& stopping) {
    rows.AwaitSaver(rect.y, rowsAhead, stopping);
  };
  session.Host().ClearShown();  // only this picture's texts and histogram
  ipm::host::RenderReport report;
  const auto start = std::chrono::steady_clock::now();
  ipm::host::RenderImage(session.Instance(), *source, *destination, options, &report);
  RenderOutcome outcome{static_cast<int64_t>(picture.Width()) * picture.Height(), SecondsSince(start)};
  rows.RenderEnded();
  rows.FinishSaving(false);
  // What is wrong with the file counts first: the render read what the
  // decoder had, and the saver wrote what the render made of it.
  rows.FinishDecoding(report.cancelled || report.status != 0);
  if (interrupt::Requested()) {
    // A module must release everything when it stops early, too.
    if (!report.Clean()) {
      progress.Clear();
      std::fprintf(stderr, "ipmhost: %s\n",
                   OneLine(input + ": filter \"" + session.DisplayName() +
                           "\" broke the host's rules while stopping: " + ProblemsOf(report))
                       .c_str());
    }
    throw Cancelled();
  }
  CheckReport(report, session, input, neededMegabytes);
  // Last the saver's own failure (a full disk), which stopped the render;
  // a render that stopped early for any reason leaves the saver without
  // rows, which fails it too.
  rows.FinishSaving(true);
  return outcome;
}

}  // namespace

RenderOutcome RenderPictureFile(FilterSession& session, const std::shared_ptr<const InputFile>& input,
                                AtomicOutput& target, const RenderSettings& settings, ProgressBar& progress) {
  const std::string& output = target.Target();
  const FileFormat format = FormatForPath(output);
  Picture picture = Picture::Open(input);
  if (!picture.Note().empty()) {
    progress.Clear();
    std::fprintf(stderr, "ipmhost: %s: %s\n", OneLine(picture.Path()).c_str(), OneLine(picture.Note()).c_str());
  }
  CheckFormatHolds(format, picture.Layout(), output);
  CheckFormatFits(format, picture.Width(), picture.Height(), output);
  if (settings.pick) {
    const std::array<double, 3> colour = PickColour(picture, *settings.pick, picture.Path());
    session.Host().SetColor(kPickedColourControl, colour[0], colour[1], colour[2]);
  }

  // Sized before anything is made: a run the limits cannot hold is refused
  // at once, or given fewer threads.
  const ipm::host::RequestGrid grid =
      settings.tile.hostChoice ? ipm::host::ChooseRequestGrid(session.Instance(), picture.Width(), picture.Height())
                               : ipm::host::RequestGrid{settings.tile.width, settings.tile.height};
  const RunMemory memory = PictureRunMemory(picture, FirstRegion(session, picture, grid));
  const int helpers = static_cast<int>(ipm::host::WorkerPool::Shared().Threads());
  RenewMemoryReserve();
  const std::string& path = picture.Path();
  const int threads =
      ThreadsWithinMemory(memory, RenderThreads(settings.threads, grid, picture.Height()), helpers, path);
  const int64_t neededMegabytes = NeededMegabytes(memory, threads, helpers);
  try {
    return RenderOnThreads(session, picture, target, format, settings, grid, threads, neededMegabytes, progress);
  } catch (const std::bad_alloc&) {
    throw OutOfMemory(path, neededMegabytes);
  } catch (const std::system_error& error) {
    // A thread the system could not start.
    if (error.code() != std::errc::resource_unavailable_try_again) throw;
    throw OutOfMemory(path, neededMegabytes);
  }
}

}  // namespace ipmhost
