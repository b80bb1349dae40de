// What --runstats prints: wall time of the run, time spent rendering,
// megapixels per second of rendering, and the peak resident memory.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace ipmhost {

class RunStats {
 public:
  RunStats();

  // Adds one finished render of `pixels` pixels that took `seconds`.
  void AddRender(int64_t pixels, double seconds);

  // "time 1.84 s (render 0.42 s, 1 file), 3.2 megapixels at 7.7 Mpx/s, peak memory 61.3 MiB"
  std::string Summary() const;

 private:
  std::chrono::steady_clock::time_point start_;
  int64_t pixels_ = 0;
  double renderSeconds_ = 0.0;
  int renders_ = 0;
};

// Wall seconds since `start`.
double SecondsSince(std::chrono::steady_clock::time_point start);

}  // namespace ipmhost
