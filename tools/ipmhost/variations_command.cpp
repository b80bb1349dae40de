// `ipmhost variations`: one picture through one filter once per value of a
// control, laid out on a captioned contact sheet. The picture is shrunk to
// preview size once, before any rendering; the previews and renderings are
// temporary files that go when the run ends, however it ends.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <list>

#include <vips/vips8>

#include "apply_jobs.h"
#include "atomic_output.h"
#include "cli_error.h"
#include "command_options.h"
#include "contact_sheet.h"
#include "control_setting.h"
#include "filter_catalog.h"
#include "filter_session.h"
#include "interrupt.h"
#include "module_folders.h"
#include "picture.h"
#include "progress.h"
#include "render_picture.h"
#include "variation_plan.h"

namespace ipmhost {
namespace {

// A file in the system's temporary folder, removed when the run ends; it is
// never committed, its temporary file is the file.
std::string ScratchTarget(const std::string& name) {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
  return ((error ? std::filesystem::path("/tmp") : folder) / ("ipmhost-" + name)).string();
}

// `path` with its longest side `size` pixels at most, in its own layout,
// alpha and metadata included (a picture smaller than that stays as it
// is). The preview carries the orientation on; the renderings are turned
// upright, as apply turns its outputs.
void WritePreview(const std::string& path, int size, AtomicOutput& preview) {
  const std::shared_ptr<const InputFile> input = InputFile::Open(path, true);
  Picture::Open(input);  // refuses what cannot be filtered before anything is shrunk
  std::string note;
  vips::VImage image = OpenPictureFile(input, &note);
  try {
    const double scale = double(size) / std::max(image.width(), image.height());
    if (scale < 1.0) image = image.resize(scale, vips::VImage::option()->set("kernel", VIPS_KERNEL_LANCZOS3));
    image = image.copy_memory();
  } catch (const vips::VError& error) {
    if (interrupt::Requested()) throw Cancelled();
    throw CliError(path + ": corrupt or truncated picture: " + VipsErrorLine(error));
  }
  SavePictureFile(image, preview.TemporaryPath(), FileFormat::kTiff, SaveOptions{}, path);
}

}  // namespace

int RunVariations(const CommonOptions& common, const VariationsOptions& options) {
  // The sheet's name is checked before any work: its format, and that it
  // is not the picture.
  FormatForPath(options.sheet);
  std::error_code error;
  if (std::filesystem::is_directory(options.picture, error)) {
    throw CliError(options.picture + ": is a folder, not a picture", kExitUsage);
  }
  JobRequest pair;
  pair.files = {options.picture, options.sheet};
  PlanJobs(pair);

  FilterSession session(FindFilter(options.filter, ModuleFolders(common.moduleFolders)), common.check);
  ApplySettingsOptions(session, options);
  const VariationPlan plan = PlanVariations(options.vary, session.Ui().controls, session.DisplayName());
  const ipm::embed::ControlInfo* control = session.Ui().Find(plan.control);

  AtomicOutput preview(ScratchTarget("preview.tif"));
  {
    interrupt::CancellableStage cancellable;
    WritePreview(options.picture, options.size, preview);
  }
  RenderSettings render;
  render.display = false;
  render.recordSettings = false;
  ProgressBar progress(!common.quiet && ProgressBar::StderrIsTerminal());
  std::list<AtomicOutput> renderings;
  ContactSheetRequest sheet;
  sheet.output = options.sheet;
  // Five values (a slider's) in one row; other counts as a contact sheet lays them out.
  sheet.columns = options.columns > 0 || plan.variations.size() != std::size_t(kSliderVariations)
                      ? options.columns
                      : kSliderVariations;
  sheet.save = options.save;
  const std::size_t count = plan.variations.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (interrupt::Requested()) throw Cancelled();
    const Variation& variation = plan.variations[i];
    ControlSetting setting;
    setting.name = plan.control;
    setting.kind = control->kind;
    setting.value = variation.value;
    session.Apply(setting);
    progress.SetLabel(std::to_string(i + 1) + "/" + std::to_string(count) + "  " + variation.caption);
    AtomicOutput& rendering = renderings.emplace_back(ScratchTarget("variation-" + std::to_string(i) + ".tif"));
    RenderPictureFile(session, InputFile::Open(preview.TemporaryPath(), false), rendering, render, progress);
    sheet.pictures.emplace_back(variation.caption, rendering.TemporaryPath());
  }
  progress.Clear();
  // Shown as rendered: the cells are as large as the preview.
  const Picture shrunk = Picture::Open(InputFile::Open(preview.TemporaryPath(), false));
  sheet.cellSize = std::max(shrunk.Width(), shrunk.Height());
  WriteContactSheet(sheet);
  // Which setting each cell shows, to take the one liked on to apply.
  for (std::size_t i = 0; i < count; ++i) {
    const Variation& variation = plan.variations[i];
    std::printf("%zu  %s=%d  %s\n", i + 1, OneLine(plan.control).c_str(), variation.value,
                OneLine(variation.caption).c_str());
  }
  return kExitOk;
}

}  // namespace ipmhost
