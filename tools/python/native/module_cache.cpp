/*
 * Builds the ordered list of folders to search for filter modules and remembers two kinds of
 * lookup over it, one filter by name and a whole catalog, in process-wide maps. Both turn their
 * folder list into a string key and share one mutex, held through the search itself, so two
 * threads asking for the same entry cannot both load it. A lookup that throws adds nothing to its
 * map, so the next call searches again.
 */
#include "module_cache.h"

#include <dlfcn.h>

#include <filesystem>
#include <map>
#include <mutex>

#include "module_folders.h"

namespace vivetone {
namespace {

namespace fs = std::filesystem;

// The folder of this extension module (the package's folder).
fs::path PackageFolder() {
  // dladdr maps the address of a function in this library to the file it was loaded from. On
  // failure the empty path makes PackageModuleFolders add no package folders.
  Dl_info info{};
  if (::dladdr(reinterpret_cast<const void*>(&PackageModuleFolders), &info) == 0 || info.dli_fname == nullptr) {
    return {};
  }
  return fs::path(info.dli_fname).parent_path();
}

std::string KeyOf(const std::vector<std::string>& folders) {
  std::string key;
  // The zero after each folder keeps the boundaries: {"a", "bc"} and {"ab", "c"} get different
  // keys. Order counts too, as it decides the search.
  for (const std::string& folder : folders) key += folder + '\0';
  return key;
}

std::mutex g_mutex;
std::map<std::string, ipmhost::FoundFilter> g_filters;
std::map<std::string, ipm::embed::Catalog> g_catalogs;

}  // namespace

std::vector<std::string> PackageModuleFolders(const std::vector<std::string>& given) {
  std::vector<std::string> folders = ipmhost::ModuleFolders(given);
  const fs::path package = PackageFolder();
  if (!package.empty()) {
    // Paths from the package's folder to the modules, set by the build.
    for (const char* relative : {VIVETONE_BUILD_MODULES, VIVETONE_INSTALLED_MODULES}) {
      folders.push_back((package / relative).lexically_normal().string());
    }
  }
  return folders;
}

ipmhost::FoundFilter CachedFilter(const std::string& name, const std::vector<std::string>& folders) {
  const std::string key = name + '\0' + KeyOf(folders);
  const std::lock_guard<std::mutex> lock(g_mutex);
  const auto known = g_filters.find(key);
  if (known != g_filters.end()) return known->second;
  ipmhost::FoundFilter found = ipmhost::FindFilter(name, folders);
  g_filters.emplace(key, found);
  return found;
}

ipm::embed::Catalog CachedCatalog(const std::vector<std::string>& folders) {
  const std::string key = KeyOf(folders);
  const std::lock_guard<std::mutex> lock(g_mutex);
  const auto known = g_catalogs.find(key);
  if (known != g_catalogs.end()) return known->second;
  ipm::embed::Catalog catalog = ipmhost::DiscoverFilters(folders);
  g_catalogs.emplace(key, catalog);
  return catalog;
}

}  // namespace vivetone
