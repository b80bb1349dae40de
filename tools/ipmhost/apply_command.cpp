// `ipmhost apply`: one filter, its controls set once, over one file or a batch.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "apply_jobs.h"
#include "atomic_output.h"
#include "cli_error.h"
#include "command_options.h"
#include "control_setting.h"
#include "eyedropper.h"
#include "filter_catalog.h"
#include "filter_session.h"
#include "histogram_picture.h"
#include "input_file.h"
#include "interrupt.h"
#include "module_folders.h"
#include "output_conversion.h"
#include "progress.h"
#include "render_picture.h"
#include "run_stats.h"

namespace ipmhost {
namespace {

// One line with every figure (for scripts), then a line for each saying
// what it measures.
void PrintStatistics(const FilterSession& session, const std::string& input) {
  const std::vector<ipm::embed::StatisticText> statistics = session.Filter().Statistics();
  std::string line = input + ":";
  for (const ipm::embed::StatisticText& shown : statistics) {
    // One space follows the colon and two part the figures: "a.tif: Mean 12  Max 250".
    line += std::string(line.back() == ':' ? " " : "  ") + shown.label + " " + shown.text;
  }
  std::printf("%s\n", OneLine(line).c_str());
  for (const ipm::embed::StatisticText& shown : statistics) {
    const std::string& meaning = shown.meaning.empty() ? shown.caption : shown.meaning;
    std::printf("  %-7s %s\n", OneLine(shown.text).c_str(), OneLine(meaning).c_str());
  }
  FlushStandardOutput();
}

// Has to follow RenderPictureFile, since the session's histogram and statistics come from a
// render. A missing histogram throws before anything is committed, and the job's picture is then
// not committed either.
void WriteHistogram(const FilterSession& session, AtomicOutput& output, const SaveOptions& save) {
  const ipm::embed::Result<ipm::embed::Histogram> shown = session.Filter().ShownHistogram();
  if (!shown.Ok()) throw CliError(shown.Error().Message());
  WriteHistogramPicture(*shown, session.Filter().Statistics(), output, save);
}

JobRequest RequestOf(const ApplyOptions& options) {
  JobRequest request;
  request.files = options.files;
  request.outDir = options.outDir;
  request.inPlace = options.inPlace;
  request.noClobber = options.noClobber;
  request.recursive = options.recursive;
  request.suffix = options.suffix;
  request.format = options.format;
  // So that "TIFF" and "tiff" name the same format.
  for (char& c : request.format) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  request.extras = {{"--histogram", options.histogram}, {"--save-preset", options.savePreset}};
  return request;
}

// What a batch says at its end: each file left out or failed, and why.
struct BatchReport {
  std::vector<std::string> skipped;  // "in/notes.txt: not a picture"
  std::vector<std::string> failed;   // the error, which names the file
  int written = 0;

