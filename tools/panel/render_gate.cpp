/*
 * Keeps the latest cancel flag of each kind and a count of free render places, both under one
 * mutex.
 */
#include "render_gate.h"

namespace panel {

RenderGate::CancelFlag RenderGate::Supersede(const std::string& kind) {
  auto flag = std::make_shared<std::atomic<bool>>(false);
  std::lock_guard<std::mutex> lock(mutex_);
  CancelFlag& latest = latest_[kind];
  if (latest) latest->store(true);
  latest = flag;
  return flag;
}

RenderGate::Place::Place(RenderGate& gate) : gate_(gate) {
  std::unique_lock<std::mutex> lock(gate_.mutex_);
  gate_.freed_.wait(lock, [this] { return gate_.free_ > 0; });
  --gate_.free_;
}

RenderGate::Place::~Place() {
  {
    // The lock ends before the notify, so the woken thread need not wait for this one.
    std::lock_guard<std::mutex> lock(gate_.mutex_);
    ++gate_.free_;
  }
  gate_.freed_.notify_one();
}

}  // namespace panel
