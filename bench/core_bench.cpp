// Cores: how far this machine's cores are the machine's own. The same loop
// runs on 1, 2, 4, 8 and all threads, without touching memory:
//   latency  one chain of dependent multiplications (a few instructions in
//            flight: threads that share a physical core hardly notice),
//   issue    eight independent chains of additions, as many instructions a
//            cycle as a core can start (what the filters' kernels do).
// On whole cores both grow with the thread count. Where virtual cores share
// physical ones, the issue loop stops growing long before the latency loop
// does, and no kernel that keeps a core busy can scale further than it.
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_context.h"

namespace ipmbench {
namespace {

uint64_t LatencyLoop(uint64_t steps) {
  uint64_t x = 12345;
  for (uint64_t i = 0; i < steps; ++i) {
    x = x * 6364136223846793005ull + 1;
    __asm__("" : "+r"(x));  // keeps the chain: one step after another
  }
  return x;
}

uint64_t IssueLoop(uint64_t steps) {
  uint64_t a = 1, b = 2, c = 3, d = 4, e = 5, f = 6, g = 7, h = 8;
  for (uint64_t i = 0; i < steps; ++i) {
    a += 3; b ^= 5; c += 7; d ^= 9; e += 11; f ^= 13; g += 15; h ^= 17;
    // Eight chains the compiler may neither fold nor vectorise.
    __asm__("" : "+r"(a), "+r"(b), "+r"(c), "+r"(d), "+r"(e), "+r"(f), "+r"(g), "+r"(h));
  }
  return a + b + c + d + e + f + g + h;
}

void BM_Cores(benchmark::State& state, const Context* context, bool issue, int threads) {
  const uint64_t steps = context->smoke ? 1000 : issue ? 60000000 : 20000000;
  uint64_t (*loop)(uint64_t) = issue ? IssueLoop : LatencyLoop;
  double seconds = 0;
  std::vector<uint64_t> results(size_t(threads), 0);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t) {
      running.emplace_back([&, t] { results[size_t(t)] = loop(steps); });
    }
    for (auto& thread : running) thread.join();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(s);
    seconds += s;
    benchmark::DoNotOptimize(results.data());
  }
  // Millions of loop steps a second over all threads.
  state.counters["Msteps/s"] =
      seconds > 0 ? double(steps) * threads * double(state.iterations()) / seconds / 1e6 : 0;
  state.counters["threads"] = threads;
}

}  // namespace

void RegisterCoreBenchmarks(Context& context) {
  for (const bool issue : {false, true}) {
    for (int threads : context.threadCounts) {
      const std::string name = std::string("Cores/") + (issue ? "issue" : "latency") + "/-/-/t" +
                               std::to_string(threads);
      Configure(benchmark::RegisterBenchmark(name.c_str(), BM_Cores, &context, issue, threads),
                context);
    }
  }
}

}  // namespace ipmbench
