#include "filter_catalog.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "cli_error.h"
#include "module_folders.h"

namespace ipmhost {
namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string ClassName(const std::string& identifier) {
  const std::size_t colons = identifier.rfind("::");
  return colons == std::string::npos ? identifier : identifier.substr(colons + 2);
}

std::shared_ptr<const ipm::host::Module> LoadModule(const std::string& path, std::string* error) {
  return std::shared_ptr<const ipm::host::Module>(ipm::host::Module::Load(path, error));
}

}  // namespace

FilterCatalog FilterCatalog::Discover(const std::vector<std::string>& folders) {
  FilterCatalog catalog;
  catalog.folders_ = folders;
  for (const std::string& path : ModuleFiles(folders)) {
    std::string error;
    std::shared_ptr<const ipm::host::Module> module = LoadModule(path, &error);
    if (!module) {
      catalog.skipped_.push_back(error);
      continue;
    }
    for (const ipm::host::FilterDescription& description : module->Filters()) {
      const bool known = std::any_of(catalog.filters_.begin(), catalog.filters_.end(), [&](const FoundFilter& f) {
        return f.description.identifier == description.identifier;
      });
      if (!known) catalog.filters_.push_back({description, module});
    }
  }
  return catalog;
}

FoundFilter FilterCatalog::Resolve(const std::string& argument) const {
  for (const FoundFilter& found : filters_) {
    if (found.description.identifier == argument) return found;
  }
  const std::string wanted = Lower(argument);
  for (const FoundFilter& found : filters_) {
    if (Lower(ClassName(found.description.identifier)) == wanted || Lower(found.description.displayName) == wanted) {
      return found;
    }
  }
  std::string known;
  for (const FoundFilter& found : filters_) {
    known += (known.empty() ? "" : ", ") + found.description.identifier + " (\"" + found.description.displayName + "\")";
  }
  if (known.empty()) {
    std::string searched;
    for (const std::string& folder : folders_) searched += (searched.empty() ? "" : ", ") + folder;
    throw CliError("unknown filter \"" + argument + "\": no filter modules found in " + searched +
                   " (add a folder with --modules or IPM_MODULE_PATH)",
                   kExitUsage);
  }
  std::string skipped;
  if (!skipped_.empty()) skipped = " (" + std::to_string(skipped_.size()) + " module(s) did not load; see ipmhost list)";
  throw CliError("unknown filter \"" + argument + "\"; known filters: " + known + skipped, kExitUsage);
}

FoundFilter FindFilter(const std::string& argument, const std::vector<std::string>& folders) {
  if (!LooksLikeModulePath(argument)) return FilterCatalog::Discover(folders).Resolve(argument);
  std::string error;
  std::shared_ptr<const ipm::host::Module> module = LoadModule(argument, &error);
  if (!module) throw CliError(error);
  if (module->Filters().empty()) throw CliError(argument + ": the module offers no filter");
  return {module->Filters().front(), module};
}

void WarnAboutSkippedModules(const FilterCatalog& catalog) {
  for (const std::string& reason : catalog.Skipped()) std::fprintf(stderr, "ipmhost: skipped module: %s\n", reason.c_str());
}

}  // namespace ipmhost
