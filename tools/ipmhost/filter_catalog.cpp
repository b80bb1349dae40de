/*
 * Finds filter modules and picks the one filter that an argument names. FindFilter either loads a
 * single module, when the argument looks like a path, or builds a catalog from the folders and
 * resolves the name in it. Embedding errors become exceptions here, with running out of memory
 * kept apart as bad_alloc.
 */
#include "filter_catalog.h"

#include <cstdio>

#include "cli_error.h"
#include "module_folders.h"

namespace ipmhost {
namespace {

// Only memory can keep a search path from being searched.
[[noreturn]] void Fail(const ipm::embed::Status& status) {
  if (status.Kind() == ipm::embed::ErrorKind::kOutOfMemory) throw std::bad_alloc();
  throw CliError(status.Message());
}

}  // namespace

ipm::embed::Catalog DiscoverFilters(const std::vector<std::string>& folders) {
  ipm::embed::Result<ipm::embed::Catalog> catalog =
      ipm::embed::Catalog::Find(folders, ipm::embed::Catalog::Folders::kSkipMissing);
  if (!catalog.Ok()) Fail(catalog.Error());
  return std::move(catalog.Value());
}

// Joins the folders as "A, B"; an empty list reads "no folder".
std::string NoModulesFound(const std::vector<std::string>& folders) {
  std::string searched;
  for (const std::string& folder : folders) searched += (searched.empty() ? "" : ", ") + folder;
  return "no filter modules found in " + (searched.empty() ? std::string("no folder") : searched) +
         " (point to the folder of the .ipm files with --modules DIR or IPM_MODULE_PATH=DIR:DIR...)";
}

void WarnAboutSkippedModules(const ipm::embed::Catalog& catalog) {
  for (const ipm::embed::SkippedModule& skipped : catalog.Skipped()) {
    std::fprintf(stderr, "ipmhost: skipped module: %s\n", skipped.reason.c_str());
  }
}

FoundFilter FindFilter(const std::string& argument, const std::vector<std::string>& folders) {
  if (LooksLikeModulePath(argument)) {
    ipm::embed::Result<ipm::embed::Catalog> module = ipm::embed::Catalog::Load(argument);
    if (!module.Ok()) Fail(module.Error());
    // A module path names no filter, so the first one the module lists is taken.
    return {*module, module->Filters().front()};
  }
  ipm::embed::Catalog catalog = DiscoverFilters(folders);
  const ipm::embed::Result<ipm::embed::FilterInfo> found = catalog.Resolve(argument);
  if (found.Ok()) return {catalog, *found};
  // With no filters at all, the places searched help more than the lookup's own error, so they
  // replace it.
  if (catalog.Filters().empty()) throw CliError("unknown filter \"" + argument + "\": " + NoModulesFound(folders), kExitUsage);
  std::string skipped;
  // The name may belong to a module that failed to load, so the count is added to the error, as in
  // " (2 module(s) did not load; see ipmhost list)".
  if (!catalog.Skipped().empty()) {
    skipped = " (" + std::to_string(catalog.Skipped().size()) + " module(s) did not load; see ipmhost list)";
  }
  throw CliError(found.Error().Message() + skipped, kExitUsage);
}

}  // namespace ipmhost
