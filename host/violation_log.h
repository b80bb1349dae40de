// ViolationLog: what a module did that the host does not allow (a render
// before Prepare, an unlock of a set that was never locked, a read of an
// undeclared control ...). The host records and carries on, so one run can
// show every fault; tests assert that the log stays empty.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace ipm::host {

class ViolationLog {
 public:
  void Add(std::string what) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back(std::move(what));
  }
  std::vector<std::string> Entries() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_;
  }
  // Entries recorded after the first `from`.
  std::vector<std::string> Since(size_t from) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (from >= entries_.size()) return {};
    return std::vector<std::string>(entries_.begin() + std::ptrdiff_t(from), entries_.end());
  }
  size_t Size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> entries_;
};

// Violations that cannot be pinned on a host: calls with image records the
// host never made or already released, and images not bound to a host.
ViolationLog& UnboundViolations();

}  // namespace ipm::host
