// The render threads kept between renders: every item of a job is done once,
// the caller works too, helpers really run beside it, copies nobody took are
// withdrawn, callers may overlap, and an exception (the caller's or a
// helper's) comes back to the caller only once its helpers are out.
#include "host/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using ipm::host::WorkerPool;

// Items 0..count-1 taken from a shared counter, as the render driver does.
struct CountedJob {
  explicit CountedJob(int n) : count(n), done(size_t(n)) {}
  int count;
  std::atomic<int> next{0};
  std::vector<std::atomic<int>> done;
  std::atomic<int> copies{0};

  void Work() {
    ++copies;
    for (int i = next++; i < count; i = next++) ++done[size_t(i)];
  }
  bool EachOnce() const {
    for (const auto& d : done) {
      if (d != 1) return false;
    }
    return true;
  }
};

TEST(WorkerPoolThreads, EveryItemOnceAndThePoolGrowsToTheHelpers) {
  WorkerPool pool;
  CountedJob job(5000);
  pool.Run(3, [&] { job.Work(); });
  EXPECT_TRUE(job.EachOnce());
  EXPECT_EQ(pool.Threads(), 3u);
  EXPECT_GE(job.copies, 1);
  EXPECT_LE(job.copies, 4);

  // The kept threads serve the next job; a smaller one makes no new ones.
  CountedJob second(100);
  pool.Run(2, [&] { second.Work(); });
  EXPECT_TRUE(second.EachOnce());
  EXPECT_EQ(pool.Threads(), 3u);
}

TEST(WorkerPoolThreads, HelpersRunBesideTheCaller) {
  WorkerPool pool;
  std::atomic<int> inside{0};
  std::atomic<bool> metAnother{false};
  pool.Run(2, [&] {
    ++inside;
    // Waits (for a while at most) until a second copy is inside too.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (inside < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    if (inside >= 2) metAnother = true;
  });
  EXPECT_TRUE(metAnother);
}

TEST(WorkerPoolThreads, CopiesNobodyTookAreWithdrawn) {
  WorkerPool pool;
  // Every helper busy on a first caller's job until released.
  std::atomic<bool> release{false};
  std::atomic<int> busy{0};
  std::thread first([&] {
    pool.Run(2, [&] {
      ++busy;
      while (!release) std::this_thread::yield();
    });
  });
  while (busy < 3) std::this_thread::yield();

  // A second caller finds no free helper: it does its job alone and returns
  // without waiting for the first job to end.
  CountedJob job(50);
  pool.Run(2, [&] { job.Work(); });
  EXPECT_TRUE(job.EachOnce());
  EXPECT_EQ(job.copies, 1);

  release = true;
  first.join();
}

TEST(WorkerPoolThreads, FourCallersAtOnce) {
  WorkerPool pool;
  std::vector<std::unique_ptr<CountedJob>> jobs;
  for (int i = 0; i < 4; ++i) jobs.push_back(std::make_unique<CountedJob>(2000 + i));
  std::vector<std::thread> callers;
  for (auto& job : jobs) {
    callers.emplace_back([&pool, &job] {
      for (int round = 0; round < 20; ++round) {
        job->next = 0;
        for (auto& d : job->done) d = 0;
        pool.Run(3, [&] { job->Work(); });
        ASSERT_TRUE(job->EachOnce());
      }
    });
  }
  for (std::thread& caller : callers) caller.join();
  EXPECT_EQ(pool.Threads(), 3u);
}

TEST(WorkerPoolThreads, TheCallersExceptionComesBackAfterTheHelpers) {
  WorkerPool pool;
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<int> helpersIn{0}, helpersOut{0};
  std::atomic<bool> callerThrew{false};
  auto run = [&] {
    pool.Run(1, [&] {
      if (std::this_thread::get_id() == caller) {
        // Throws only once the helper is in, so that Run has one to wait for.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (helpersIn == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        callerThrew = true;
        throw std::runtime_error("caller failed");
      }
      ++helpersIn;
      while (!callerThrew) std::this_thread::yield();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ++helpersOut;
    });
  };
  EXPECT_THROW(run(), std::runtime_error);
  EXPECT_EQ(helpersIn.load(), helpersOut.load());
}

TEST(WorkerPoolThreads, AHelpersExceptionComesBackToTheCaller) {
  WorkerPool pool;
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<bool> helperThrew{false};
  auto run = [&] {
    pool.Run(1, [&] {
      if (std::this_thread::get_id() != caller) {
        helperThrew = true;
        throw std::bad_alloc();
      }
      // The caller's copy waits for the helper, so that the helper runs.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!helperThrew && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    });
  };
  EXPECT_THROW(run(), std::bad_alloc);
  EXPECT_TRUE(helperThrew);
  // The pool still serves.
  CountedJob job(100);
  pool.Run(1, [&] { job.Work(); });
  EXPECT_TRUE(job.EachOnce());
}

}  // namespace
