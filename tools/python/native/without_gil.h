// Long work (a render, a picture file) without the GIL, so that other
// Python threads run meanwhile, and stoppable: by the caller's cancel token
// from any thread, and by Ctrl-C, which Python can only notice on its main
// thread while that thread runs Python code.
#pragma once

#include <atomic>
#include <functional>

#include "errors.h"

namespace vivetone {

// A flag a caller sets to stop a render (from another thread, a timer, a
// user interface); one token may serve several calls.
class CancelToken {
 public:
  void Set() { flag_.store(true); }
  void Clear() { flag_.store(false); }
  bool IsSet() const { return flag_.load(); }

 private:
  std::atomic<bool> flag_{false};
};

// Runs `work` on a thread of its own and waits for it without the GIL
// (which the caller holds). While it runs, every few milliseconds the
// waiting thread forwards the token to `stop` and takes the GIL to let
// Python handle its signals; when a handler raises (KeyboardInterrupt),
// `stop` is set, and once the work has ended that exception is raised
// instead of the work's outcome. Otherwise the work's Failure is raised,
// if it has one.
void RunWithoutGil(const std::function<Failure()>& work, const CancelToken* token, std::atomic<bool>& stop);

}  // namespace vivetone
