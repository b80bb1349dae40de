#include "filter_handle.h"

#include "module_cache.h"

namespace vivetone {

FilterHandle::FilterHandle(const std::string& name, const std::vector<std::string>& moduleFolders, bool check)
    : session_(std::make_unique<ipmhost::FilterSession>(CachedFilter(name, PackageModuleFolders(moduleFolders)),
                                                         check)) {}

}  // namespace vivetone
