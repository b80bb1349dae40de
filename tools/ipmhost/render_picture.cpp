#include "render_picture.h"

#include <chrono>
#include <cstdio>
#include <memory>

#include "atomic_output.h"
#include "cli_error.h"
#include "file_format.h"
#include "host/host_image.h"
#include "host/render_driver.h"
#include "interrupt.h"
#include "picture.h"
#include "row_pipeline.h"
#include "run_stats.h"

namespace ipmcli {
namespace {

constexpr int32_t kUnsupportedPixelType = 83;

// The source in strips of whole rows, so that a read lock waits only for
// the strips it is lent while the picture is still being decoded; the
// destination in one block, which write locks lend in place. Both with
// packed rows: their memory comes in as rows are written, and goes again
// (HostImage::DiscardRowsAbove) once they are no longer needed. Strips of
// 128 rows of a photograph's width take over 2 MiB a plane, which the
// system hands out in huge pages: far fewer page faults for the decoder.
constexpr int32_t kSourceStripRows = 128;
constexpr int32_t kRowsAheadOfSaver = 512;

std::unique_ptr<ipmhost::HostImage> NewHostImage(const Picture& picture, const std::string& input,
                                                 ipmhost::ImageLayout layout) {
  std::string error;
  std::unique_ptr<ipmhost::HostImage> image = ipmhost::HostImage::Create(
      picture.Layout().HostPixelType(), picture.Width(), picture.Height(), layout, &error);
  if (!image) throw CliError(input + ": " + error);
  return image;
}

// What the host found wrong after a render, on one line.
std::string ProblemsOf(const ipmhost::RenderReport& report) {
  std::string problems;
  for (const auto* lines : {&report.guardFailures, &report.problems, &report.violations}) {
    for (const std::string& line : *lines) problems += (problems.empty() ? "" : "; ") + line;
  }
  return problems;
}

// A nonzero status, or a broken rule of the host (a write outside the
// locked rectangle, a lock left open, a changed source, a leak): either way
// the pixels cannot be trusted and nothing is written.
void CheckReport(const ipmhost::RenderReport& report, const FilterSession& session, const std::string& input) {
  const std::string filter = "filter \"" + session.DisplayName() + "\"";
  if (report.status != 0) {
    std::string text = input + ": " + filter + ": " + report.failedCall + " returned status " +
                       std::to_string(report.status) + " for rectangle " + ipmhost::ToString(report.failedRect);
    if (report.status == kUnsupportedPixelType) text += " (unsupported pixel type)";
    throw CliError(text);
  }
  if (!report.Clean()) throw CliError(input + ": " + filter + " broke the host's rules: " + ProblemsOf(report));
}

}  // namespace

RenderOutcome RenderPictureFile(FilterSession& session, const std::string& input, const std::string& output,
                                const RenderSettings& settings, ProgressBar& progress) {
  const FileFormat format = FormatForPath(output);
  Picture picture = Picture::Open(input);
  if (!picture.Note().empty()) {
    progress.Clear();
    std::fprintf(stderr, "ipmhost: %s: %s\n", input.c_str(), picture.Note().c_str());
  }
  CheckFormatHolds(format, picture.Layout(), output);
  if (settings.pick) {
    const std::array<double, 3> colour = PickColour(picture, *settings.pick, input);
    session.Host().SetColor(kPickedColourControl, colour[0], colour[1], colour[2]);
  }
  AtomicOutput target(output);

  // Both images outlive the pipeline, whose threads use them. The
  // destination is made while the first rows are decoded (making the two at
  // once on two threads was slower: their page faults queue on the same
  // address space).
  std::unique_ptr<ipmhost::HostImage> source =
      NewHostImage(picture, input, ipmhost::ImageLayout::Tiles(picture.Width(), kSourceStripRows).Packed());
  std::unique_ptr<ipmhost::HostImage> destination;
  source->SetName(input);
  RowPipeline rows(picture, *source);
  rows.StartDecoding();
  destination = NewHostImage(picture, input, ipmhost::ImageLayout::Whole().Packed());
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

  ipmhost::RenderOptions options;
  const ipmhost::RequestGrid grid =
      settings.tile.hostChoice
          ? ipmhost::ChooseRequestGrid(session.Instance(), picture.Width(), picture.Height())
          : ipmhost::RequestGrid{settings.tile.width, settings.tile.height};
  const bool wholeImage = grid.width == 0 || grid.height == 0;
  options.tileWidth = grid.width;
  options.tileHeight = grid.height;
  options.threads = settings.threads;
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
  ipmhost::RenderReport report;
  const auto start = std::chrono::steady_clock::now();
  ipmhost::RenderImage(session.Instance(), *source, *destination, options, &report);
  RenderOutcome outcome{static_cast<int64_t>(picture.Width()) * picture.Height(), SecondsSince(start)};
  rows.RenderEnded();
  rows.FinishSaving(false);
  const bool stopped = report.cancelled || interrupt::Requested();
  // What is wrong with the file counts first: the render read what the
  // decoder had, and the saver wrote what the render made of it.
  rows.FinishDecoding(stopped || report.status != 0);
  if (stopped) {
    // A module must release everything when it stops early, too.
    if (!report.Clean()) {
      progress.Clear();
      std::fprintf(stderr, "ipmhost: %s: filter \"%s\" broke the host's rules while stopping: %s\n", input.c_str(),
                   session.DisplayName().c_str(), ProblemsOf(report).c_str());
    }
    throw Cancelled();
  }
  CheckReport(report, session, input);
  rows.FinishSaving(true);
  if (interrupt::Requested()) throw Cancelled();
  target.Commit();
  return outcome;
}

}  // namespace ipmcli
