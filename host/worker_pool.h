// Threads that render for RenderImage, kept from one render to the next.
//
// A thread made for every render starts wherever the system puts it, often
// on the processor of the thread that made it, and a short render can spend
// much of its time with two of its threads on one processor before the
// system moves one (a 2-megapixel render on two fresh threads ran at 1.1 x
// one thread, at 1.9 x on two pinned ones). A kept thread waits, and wakes,
// on the processor it ran on last, and nothing is created per render.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace ipm::host {

class WorkerPool {
 public:
  // The pool RenderImage uses; its threads end when the program does.
  static WorkerPool& Shared();

  WorkerPool() = default;
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  ~WorkerPool();

  // Runs `work` on the calling thread and on up to `helpers` pool threads at
  // once, and returns when every copy that started has returned. The pool
  // grows to `helpers` threads; copies that no thread has taken by the time
  // the caller's own copy returns are withdrawn (so `work` must do the whole
  // job when run alone, as a loop over a shared counter does). Several
  // callers may run at once. An exception from any copy (the caller's
  // first) is passed on once the others have returned.
  void Run(int helpers, const std::function<void()>& work);

  size_t Threads() const;

 private:
  struct Job {
    const std::function<void()>* work = nullptr;
    int running = 0;  // copies taken by pool threads and not yet returned
    std::exception_ptr failure;  // the first a pool thread's copy threw
  };

  void Grow(size_t threads);  // with mutex_ held
  void Serve();

  mutable std::mutex mutex_;
  std::condition_variable wake_;      // for pool threads: a copy queued, or stopping
  std::condition_variable returned_;  // for callers: a copy returned
  std::deque<Job*> queued_;           // one entry per copy not yet taken
  std::vector<std::thread> threads_;
  bool stopping_ = false;
};

}  // namespace ipm::host
