// Where the plug-in finds the filter modules: modules/ beside its own
// executable (where the install puts them), then the folders ipmhost
// searches (IPM_MODULE_PATH, ...; module_folders.h).
#pragma once

#include <string>
#include <vector>

#include "host/embed/filter_host.h"

namespace vtgimp {

std::vector<std::string> PluginModuleFolders();

// The filters of those folders; a catalog without filters when none is
// found (the plug-in then registers nothing and says where it looked).
ipm::embed::Catalog PluginCatalog();

// "no filter modules found in A, B" for the editor's error console.
std::string NoModulesMessage();

}  // namespace vtgimp
