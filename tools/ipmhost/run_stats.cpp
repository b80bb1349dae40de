/*
 * Sums the pixels and stage times of finished files and formats them as one line, together with
 * the wall time since construction and the process's peak memory. AddRender only adds to the sums,
 * while Summary reads the clock and the memory figure at the moment it is called, so two calls can
 * differ without a new file between them.
 */
#include "run_stats.h"

#include <sys/resource.h>

#include <cstdio>

namespace ipmhost {
namespace {

// Linux reports ru_maxrss in kibibytes.
double PeakMemoryMiB() {
  struct rusage usage {};
  if (::getrusage(RUSAGE_SELF, &usage) != 0) return 0.0;
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

RunStats::RunStats() : start_(std::chrono::steady_clock::now()) {}

void RunStats::AddRender(int64_t pixels, double decodeSeconds, double renderSeconds, double encodeSeconds) {
  pixels_ += pixels;
  decodeSeconds_ += decodeSeconds;
  renderSeconds_ += renderSeconds;
  encodeSeconds_ += encodeSeconds;
  ++renders_;
}

std::string RunStats::Summary() const {
  const double megapixels = static_cast<double>(pixels_) / 1e6;
  // Without any render time the rate is 0, not a division by zero; 3.20 megapixels in 0.420 s give
  // 7.6.
  const double rate = renderSeconds_ > 0.0 ? megapixels / renderSeconds_ : 0.0;
  char text[256];
  std::snprintf(text, sizeof text,
                "time %.3f s (decode %.3f s, render %.3f s, encode %.3f s; %d %s), %.2f megapixels at %.1f "
                "Mpx/s, peak memory %.1f MiB",
                SecondsSince(start_), decodeSeconds_, renderSeconds_, encodeSeconds_, renders_, renders_ == 1 ? "file" : "files", megapixels,
                rate, PeakMemoryMiB());
  return text;
}

}  // namespace ipmhost
