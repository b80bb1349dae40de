// The filters of every module found, and the lookup of the FILTER argument
// by identifier, class name, display name or module path.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/module_loader.h"

namespace ipmhost {

struct FoundFilter {
  ipm::host::FilterDescription description;
  std::shared_ptr<const ipm::host::Module> module;
};

class FilterCatalog {
 public:
  // Loads every module of `folders` (see module_folders.h). A module that
  // does not load is skipped; its reason is kept in Skipped().
  static FilterCatalog Discover(const std::vector<std::string>& folders);

  // One entry per identifier: the first module offering it wins.
  const std::vector<FoundFilter>& Filters() const { return filters_; }
  const std::vector<std::string>& Skipped() const { return skipped_; }
  const std::vector<std::string>& Folders() const { return folders_; }

  // The catalog's filter FILTER names, in this order: the exact identifier
  // ("vt2::SkylightFilter"), then case-insensitively the class name (the
  // identifier after its last "::") and the display name. Throws CliError
  // listing the known filters when nothing matches.
  FoundFilter Resolve(const std::string& argument) const;

 private:
  std::vector<std::string> folders_;
  std::vector<FoundFilter> filters_;
  std::vector<std::string> skipped_;
};

// Warns on standard error about each module Discover skipped.
void WarnAboutSkippedModules(const FilterCatalog& catalog);

// The filter the FILTER argument names. A module path loads that module
// alone (a module that fails to load is an error); anything else is looked
// up among the modules of `folders` (FilterCatalog::Resolve).
FoundFilter FindFilter(const std::string& argument, const std::vector<std::string>& folders);

}  // namespace ipmhost
