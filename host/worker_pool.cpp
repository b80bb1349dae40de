#include "host/worker_pool.h"

#include <algorithm>
#include <exception>
#include <system_error>

namespace ipm::host {

WorkerPool& WorkerPool::Shared() {
  static WorkerPool pool;
  return pool;
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

size_t WorkerPool::Threads() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return threads_.size();
}

void WorkerPool::Grow(size_t threads) {
  while (threads_.size() < threads) {
    try {
      threads_.emplace_back([this] { Serve(); });
    } catch (const std::system_error&) {
      // The system has no thread to give: the threads there are (and the
      // caller) do the work.
      return;
    }
  }
}

void WorkerPool::Run(int helpers, const std::function<void()>& work) {
  Job job;
  job.work = &work;
  const size_t wanted = size_t(std::max(helpers, 0));
  if (wanted > 0) {
    bool everyone = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      Grow(wanted);
      queued_.insert(queued_.end(), wanted, &job);
      everyone = wanted >= threads_.size();
    }
    if (everyone) {
      wake_.notify_all();
    } else {
      for (size_t i = 0; i < wanted; ++i) wake_.notify_one();
    }
  }

  std::exception_ptr failure;
  try {
    work();
  } catch (...) {
    failure = std::current_exception();
  }

  if (wanted > 0) {
    std::unique_lock<std::mutex> lock(mutex_);
    queued_.erase(std::remove(queued_.begin(), queued_.end(), &job), queued_.end());
    returned_.wait(lock, [&job] { return job.running == 0; });
    if (!failure) failure = job.failure;
  }
  if (failure) std::rethrow_exception(failure);
}

void WorkerPool::Serve() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queued_.empty(); });
    if (queued_.empty()) return;  // stopping, and nothing left to take
    Job* job = queued_.front();
    queued_.pop_front();
    ++job->running;
    lock.unlock();
    std::exception_ptr failure;
    try {
      (*job->work)();
    } catch (...) {
      // Passed on to the caller: an exception left on a pool thread would
      // end the program (an allocation that failed, say).
      failure = std::current_exception();
    }
    lock.lock();
    if (failure && !job->failure) job->failure = failure;
    if (--job->running == 0) returned_.notify_all();
  }
}

}  // namespace ipm::host
