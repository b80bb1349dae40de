// ipm_bench: the filters through the reference host beside memcpy, the
// host's blur and libvips, on one picture in memory.
//
//   ipm_bench [--picture FILE.ppm | --size WxH] [--modules DIR] [--levels ANSIC,SSE,SSE2]
//             [--tile W[xH] | --tile auto] [--noise] [--smoke | --hashes]
//             [Google Benchmark flags...]
//
// Without --picture a 6000 x 4000 picture is generated (--noise: of
// independent random samples instead of a photograph's smooth fields); --smoke makes it
// tiny and runs every benchmark once, to see that they all still work.
// --hashes renders every module at each level and depth once and prints a
// checksum of each result instead: two builds whose lists are equal made the
// same pixels.
#include <vips/vips.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_context.h"
#include "host/render_driver.h"

namespace {

struct Arguments {
  std::string picture;
  int32_t width = 6000;
  int32_t height = 4000;
  std::string modules = IPM_BENCH_MODULE_DIR;
  std::vector<std::string> levels = {"ANSIC", "SSE", "SSE2"};
  // -1 x -1: the host's choice for each filter (--tile auto); a width of 0:
  // the picture's width.
  int32_t tileWidth = -1;
  int32_t tileHeight = -1;
  bool smoke = false;
  bool hashes = false;
  bool noise = false;
};

bool Parse(int argc, char** argv, Arguments* a) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--smoke") {
      a->smoke = true;
      a->width = 192;
      a->height = 128;
      a->tileWidth = a->tileHeight = 64;
    } else if (arg == "--noise") {
      a->noise = true;
    } else if (arg == "--hashes") {
      a->hashes = true;
    } else if (arg == "--picture" && hasValue) {
      a->picture = argv[++i];
    } else if (arg == "--size" && hasValue) {
      if (!ipmbench::ParseSize(argv[++i], &a->width, &a->height)) return false;
    } else if (arg == "--modules" && hasValue) {
      a->modules = argv[++i];
    } else if (arg == "--levels" && hasValue) {
      a->levels = ipmbench::LevelNames(argv[++i]);
    } else if (arg == "--tile" && hasValue && std::strcmp(argv[i + 1], "auto") == 0) {
      ++i;
      a->tileWidth = a->tileHeight = -1;
    } else if (arg == "--tile" && hasValue) {
      const int fields = std::sscanf(argv[++i], "%dx%d", &a->tileWidth, &a->tileHeight);
      if (fields == 1) a->tileHeight = a->tileWidth;
      if (fields < 1 || a->tileWidth < 0 || a->tileHeight <= 0) return false;
    } else {
      std::fprintf(stderr, "ipm_bench: unknown argument %s\n", arg.c_str());
      return false;
    }
  }
  return true;
}

// One line per module, level and depth: the checksum of its render with
// every core on the request grid.
int PrintHashes(ipmbench::Context& context) {
  int failures = 0;
  for (ipmbench::LevelFilter& entry : context.modules->Filters()) {
    for (int depth = 0; depth < 2; ++depth) {
      ipm::host::RenderOptions options;
      const ipm::host::RequestGrid grid = context.GridFor(*entry.filter);
      options.tileWidth = grid.width;
      options.tileHeight = grid.height;
      options.threads = context.threadCounts.back();
      ipm::host::RenderReport report;
      context.destination[depth]->Fill(0);
      ipm::host::RenderImage(*entry.filter, *context.source[depth], *context.destination[depth],
                           options, &report);
      const bool clean = report.status == 0 && report.Clean();
      failures += clean ? 0 : 1;
      std::printf("%-22s %-6s %-6s %016llx%s\n", entry.name.c_str(), entry.level.c_str(),
                  ipmbench::DepthName(depth),
                  static_cast<unsigned long long>(context.destination[depth]->PixelHash()),
                  clean ? "" : "  (render failed)");
    }
  }
  return failures == 0 ? 0 : 1;
}

