// Render throughput: each module at each level and depth, through the
// reference host's RenderImage (its locks, the module's tile reader and
// plane writer), on a grid of rectangles shared out among 1, 2, 4, 8 and
// all cores: the host's own choice for the filter unless --tile names one.
// The grid is the same at every thread count, so the figures differ only in
// the threads. The destination lends its own memory to write locks, as a
// host that trusts its modules does.
//
// The Reflector Soft Gold also renders with a blur that does nothing, to
// show what its blur costs.
#include <string>

#include "bench/bench_context.h"
#include "host/render_driver.h"
#include "host/image_checks.h"

namespace ipmbench {
namespace {

ipm::host::RenderOptions Options(const Context& context, ipm::host::FilterInstance& filter,
                               int threads) {
  ipm::host::RenderOptions options;
  const ipm::host::RequestGrid grid = context.GridFor(filter);
  options.tileWidth = grid.width;
  options.tileHeight = grid.height;
  options.threads = threads;
  options.updateDisplay = false;
  // A host checksums nothing; the guards and locks are still checked.
  options.checkSourceUnchanged = false;
  return options;
}

void BM_Render(benchmark::State& state, Context* context, LevelFilter* entry, int depth,
               int threads, bool withoutBlur) {
  ipm::host::HostImage& source = *context->source[depth];
  ipm::host::HostImage& destination = *context->destination[depth];
  if (withoutBlur) {
    // A blur that costs nothing: it leaves the work image as it is, and
    // spares it the pattern the host would otherwise put in for pixels no
    // blur wrote.
    entry->host->SetBlurOverride(
        [](const ipm::host::HostImage&, ipm::host::HostImage& work, double, const ipmRect& rect) {
          work.Checks()->FillUnwrittenOutside(rect);
          return 0;
        });
  }
  const ipm::host::RenderOptions options = Options(*context, *entry->filter, threads);
  ipm::host::RenderReport report;
  TimeMegapixels(state, context->Pixels(), depth, threads, [&] {
    ipm::host::RenderImage(*entry->filter, source, destination, options, &report);
    return report.status == 0 && report.Clean();
  });
  if (report.status != 0 || !report.Clean()) state.SkipWithError(report.Describe().c_str());
  if (withoutBlur) entry->host->SetBlurOverride(nullptr);
}

}  // namespace

void RegisterRenderBenchmarks(Context& context) {
  for (LevelFilter& entry : context.modules->Filters()) {
    const bool reflector = entry.name == "ReflectorSoftGold";
    for (int depth = 0; depth < 2; ++depth) {
      for (int threads : context.threadCounts) {
        for (bool withoutBlur : {false, true}) {
          if (withoutBlur && !reflector) continue;
          const std::string name = "Render/" + entry.name + (withoutBlur ? "-noblur/" : "/") +
                                   entry.level + "/" + DepthName(depth) + "/t" +
                                   std::to_string(threads);
          Configure(benchmark::RegisterBenchmark(name.c_str(), BM_Render, &context, &entry, depth,
                                                 threads, withoutBlur),
                    context);
        }
      }
    }
  }
}

}  // namespace ipmbench
