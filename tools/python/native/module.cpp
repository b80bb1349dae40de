// vivetone._native: the filters for Python, through ipmhost's pieces. The
// package (vivetone/__init__.py) wraps it with keyword settings.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "array_render.h"
#include "errors.h"
#include "file_apply.h"
#include "filter_description.h"
#include "filter_handle.h"
#include "module_cache.h"
#include "settings_sources.h"
#include "without_gil.h"

namespace vivetone {
namespace {

// Shared by filters() and the Filter.info property, so both describe a filter with the same keys.
py::dict InfoDict(const ipm::embed::FilterInfo& info) {
  py::dict filter;
  filter["identifier"] = info.identifier;
  filter["name"] = info.displayName;
  filter["category"] = info.category;
  filter["module"] = info.modulePath;
  filter["description"] = info.description;
  return filter;
}

py::list Filters(const std::vector<std::string>& modules) {
  // Checked turns a CliError into the package's exceptions: UsageError when its status is that of
  // a refused command line, otherwise FilterError. The catalog is held in a local so that it
  // outlives the loop over its filters.
  const ipm::embed::Catalog catalog =
      Checked(FailureKind::kFilter, [&] { return CachedCatalog(PackageModuleFolders(modules)); });
  py::list filters;
  for (const ipm::embed::FilterInfo& info : catalog.Filters()) filters.append(InfoDict(info));
  return filters;
}

py::list SkippedModules(const std::vector<std::string>& modules) {
  // The same lookup as in Filters, so for equal folders the two lists complement each other: what
  // loaded there, and path and reason of what did not here.
  const ipm::embed::Catalog catalog =
      Checked(FailureKind::kFilter, [&] { return CachedCatalog(PackageModuleFolders(modules)); });
  py::list skipped;
  for (const ipm::embed::SkippedModule& module : catalog.Skipped()) skipped.append(py::make_tuple(module.path, module.reason));
  return skipped;
}

// Every control by its own name: a whole number, or (red, green, blue).
py::dict Settings(FilterHandle& filter) {
  py::dict settings;
  // Held for the whole loop, so that no other thread changes a control between two reads and the
  // dict shows one state of the filter.
  const std::unique_lock<std::mutex> lock = filter.LockReleasingGil();
  const ipm::embed::Filter& object = filter.Session().Filter();
  for (const ipm::embed::ControlInfo& control : filter.Session().Ui().controls) {
    if (control.kind == ipm::embed::ControlKind::kColour) {
      // Colours and numbers are read by different calls, so the control's kind must be tested
      // first. A failed read raises out of the loop, and unwinding frees the lock.
      const ipm::embed::Result<ipm::embed::Colour> colour = object.ColourValue(control.name);
      if (!colour.Ok()) Raise(FailureOf(colour.Error(), control.name));
      settings[control.name.c_str()] = py::make_tuple(colour->red, colour->green, colour->blue);
    } else {
      const ipm::embed::Result<int32_t> value = object.Value(control.name);
      if (!value.Ok()) Raise(FailureOf(value.Error(), control.name));
      settings[control.name.c_str()] = *value;
    }
  }
  return settings;
}

// The clipping statistics the last render left: label, text ("0.4%"), the
// percentage as a number (None before a render), caption and meaning.
py::list Statistics(FilterHandle& filter) {
  const std::unique_lock<std::mutex> lock = filter.LockReleasingGil();
  py::list statistics;
  for (const ipm::embed::StatisticText& shown : filter.Session().Filter().Statistics()) {
    py::dict statistic;
    statistic["label"] = shown.label;
    statistic["text"] = shown.text;
    char* end = nullptr;
    // strtod leaves `end` behind the number, and only a lone "%" may follow: "0.4%" gives 0.4 with
    // "%" left over. Text that doesn't start with a number leaves `end` at its beginning, and that
    // or any other remainder gives None.
    const double percent = std::strtod(shown.text.c_str(), &end);
    const bool number = end != shown.text.c_str() && std::string(end) == "%";
    // Both arms are wrapped as py::object because the conditional needs one common type.
    statistic["percent"] = number ? py::object(py::float_(percent)) : py::object(py::none());
    statistic["caption"] = shown.caption;
    statistic["meaning"] = shown.meaning;
    py::object entry = std::move(statistic);
    statistics.append(entry);
  }
  return statistics;
}

// As ipmhost apply takes them, the later winning: the settings a picture
// recorded, a preset file, then each CONTROL=VALUE.
void ApplySettingsSources(FilterHandle& filter, const std::string& settingsFrom, const std::string& preset,
                          const std::vector<std::string>& assignments) {
  // Done before the lock is taken and only when a picture is named, so a libvips that can't start
  // raises before the filter is touched, and presets or assignments alone don't start it.
  if (!settingsFrom.empty()) StartVips();
  const std::unique_lock<std::mutex> lock = filter.LockReleasingGil();
  // The braces follow the order of the options struct, not of the parameters above: `preset` goes
  // before `settingsFrom`.
  Checked(FailureKind::kFile, [&] { ipmhost::ApplySettingsOptions(filter.Session(), {assignments, preset, settingsFrom}); });
}

py::list PlanBatchFiles(const std::vector<std::string>& inputs, const std::string& outDir) {
  // A refused command line becomes UsageError, any other CliError FileError. A problem with a
  // single file raises nothing here; it travels in that file's tuple.
  const std::vector<PlannedFile> planned = Checked(FailureKind::kFile, [&] { return PlanBatch(inputs, outDir); });
  py::list files;
  for (const PlannedFile& file : planned) {
    // `foundInFolder` comes before `skipped` here, the reverse of PlannedFile. Callers that unpack
    // the tuple by position depend on this order.
    files.append(py::make_tuple(file.input, file.output, file.problem, file.foundInFolder, file.skipped));
  }
  return files;
}

}  // namespace

void Bind(py::module_& module) {
  module.doc() = "The filter modules through ipmhost's host (wrapped by the vivetone package).";
  // Must come before any bound function can run, since their failures are raised through the
  // classes made here.
  DefineExceptions(module);

  py::class_<CancelToken>(module, "CancelToken", "A flag that stops the renders given it, from any thread.")
      .def(py::init<>())
      .def("set", &CancelToken::Set, "Stop the renders that use this token (at their next row).")
      .def("clear", &CancelToken::Clear, "Let the token serve again.")
      .def("is_set", &CancelToken::IsSet);

  // No argument has a default, so callers must pass each one. None for `cancel` arrives as a null
  // pointer, and None for `out` as an empty optional, by the converters of pybind11/stl.h.
  py::class_<FilterHandle>(module, "Filter")
      .def(py::init([](const std::string& name, const std::vector<std::string>& modules, bool check) {
             // pybind11 takes ownership of the returned pointer and deletes the handle with its
             // Python object. If the constructor throws, `new` frees the memory and Checked raises
             // the error.
             return Checked(FailureKind::kFilter, [&] { return new FilterHandle(name, modules, check); });
           }),
           py::arg("name"), py::arg("modules"), py::arg("check"))
      .def_property_readonly("info", [](const FilterHandle& filter) { return InfoDict(filter.Session().Info()); })
      .def("description_json",
           [](const FilterHandle& filter) {
             return Checked(FailureKind::kFilter, [&] { return ipmhost::FilterDescriptionJson(filter.Session()); });
           })
      .def("apply_settings_sources", &ApplySettingsSources, py::arg("settings_from"), py::arg("preset"),
           py::arg("assignments"))
      .def("settings", &Settings)
      .def("statistics", &Statistics)
      .def("apply", &ApplyToArray, py::arg("array"), py::arg("threads"), py::arg("cancel"), py::arg("out"))
      .def(
          "apply_file",
          [](FilterHandle& filter, const std::string& input, const std::string& output, int threads, int quality,
             bool strip, const CancelToken* cancel, bool namedInput) {
            // FileOptions is filled by position: threads, quality, strip, namedInput. Its
            // neighbouring ints and bools would swap without a compiler error if fields were
            // reordered.
            ApplyToFile(filter, input, output, {threads, quality, strip, namedInput}, cancel);
          },
          py::arg("input"), py::arg("output"), py::arg("threads"), py::arg("quality"), py::arg("strip"),
          py::arg("cancel"), py::arg("named_input"));

  module.def("filters", &Filters, py::arg("modules"));
  module.def("skipped_modules", &SkippedModules, py::arg("modules"));
  // Exposes the very function that Filters and SkippedModules pass their folders through, so
  // Python can see which folders a given `modules` leads to.
  module.def("module_folders", &PackageModuleFolders, py::arg("modules"));
  module.def("plan_batch", &PlanBatchFiles, py::arg("inputs"), py::arg("out_dir"));
}

}  // namespace vivetone

// The name must equal that of the built extension file, because Python looks for the entry point
// PyInit__native when it imports it.
PYBIND11_MODULE(_native, module) { vivetone::Bind(module); }
