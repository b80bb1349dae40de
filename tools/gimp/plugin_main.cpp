// The plug-in executable: at query time it registers one procedure per
// filter the modules offer; at run time it renders the drawable through the
// filter the procedure names, with the values the call, the dialog or the
// last run gives.
#include <libgimp/gimp.h>
#include <libgimp/gimpui.h>

#include <new>
#include <string>
#include <vector>

#include "filter_dialog.h"
#include "filter_settings.h"
#include "layer_pixels.h"
#include "plugin_modules.h"
#include "procedure_names.h"
#include "procedure_parameters.h"

namespace vtgimp {
namespace {

constexpr char kBinaryName[] = "oru-vivetone";

// How a run ended; Run turns it into the values the editor reads. A cancelled run has no message,
// so the editor gets only its status.
struct Outcome {
  GimpPDBStatusType status = GIMP_PDB_SUCCESS;
  std::string message;  // for the editor's error message, "" on success
};

Outcome Failure(GimpPDBStatusType status, std::string message) { return {status, std::move(message)}; }

// Each filter is created here, not just listed, because the parameters come from the controls of
// its UI document. One that cannot be created is reported and left out, and the others still
// register.
void Query() {
  const ipm::embed::Catalog catalog = PluginCatalog();
  for (const ipm::embed::SkippedModule& skipped : catalog.Skipped()) {
    g_printerr("%s: skipped module: %s\n", kBinaryName, skipped.reason.c_str());
  }
  if (catalog.Filters().empty()) g_printerr("%s: %s\n", kBinaryName, NoModulesMessage().c_str());
  for (const ipm::embed::FilterInfo& info : catalog.Filters()) {
    ipm::embed::Result<ipm::embed::Filter> filter = catalog.Create(info.identifier);
    if (!filter.Ok()) {
      g_printerr("%s: %s not registered: %s\n", kBinaryName, info.displayName.c_str(), filter.Error().Message().c_str());
      continue;
    }
    InstallProcedure(info, filter->Ui());
  }
}

// The values of the last run of `procedure`, over the defaults.
FilterSettings StoredSettings(const std::string& procedure, const ipm::embed::UiModel& ui) {
  // The text is stored without a closing zero, so the stored size is what bounds it. Nothing
  // stored yet gives size 0 and with it the defaults.
  const gint size = gimp_get_data_size(procedure.c_str());
  if (size <= 0) return DefaultSettings(ui);
  std::vector<char> stored(static_cast<std::size_t>(size));
  gimp_get_data(procedure.c_str(), stored.data());
  return ReadSettingsText(std::string(stored.data(), stored.size()), ui);
}

void StoreSettings(const std::string& procedure, const FilterSettings& settings) {
  const std::string text = SettingsText(settings);
  gimp_set_data(procedure.c_str(), text.data(), static_cast<guint32>(text.size()));
}

// Works out the selected rectangle first, renders the whole layer in memory, then writes back only
// that rectangle. Every early return comes before WriteSelection, so a cancelled or failed render
// leaves the drawable as it was.
Outcome RenderDrawable(ipm::embed::Filter& filter, gint32 imageId, gint32 drawableId) {
  gint x = 0, y = 0, width = 0, height = 0;
  // No pixel of the layer is selected: nothing to change.
  if (!gimp_drawable_mask_intersect(drawableId, &x, &y, &width, &height)) return {};
  const std::string note = FormatFor(imageId, drawableId).note;
  if (!note.empty()) g_message("%s", note.c_str());
  gimp_progress_init(filter.Info().displayName.c_str());
  LayerPixels pixels = ReadLayer(imageId, drawableId);
  const ipm::embed::Status rendered = RenderLayer(filter, &pixels, true);
  if (rendered.Kind() == ipm::embed::ErrorKind::kCancelled) return Failure(GIMP_PDB_CANCEL, "");
  if (!rendered.Ok()) return Failure(GIMP_PDB_EXECUTION_ERROR, filter.Info().displayName + ": " + rendered.Message());
  WriteSelection(drawableId, pixels, GeglRectangle{x, y, width, height});
  return {};
}

// Checks the call, finds the filter, takes the values from the source the run mode names, then
// sets and renders. Each step returns its own failure, and the values are stored only at the end.
Outcome RunProcedure(const std::string& procedure, int count, const GimpParam* parameters) {
  // Has to come first: the next lines read parameters[0] to parameters[2] without a check of their
  // own.
  if (count < kLeadingParameters) return Failure(GIMP_PDB_CALLING_ERROR, "a run mode, an image and a drawable are needed");
  const auto mode = static_cast<GimpRunMode>(parameters[0].data.d_int32);
  const gint32 imageId = parameters[1].data.d_image;
  const gint32 drawableId = parameters[2].data.d_drawable;
  if (!gimp_item_is_drawable(drawableId)) return Failure(GIMP_PDB_CALLING_ERROR, "no such drawable");
  if (gimp_drawable_is_indexed(drawableId)) {
    return Failure(GIMP_PDB_CALLING_ERROR, "the filter takes grey or RGB layers, not indexed ones");
  }

  const ipm::embed::Catalog catalog = PluginCatalog();
  const ipm::embed::FilterInfo* found = nullptr;
  for (const ipm::embed::FilterInfo& info : catalog.Filters()) {
    // A procedure name cannot be turned back into an identifier, since case and punctuation are
    // lost, so each identifier is converted and compared. If two give the same name, the last one
    // is used.
    if (ProcedureName(info.identifier) == procedure) found = &info;
  }
  if (found == nullptr) {
    return Failure(GIMP_PDB_EXECUTION_ERROR, "no filter module offers " + procedure + " any more: " + NoModulesMessage());
  }
  ipm::embed::Result<ipm::embed::Filter> filter = catalog.Create(found->identifier);
  if (!filter.Ok()) return Failure(GIMP_PDB_EXECUTION_ERROR, filter.Error().Message());
  const ipm::embed::UiModel& ui = filter->Ui();

  FilterSettings settings;
  switch (mode) {
    case GIMP_RUN_INTERACTIVE:
      settings = StoredSettings(procedure, ui);
      gimp_ui_init(kBinaryName, FALSE);
      if (!RunFilterDialog(*filter, imageId, drawableId, &settings)) return Failure(GIMP_PDB_CANCEL, "");
      break;
    case GIMP_RUN_NONINTERACTIVE: {
      const std::string problem = SettingsFromParameters(ui, parameters, count, &settings);
      if (!problem.empty()) return Failure(GIMP_PDB_CALLING_ERROR, problem);
      break;
    }
    case GIMP_RUN_WITH_LAST_VALS:
      settings = StoredSettings(procedure, ui);
      break;
    default:
      return Failure(GIMP_PDB_CALLING_ERROR, "unknown run mode " + std::to_string(int(mode)));
  }
  // Values from all three run modes pass through here, so one the filter refuses stops the run
  // before the layer is read.
  const ipm::embed::Status set = ApplySettings(*filter, settings);
  if (!set.Ok()) return Failure(GIMP_PDB_CALLING_ERROR, set.Message());

  const Outcome done = RenderDrawable(*filter, imageId, drawableId);
  if (done.status != GIMP_PDB_SUCCESS) return done;
  // Reached only after success, so a cancelled or failed run keeps the values of the last good
  // one. A non-interactive run stores its values too, and a later dialog starts from them.
  StoreSettings(procedure, settings);
  if (mode != GIMP_RUN_NONINTERACTIVE) gimp_displays_flush();
  return done;
}

void Run(const gchar* name, gint count, const GimpParam* parameters, gint* returnCount, GimpParam** returns) {
  // The editor reads the answer after Run returns.
  static GimpParam answer[2];
  // Static because answer[1] points at its characters, which must still be there when the editor
  // reads them.
  static std::string message;
  gegl_init(nullptr, nullptr);
  Outcome outcome;
  try {
    // libgimp calls Run from C code, which an exception must not cross, so each standard exception
    // becomes an execution error here.
    outcome = RunProcedure(name, count, parameters);
  } catch (const std::bad_alloc&) {
    outcome = Failure(GIMP_PDB_EXECUTION_ERROR, std::string(name) + ": out of memory");
  } catch (const std::exception& error) {
    outcome = Failure(GIMP_PDB_EXECUTION_ERROR, std::string(name) + ": " + error.what());
  }
  message = outcome.message;
  answer[0].type = GIMP_PDB_STATUS;
  answer[0].data.d_status = outcome.status;
  *returns = answer;
  *returnCount = 1;
  if (!message.empty()) {
    answer[1].type = GIMP_PDB_STRING;
    answer[1].data.d_string = const_cast<gchar*>(message.c_str());
    *returnCount = 2;
  }
}

}  // namespace
}  // namespace vtgimp

const GimpPlugInInfo PLUG_IN_INFO = {nullptr, nullptr, vtgimp::Query, vtgimp::Run};

MAIN()
