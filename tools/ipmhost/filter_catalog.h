// The filters of every module found, and the lookup of the FILTER argument
// by identifier, class name, display name or module path.
#pragma once

#include <string>
#include <vector>

#include "host/embed/filter_host.h"

namespace ipmhost {

// The modules of `folders` (see module_folders.h); folders that do not
// exist are passed over, and a module that does not load is skipped, its
// reason kept in Skipped().
ipm::embed::Catalog DiscoverFilters(const std::vector<std::string>& folders);

// "no filter modules found in A, B (looked for *.ipm files; ...)": where
// ipmhost looked and how to point it elsewhere.
std::string NoModulesFound(const std::vector<std::string>& folders);

// Warns on standard error about each module that was skipped.
void WarnAboutSkippedModules(const ipm::embed::Catalog& catalog);

struct FoundFilter {
  ipm::embed::Catalog catalog;  // holds the module
  ipm::embed::FilterInfo info;
};

// The filter the FILTER argument names. A module path loads that module
// alone (a module that fails to load is an error); anything else is looked
// up among the modules of `folders`: the exact identifier
// ("vt2::SkylightFilter"), then case-insensitively the class name and the
// display name. Throws CliError listing the known filters when nothing
// matches.
FoundFilter FindFilter(const std::string& argument, const std::vector<std::string>& folders);

}  // namespace ipmhost
