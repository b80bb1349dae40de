// Where the package finds the filter modules, and the modules it has
// loaded: each process loads a module once, however many filter objects
// and calls use it (a batch worker renders many files with one).
#pragma once

#include <string>
#include <vector>

#include "filter_catalog.h"

namespace vivetone {

// As ipmhost looks: the folders given (`modules=`), IPM_MODULE_PATH, the
// folders beside the program, then those beside the package: the build
// tree's modules/, or the installed lib/oru-vivetone/modules/.
std::vector<std::string> PackageModuleFolders(const std::vector<std::string>& given);

// The filter `name` names among the modules of `folders`, or the module
// file `name`; throws CliError as ipmhost reports it. Found once per
// process and kept.
ipmhost::FoundFilter CachedFilter(const std::string& name, const std::vector<std::string>& folders);

// Every module of `folders`, loaded once per process and kept.
ipm::embed::Catalog CachedCatalog(const std::vector<std::string>& folders);

}  // namespace vivetone
