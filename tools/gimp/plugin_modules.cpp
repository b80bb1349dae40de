#include "plugin_modules.h"

#include "filter_catalog.h"
#include "module_folders.h"

namespace vtgimp {

std::vector<std::string> PluginModuleFolders() {
  const std::string beside = ipmhost::ProgramFolder();
  return ipmhost::ModuleFolders(beside.empty() ? std::vector<std::string>{} : std::vector<std::string>{beside + "/modules"});
}

ipm::embed::Catalog PluginCatalog() {
  ipm::embed::Result<ipm::embed::Catalog> found =
      ipm::embed::Catalog::Find(PluginModuleFolders(), ipm::embed::Catalog::Folders::kSkipMissing);
  if (found.Ok()) return std::move(found.Value());
  // Only memory keeps a search path from being searched: an empty folder
  // list gives an empty catalog.
  return std::move(ipm::embed::Catalog::Find({}, ipm::embed::Catalog::Folders::kSkipMissing).Value());
}

std::string NoModulesMessage() { return ipmhost::NoModulesFound(PluginModuleFolders()); }

}  // namespace vtgimp