  // Skipped files alone leave the exit status at kExitOk; a single failed one makes it
  // kExitFailure. With 5 files, 3 written, 1 skipped and 1 failed, the last line reads "1 of 5
  // files failed (3 written, 1 skipped)".
  int Finish(std::size_t files) const {
    for (const std::string& line : skipped) std::fprintf(stderr, "ipmhost:   skipped %s\n", OneLine(line).c_str());
    for (const std::string& line : failed) std::fprintf(stderr, "ipmhost:   failed %s\n", OneLine(line).c_str());
    const std::string counts = std::to_string(written) + " written, " + std::to_string(skipped.size()) + " skipped";
    if (!failed.empty()) {
      std::fprintf(stderr, "ipmhost: %zu of %zu files failed (%s)\n", failed.size(), files, counts.c_str());
      return kExitFailure;
    }
    if (!skipped.empty()) std::fprintf(stderr, "ipmhost: %s\n", counts.c_str());
    return kExitOk;
  }
};

// Refuses option combinations that depend on how many jobs were planned, before the filter is
// looked up or a picture read. The output folder is made last, so a command refused by the tests
// before it leaves none behind.
void CheckRequests(const ApplyOptions& options, const std::vector<ApplyJob>& jobs, bool batch) {
  if (!options.histogram.empty() && jobs.size() != 1) {
    throw CliError("--histogram writes one picture: give a single input", kExitUsage);
  }
  // Without --pick the settings are the same for every input, so one preset can stand for a whole
  // batch.
  if (!options.savePreset.empty() && !options.pick.empty() && jobs.size() != 1) {
    throw CliError("--save-preset with --pick needs a single input: each input picks a colour of its own", kExitUsage);
  }
  // Bad extensions are refused before any work.
  if (!options.histogram.empty()) FormatForPath(options.histogram);
  // FormatForPath is called for its exception alone. front() relies on a single-file request
  // having at least one job.
  if (!batch) FormatForPath(jobs.front().output);  // a batch's are its jobs' problems
  if (!options.outDir.empty()) {
    std::error_code error;
    // An existing folder is no error here; the error_code form lets a real failure be reported as
    // a CliError.
    std::filesystem::create_directories(options.outDir, error);
    if (error) throw CliError(options.outDir + ": cannot create the output folder: " + error.message());
  }
}

// Tests that the filter has the colour control and that no --set names it as well, so that the
// picked colour has a place to go and no other value competes with it.
PixelPosition PickPosition(const FilterSession& session, const ApplyOptions& options) {
  const ipm::embed::ControlInfo* colour = session.Ui().Find(kPickedColourControl);
  const bool hasColour = colour != nullptr && colour->kind == ipm::embed::ControlKind::kColour;
  if (!hasColour) {
    throw CliError("--pick: filter \"" + session.DisplayName() + "\" has no colour control " + kPickedColourControl,
                   kExitUsage);
  }
  for (const std::string& assignment : options.settings) {
    // By its name or its alias ("white-point=...").
    if (ParseControlSetting(assignment, session.Ui().controls, session.DisplayName()).name == kPickedColourControl) {
      throw CliError("--pick and --set " + assignment + " both set " + kPickedColourControl + "; give one", kExitUsage);
    }
  }
  PixelPosition position;
  ParsePixelPosition(options.pick, &position);  // checked when parsed
  return position;
}

}  // namespace

// Plans and checks the jobs, sets the filter's controls once, then renders job after job through
// the same session. With one input an error leaves through the exception; in a batch it is
// reported, kept for the summary, and the next file goes on.
int RunApply(const CommonOptions& common, const ApplyOptions& options) {
  // The modules read the level once, at their first render.
  if (!options.level.empty()) ::setenv("PHOTARIS_IMPLSEL", options.level.c_str(), 1);
  const JobRequest request = RequestOf(options);
  const std::vector<ApplyJob> jobs = PlanJobs(request);
  CheckRequests(options, jobs, request.Batch());

  FilterSession session(FindFilter(options.filter, ModuleFolders(common.moduleFolders)), common.check);
  ApplySettingsOptions(session, options);
  if ((options.stats || !options.histogram.empty()) && session.Ui().histogramName.empty()) {
    throw CliError("filter \"" + session.DisplayName() +
                       "\" has no advanced tab, so no statistics or histogram to show",
                   kExitUsage);
  }

  RenderSettings render;
  if (!options.pick.empty()) render.pick = PickPosition(session, options);

  render.tile = options.tile;
  render.threads = options.threads;
  render.save = options.save;
  render.display = options.stats || !options.histogram.empty();
  render.reading.upright = !options.keepOrientation;
  render.conversion.eightBits = options.depth == "8";
  render.conversion.flatten = !options.flatten.empty();
  if (render.conversion.flatten) ParseBackground(options.flatten, &render.conversion.background);  // checked when parsed

  ProgressBar progress(!common.quiet && ProgressBar::StderrIsTerminal());
  RunStats stats;
  const bool batch = request.Batch();
  BatchReport report;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    // Outside the try block, so that an interrupt between files ends the whole batch and is not
    // counted as one failed file.
    if (interrupt::Requested()) throw Cancelled();
    const ApplyJob& job = jobs[i];
    if (!job.skipped.empty()) {
      // A job skipped at planning may have no output path; its input names it then.
      const std::string& named = job.output.empty() ? job.input : job.output;
      if (!batch) std::fprintf(stderr, "ipmhost: %s: %s\n", OneLine(named).c_str(), OneLine(job.skipped).c_str());
      report.skipped.push_back(named + ": " + job.skipped);
      continue;
    }
    const std::string name = std::filesystem::path(job.input).filename().string();
    progress.SetLabel(batch ? std::to_string(i + 1) + "/" + std::to_string(jobs.size()) + " files  " + name : name);
    try {
      // A problem found at planning is thrown only here, so it takes the same way as a render
      // error: a batch reports it and goes on.
      if (!job.problem.empty()) throw CliError(job.problem);
      OutputFolder folder(job.output);
      // Every file of the job is made (the folders checked) before the
      // work, and all are committed once all are complete.
      OutputSet outputs;
      // The references are held while further outputs are added, so Add must not move the ones it
      // returned before.
      AtomicOutput& picture = outputs.Add(job.output);
      AtomicOutput* histogram = options.histogram.empty() ? nullptr : &outputs.Add(options.histogram);
      // The same settings for every job (a picked colour too, with one
      // input), written with each job's outputs.
      AtomicOutput* preset = options.savePreset.empty() ? nullptr : &outputs.Add(options.savePreset);
      const RenderOutcome outcome =
          RenderPictureFile(session, InputFile::Open(job.input, !job.foundInFolder), picture, render, progress);
      // Counted before the commit: a job that then fails or is skipped still shows in the run
      // statistics.
      stats.AddRender(outcome.pixels, outcome.decodeSeconds, outcome.renderSeconds, outcome.encodeSeconds);
      progress.Clear();
      interrupt::CancellableStage cancellable;
      if (histogram != nullptr) WriteHistogram(session, *histogram, options.save);
      if (preset != nullptr) WritePresetFile(session, preset->TemporaryPath(), options.savePreset);
      if (options.stats) PrintStatistics(session, job.input);
      // The last point at which an interrupt leaves the job's outputs uncommitted.
      if (interrupt::Requested()) throw Cancelled();
      // With --no-clobber an output that already exists ends in OutputExists below, not in an
      // overwrite. Keep comes after the commit, so a job that throws leaves the folder unkept.
      outputs.CommitAll(!options.noClobber);
      folder.Keep();
      ++report.written;
      const std::string converted = outcome.converted.empty() ? "" : " (" + outcome.converted + ")";
      if (batch && !common.quiet) {
        std::printf("%s\n", OneLine(job.input + " -> " + job.output + converted).c_str());
        FlushStandardOutput();
      } else if (!batch && !converted.empty()) {
        // A single input gets no "in -> out" line; it only hears of a conversion, and common.quiet
        // does not silence that.
        std::fprintf(stderr, "ipmhost: %s: %s\n", OneLine(job.output).c_str(), OneLine(outcome.converted).c_str());
      }
    } catch (const OutputExists& exists) {
      progress.Clear();
      if (!batch) std::fprintf(stderr, "ipmhost: %s\n", exists.what());
      // An existing output counts as skipped, not failed, so by itself it does not change the exit
      // status.
      report.skipped.push_back(std::string(exists.what()) + " (--no-clobber)");
    } catch (const CliError& error) {
      // With one input nothing is printed or recorded here: the error itself leaves RunApply.
      if (!batch) throw;
      progress.Clear();
      std::fprintf(stderr, "ipmhost: %s\n", error.what());
      report.failed.push_back(error.what());
    }
  }
  progress.Clear();
  if (options.runStats) std::fprintf(stderr, "ipmhost: %s\n", stats.Summary().c_str());
  // A single input gets here when it was written or skipped; its errors have already left by
  // exception.
  if (!batch) return kExitOk;
  return report.Finish(jobs.size());
}

}  // namespace ipmhost
