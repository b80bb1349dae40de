/*
 * Builds the session from a cached filter and takes the handle's lock, giving up the GIL only if
 * the lock isn't free at once.
 */
#include "filter_handle.h"

#include <pybind11/pybind11.h>

#include "module_cache.h"

namespace vivetone {

FilterHandle::FilterHandle(const std::string& name, const std::vector<std::string>& moduleFolders, bool check)
    : session_(std::make_unique<ipmhost::FilterSession>(CachedFilter(name, PackageModuleFolders(moduleFolders)),
                                                         check)) {}

std::unique_lock<std::mutex> FilterHandle::LockReleasingGil() {
  std::unique_lock<std::mutex> lock(lock_, std::try_to_lock);
  if (!lock.owns_lock()) {
    pybind11::gil_scoped_release released;
    // Waiting with the GIL held could deadlock if the lock's owner needed the GIL to finish;
    // `released` takes it back at the brace.
    lock.lock();
  }
  return lock;
}

}  // namespace vivetone