// 1, 2, 4, 8 and all cores, as far as the machine has them.
std::vector<int> ThreadCounts(bool smoke) {
  const int cores = std::max(1, int(std::thread::hardware_concurrency()));
  std::vector<int> counts;
  for (int n : {1, 2, 4, 8}) {
    if (n < cores) counts.push_back(n);
  }
  counts.push_back(cores);
  if (smoke && counts.size() > 2) counts = {1, cores};
  return counts;
}

}  // namespace

int main(int argc, char** argv) {
  if (VIPS_INIT(argv[0]) != 0) {
    std::fprintf(stderr, "ipm_bench: libvips does not start: %s\n", vips_error_buffer());
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  Arguments arguments;
  if (!Parse(argc, argv, &arguments)) {
    std::fprintf(stderr,
                 "usage: ipm_bench [--picture FILE.ppm | --size WxH] [--modules DIR] "
                 "[--levels ANSIC,SSE,SSE2] [--tile W[xH] | auto] [--noise] [--smoke | --hashes] "
                 "[--benchmark_...]\n");
    return 2;
  }

  ipmbench::Context context;
  context.smoke = arguments.smoke;
  context.threadCounts = ThreadCounts(arguments.smoke);
  if (!arguments.picture.empty() && !arguments.smoke) {
    std::string error;
    if (!ipmbench::LoadPpm(arguments.picture, &context.picture, &error)) {
      std::fprintf(stderr, "ipm_bench: %s\n", error.c_str());
      return 1;
    }
  } else if (arguments.noise) {
    context.picture = ipmtest::NoisePicture(arguments.width, arguments.height);
  } else {
    context.picture = ipmtest::PhotoPicture(arguments.width, arguments.height);
  }
  if (arguments.tileWidth >= 0) {
    context.tileWidth = arguments.tileWidth > 0 ? arguments.tileWidth : context.picture.width;
    context.tileHeight = arguments.tileHeight;
  }
  for (int depth = 0; depth < 2; ++depth) {
    context.source[depth] = ipmtest::HostPicture(context.picture, depth == 1);
    context.destination[depth] = ipmtest::HostPicture(context.picture, depth == 1);
    if (context.destination[depth]) context.destination[depth]->LendWritesInPlace(true);
    if (!context.source[depth] || !context.destination[depth]) {
      std::fprintf(stderr, "ipm_bench: the picture does not fit the host's images\n");
      return 1;
    }
  }
  context.modules = std::make_unique<ipmbench::LevelModules>(arguments.modules, arguments.levels);
  if (context.modules->Filters().empty()) {
    std::fprintf(stderr, "ipm_bench: no module loads from %s\n", arguments.modules.c_str());
    return 1;
  }

  if (arguments.hashes) return PrintHashes(context);

  const bool generated = arguments.picture.empty() || arguments.smoke;
  benchmark::AddCustomContext("picture", !generated       ? arguments.picture
                                         : arguments.noise ? "generated noise"
                                                           : "generated");
  benchmark::AddCustomContext("size", std::to_string(context.picture.width) + "x" +
                                          std::to_string(context.picture.height));
  const std::string strips =
      std::to_string(std::clamp(ipm::host::kStripPixels / context.picture.width, 1,
                                context.picture.height));
  benchmark::AddCustomContext(
      "tile", context.tileWidth > 0
                  ? std::to_string(context.tileWidth) + "x" + std::to_string(context.tileHeight)
                  : "the host's choice: full-width strips of " + strips +
                        " rows for filters without margins, " +
                        std::to_string(ipm::host::kBlockWidth) + "x" +
                        std::to_string(ipm::host::kBlockHeight) + " for the others");

  ipmbench::RegisterCoreBenchmarks(context);
  ipmbench::RegisterMemoryBenchmarks(context);
  ipmbench::RegisterVipsBenchmarks(context);
  ipmbench::RegisterRenderBenchmarks(context);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  context.modules.reset();
  vips_shutdown();
  return 0;
}
