// The records of one kind the host has handed out and not yet taken back
// (images, host records, histograms), so that a call with a stale or foreign
// record is answered with an error instead of followed.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_set>

namespace ipm::host {

template <class Record>
class LiveRecords {
 public:
  // One registry per kind for the whole process; never destroyed, since
  // records may be released while the program exits.
  static LiveRecords& Shared() {
    static LiveRecords* records = new LiveRecords;
    return *records;
  }
  void Add(const Record* record) {
    std::lock_guard<std::mutex> lock(mutex_);
    live_.insert(record);
    ++generation_;
  }
  // False when `record` was not live.
  bool Remove(const Record* record) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++generation_;
    return live_.erase(record) != 0;
  }
  // Changes whenever a record comes or goes: a caller may keep the answer
  // of its last lookup until then.
  uint64_t Generation() const { return generation_.load(std::memory_order_acquire); }
  bool Contains(const Record* record) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return live_.count(record) != 0;
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_set<const Record*> live_;
  std::atomic<uint64_t> generation_{0};
};

}  // namespace ipm::host
