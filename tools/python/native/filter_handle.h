// A filter object as Python holds it: ipmhost's session (the filter and its
// settings) and the lock that keeps it to one call at a time, since a
// filter object serves one render at a time while Python threads may share
// the handle.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "filter_session.h"

namespace vivetone {

class FilterHandle {
 public:
  // Throws CliError as ipmhost reports an unknown filter or a module that
  // does not load.
  FilterHandle(const std::string& name, const std::vector<std::string>& moduleFolders, bool check);

  // Held by every call that reads or changes the filter.
  std::mutex& Lock() { return lock_; }
  // The lock, waited for without the GIL (which the caller holds): another
  // thread's render may hold it for long.
  std::unique_lock<std::mutex> LockReleasingGil();
  ipmhost::FilterSession& Session() { return *session_; }
  const ipmhost::FilterSession& Session() const { return *session_; }

 private:
  std::mutex lock_;
  std::unique_ptr<ipmhost::FilterSession> session_;
};

}  // namespace vivetone
