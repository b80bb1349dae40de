#include "host/row_gate.h"

namespace ipm::host {

void RowGate::Filled(int32_t endRow) {
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    filled_.store(endRow, std::memory_order_release);
    // Only when some waiter can go on: a filler reports far more often
    // than the rows a lock waits for (whole tiles) come in, and every
    // needless wake-up of all the waiting threads costs the filler.
    wake = !awaited_.empty() && *awaited_.begin() <= endRow;
  }
  if (wake) changed_.notify_all();
}

void RowGate::Wait(int32_t endRow) const {
  std::unique_lock<std::mutex> lock(mutex_);
  const auto waiting = awaited_.insert(endRow);
  changed_.wait(lock, [&] { return filled_.load(std::memory_order_acquire) >= endRow; });
  awaited_.erase(waiting);
}

}  // namespace ipm::host
