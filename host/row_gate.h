// RowGate: rows of an image filled from the top while the image is read (a
// picture decoded as the render goes). From Start until Finish, Await(end)
// returns once rows [0, end) are filled; the filler announces its progress
// with Filled. Finish also serves a filler that gave up: nothing waits any
// longer. An image not being filled never waits.
#pragma once

#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>

namespace ipm::host {

class RowGate {
 public:
  void Start() { filled_.store(0, std::memory_order_release); }
  void Filled(int32_t endRow);
  void Finish() { Filled(INT32_MAX); }
  void Await(int32_t endRow) const {
    if (endRow > filled_.load(std::memory_order_acquire)) Wait(endRow);
  }

 private:
  void Wait(int32_t endRow) const;

  // Rows [0, filled_) hold their samples.
  std::atomic<int32_t> filled_{INT32_MAX};
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  mutable std::multiset<int32_t> awaited_;  // the rows each waiter waits for
};

}  // namespace ipm::host
