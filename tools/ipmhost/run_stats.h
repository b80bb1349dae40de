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

  // Adds one finished file of `pixels` pixels and its stages' times.
  void AddRender(int64_t pixels, double decodeSeconds, double renderSeconds, double encodeSeconds);

  // "time 1.840 s (decode 0.210 s, render 0.420 s, encode 1.100 s; 1 file), 3.20 megapixels at 7.6 Mpx/s,
  // peak memory 61.3 MiB": the rate is of the render's time
  std::string Summary() const;

 private:
  std::chrono::steady_clock::time_point start_;
  int64_t pixels_ = 0;
  double decodeSeconds_ = 0.0;
  double renderSeconds_ = 0.0;
  double encodeSeconds_ = 0.0;
  int renders_ = 0;
};

// Wall seconds since `start`.
double SecondsSince(std::chrono::steady_clock::time_point start);

}  // namespace ipmhost
