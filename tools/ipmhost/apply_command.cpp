// `ipmhost apply`: one filter, its controls set once, over one file or a batch.
#include <algorithm>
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
    line += std::string(line.back() == ':' ? " " : "  ") + shown.label + " " + shown.text;
  }
  std::printf("%s\n", OneLine(line).c_str());
  for (const ipm::embed::StatisticText& shown : statistics) {
    const std::string& meaning = shown.meaning.empty() ? shown.caption : shown.meaning;
    std::printf("  %-7s %s\n", OneLine(shown.text).c_str(), OneLine(meaning).c_str());
  }
  FlushStandardOutput();
}

void WriteHistogram(const FilterSession& session, AtomicOutput& output, const SaveOptions& save) {
  const ipm::embed::Result<ipm::embed::Histogram> shown = session.Filter().ShownHistogram();
  if (!shown.Ok()) throw CliError(shown.Error().Message());
  WriteHistogramPicture(*shown, session.Filter().Statistics(), output, save);
}

void CheckRequests(const ApplyOptions& options, const std::vector<ApplyJob>& jobs) {
  if (!options.histogram.empty() && jobs.size() != 1) {
    throw CliError("--histogram writes one picture: give a single input", kExitUsage);
  }
  if (!options.savePreset.empty() && !options.pick.empty() && jobs.size() != 1) {
    throw CliError("--save-preset with --pick needs a single input: each input picks a colour of its own", kExitUsage);
  }
  // Bad extensions are refused before any work.
  if (!options.histogram.empty()) FormatForPath(options.histogram);
  if (options.outDir.empty()) FormatForPath(jobs.front().output);
  if (!options.outDir.empty()) {
    std::error_code error;
    std::filesystem::create_directories(options.outDir, error);
    if (error) throw CliError(options.outDir + ": cannot create the output folder: " + error.message());
  }
}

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

int RunApply(const CommonOptions& common, const ApplyOptions& options) {
  // The modules read the level once, at their first render.
  if (!options.level.empty()) ::setenv("PHOTARIS_IMPLSEL", options.level.c_str(), 1);
  const std::vector<ApplyJob> jobs =
      PlanJobs(options.files, options.outDir, {{"--histogram", options.histogram}, {"--save-preset", options.savePreset}});
  CheckRequests(options, jobs);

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

  ProgressBar progress(!common.quiet && ProgressBar::StderrIsTerminal());
  RunStats stats;
  const bool batch = !options.outDir.empty();
  int failures = 0;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (interrupt::Requested()) throw Cancelled();
    const ApplyJob& job = jobs[i];
    const std::string name = std::filesystem::path(job.input).filename().string();
    progress.SetLabel(batch ? std::to_string(i + 1) + "/" + std::to_string(jobs.size()) + " files  " + name : name);
    try {
      if (!job.problem.empty()) throw CliError(job.problem);
      // Every file of the job is made (the folders checked) before the
      // work, and all are committed once all are complete.
      OutputSet outputs;
      AtomicOutput& picture = outputs.Add(job.output);
      AtomicOutput* histogram = options.histogram.empty() ? nullptr : &outputs.Add(options.histogram);
      // The same settings for every job (a picked colour too, with one
      // input), written with each job's outputs.
      AtomicOutput* preset = options.savePreset.empty() ? nullptr : &outputs.Add(options.savePreset);
      const RenderOutcome outcome =
          RenderPictureFile(session, InputFile::Open(job.input, !job.foundInFolder), picture, render, progress);
      stats.AddRender(outcome.pixels, outcome.renderSeconds);
      progress.Clear();
      interrupt::CancellableStage cancellable;
      if (histogram != nullptr) WriteHistogram(session, *histogram, options.save);
      if (preset != nullptr) WritePresetFile(session, preset->TemporaryPath(), options.savePreset);
      if (options.stats) PrintStatistics(session, job.input);
      if (interrupt::Requested()) throw Cancelled();
      outputs.CommitAll();
    } catch (const CliError& error) {
      if (!batch) throw;
      progress.Clear();
      std::fprintf(stderr, "ipmhost: %s\n", error.what());
      ++failures;
    }
  }
  progress.Clear();
  if (options.runStats) std::fprintf(stderr, "ipmhost: %s\n", stats.Summary().c_str());
  if (failures > 0) {
    std::fprintf(stderr, "ipmhost: %d of %zu files failed\n", failures, jobs.size());
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace ipmhost
