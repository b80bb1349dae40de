/*
 * Runs the work on a second thread while the calling thread polls for its end, for a cancel and
 * for Python signals. The worker leaves its Failure in the Handoff under the mutex and wakes the
 * waiter, which joins it before any outcome is raised.
 */
#include "without_gil.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace vivetone {
namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(20);

struct Handoff {
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  Failure failure;
};

}  // namespace

void RunWithoutGil(const std::function<Failure()>& work, const CancelToken* token, std::atomic<bool>& stop) {
  if (token != nullptr && token->IsSet()) Raise({FailureKind::kCancelled, "cancelled"});
  auto handoff = std::make_shared<Handoff>();
  // Declared outside the released scope, so the Python exception it holds is thrown and destroyed
  // with the GIL held again.
  std::optional<py::error_already_set> interrupted;
  {
    py::gil_scoped_release released;
    std::thread worker([&work, handoff] {
      Failure failure = Catching(FailureKind::kFilter, work);
      const std::lock_guard<std::mutex> lock(handoff->mutex);
      handoff->failure = std::move(failure);
      handoff->done = true;
      handoff->ended.notify_all();
    });
    std::unique_lock<std::mutex> lock(handoff->mutex);
    while (!handoff->ended.wait_for(lock, kPollInterval, [&handoff] { return handoff->done; })) {
      if (token != nullptr && token->IsSet()) stop.store(true);
      if (interrupted || stop.load()) continue;
      // Unlocked while this thread waits for the GIL, so the worker can still report its end
      // meanwhile.
      lock.unlock();
      {
        py::gil_scoped_acquire held;
        if (PyErr_CheckSignals() != 0) {
          interrupted.emplace();  // takes the pending exception
          stop.store(true);
        }
      }
      lock.lock();
    }
    lock.unlock();
    worker.join();
  }
  if (interrupted) throw *interrupted;
  if (handoff->failure.Failed()) Raise(handoff->failure);
}

}  // namespace vivetone
