// What all benchmarks share: the picture in the reference host at both
// depths, the thread counts, and the timing every benchmark reports with.
//
// Names follow one scheme, which scripts/bench.sh reads back:
//   <Group>/<what>/<level or ->/<rgb8|rgb16>/t<threads>
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_picture.h"
#include "bench/level_modules.h"
#include "host/host_image.h"
#include "host/render_driver.h"

namespace ipmbench {

struct Context {
  ipmtest::Picture picture;
  std::unique_ptr<ipm::host::HostImage> source[2];       // [8-bit, 16-bit]
  std::unique_ptr<ipm::host::HostImage> destination[2];
  std::unique_ptr<LevelModules> modules;
  std::vector<int> threadCounts;  // 1, 2, 4, 8 and all cores, as far as there are cores
  // The request grid of every render; 0 x 0: the host's own choice for each
  // filter (ipm::host::ChooseRequestGrid).
  int32_t tileWidth = 0;
  int32_t tileHeight = 0;
  bool smoke = false;             // a tiny picture, every benchmark once

  int64_t Pixels() const { return picture.Pixels(); }
  ipm::host::RequestGrid GridFor(ipm::host::FilterInstance& filter) const {
    if (tileWidth > 0 && tileHeight > 0) return {tileWidth, tileHeight};
    return ipm::host::ChooseRequestGrid(filter, picture.width, picture.height);
  }
};

inline const char* DepthName(int depth) { return depth == 0 ? "rgb8" : "rgb16"; }

// Megapixels per second of each memcpy run so far, by depth and threads,
// for the ratios the other benchmarks print.
inline std::map<std::pair<int, int>, double>& CopyRates() {
  static std::map<std::pair<int, int>, double> rates;
  return rates;
}

// Runs `work` once per iteration under a wall clock and reports megapixels
// per second ("Mpx/s") and, when memcpy of this depth and thread count has
// run, the ratio to it ("x_memcpy"). Returns the rate.
template <class Work>
double TimeMegapixels(benchmark::State& state, int64_t pixels, int depth, int threads, Work&& work) {
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!work()) {
      state.SkipWithError("the work failed");
      break;
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(s);
    seconds += s;
  }
  const double rate = seconds > 0 ? double(pixels) * double(state.iterations()) / seconds / 1e6 : 0;
  state.counters["Mpx/s"] = rate;
  const auto copy = CopyRates().find({depth, threads});
  if (copy != CopyRates().end() && copy->second > 0) state.counters["x_memcpy"] = rate / copy->second;
  state.counters["threads"] = threads;
  return rate;
}

// Every benchmark is timed by TimeMegapixels; in the smoke run each runs once.
inline benchmark::internal::Benchmark* Configure(benchmark::internal::Benchmark* b,
                                                 const Context& context) {
  b->UseManualTime()->Unit(benchmark::kMillisecond);
  if (context.smoke) b->Iterations(1);
  return b;
}

// Registrations, in the order they run.
void RegisterCoreBenchmarks(Context& context);
void RegisterMemoryBenchmarks(Context& context);
void RegisterVipsBenchmarks(Context& context);
void RegisterRenderBenchmarks(Context& context);

}  // namespace ipmbench
