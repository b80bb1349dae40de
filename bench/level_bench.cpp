// ipm_level_bench: every module at every implementation level and both
// depths through the reference host on one thread, built natively and for
// 32-bit Windows (run under Wine, which runs the x86 code as it stands), so
// that the same renders of the same picture can be set side by side.
//
//   ipm_level_bench [--modules [LABEL=]DIR]... [--levels ANSIC,SSE,SSE2]
//                   [--picture FILE.ppm | --size WxH] [--rounds N] [--smoke]
//
// Each --modules folder is one set of modules (default: the build's own,
// labelled "modules"); two sets, the modules before and after a change, say,
// are measured in the same rounds. Each round renders every set, module,
// level and depth once, in that order, on the host's request grid for the
// filter; a render's figure is its best round, since on a shared machine the
// slow ones measure the neighbours. Without --picture a photograph-like
// 6000 x 4000 picture is generated (--smoke: 192 x 128, one round; the
// generated picture's waves come from the C library's sine, so for pixels
// to compare between systems both read the same --picture). The Reflector
// Soft Gold also renders with a blur that costs nothing
// ("ReflectorSoftGold-noblur"): its kernel alone, without the host's blur.
// Prints
//   picture WIDTH HEIGHT SOURCE
//   rounds N
//   render LABEL FILTER LEVEL DEPTH MPX_PER_S CHECKSUM
// one line per render, the checksum that of its destination ("-" without
// the blur): builds that render the same picture into the same checksums
// made the same pixels.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_picture.h"
#include "bench/level_modules.h"
#include "host/filter_instance.h"
#include "host/host_image.h"
#include "host/render_driver.h"
#include "host/image_checks.h"

namespace {

struct Arguments {
  std::vector<std::pair<std::string, std::string>> sets;  // label, folder
  std::vector<std::string> levels = {"ANSIC", "SSE", "SSE2"};
  std::string picture;
  int32_t width = 6000;
  int32_t height = 4000;
  int rounds = 5;
};

bool Parse(int argc, char** argv, Arguments* a) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--smoke") {
      a->width = 192;
      a->height = 128;
      a->rounds = 1;
    } else if (arg == "--modules" && hasValue) {
      // LABEL=DIR; a folder whose name holds "=" needs a label.
      const std::string value = argv[++i];
      const size_t equals = value.find('=');
      if (equals == std::string::npos) {
        a->sets.emplace_back("modules", value);
      } else {
        a->sets.emplace_back(value.substr(0, equals), value.substr(equals + 1));
      }
    } else if (arg == "--levels" && hasValue) {
      a->levels = ipmbench::LevelNames(argv[++i]);
    } else if (arg == "--picture" && hasValue) {
      a->picture = argv[++i];
    } else if (arg == "--size" && hasValue) {
      if (!ipmbench::ParseSize(argv[++i], &a->width, &a->height)) return false;
    } else if (arg == "--rounds" && hasValue) {
      a->rounds = std::atoi(argv[++i]);
      if (a->rounds <= 0) return false;
    } else {
      std::fprintf(stderr, "ipm_level_bench: unknown argument %s\n", arg.c_str());
      return false;
    }
  }
  if (a->sets.empty()) a->sets.emplace_back("modules", IPM_BENCH_MODULE_DIR);
  return true;
}

struct Render {
  const std::string* label;
  ipmbench::LevelFilter* filter;
  int depth;
  bool withoutBlur = false;
  double bestSeconds = 0;
  uint64_t checksum = 0;
  bool failed = false;
};

// One render of the whole picture on the filter's own request grid, one
// thread, timed; false when it fails.
bool RenderOnce(Render& r, ipm::host::HostImage& source, ipm::host::HostImage& destination) {
  ipm::host::RenderOptions options;
  const ipm::host::RequestGrid grid =
      ipm::host::ChooseRequestGrid(*r.filter->filter, source.Width(), source.Height());
  options.tileWidth = grid.width;
  options.tileHeight = grid.height;
  options.threads = 1;
  options.updateDisplay = false;
  // A host checksums nothing; the guards and locks are still checked.
  options.checkSourceUnchanged = false;
  if (r.withoutBlur) {
    // It leaves the work image as it is, and spares it the pattern the
    // host would otherwise put in for pixels no blur wrote.
    r.filter->host->SetBlurOverride(
        [](const ipm::host::HostImage&, ipm::host::HostImage& work, double, const ipmRect& rect) {
          work.Checks()->FillUnwrittenOutside(rect);
          return 0;
        });
  }
  ipm::host::RenderReport report;
  const auto start = std::chrono::steady_clock::now();
  ipm::host::RenderImage(*r.filter->filter, source, destination, options, &report);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (r.withoutBlur) r.filter->host->SetBlurOverride(nullptr);
  if (report.status != 0 || !report.Clean()) {
    std::fprintf(stderr, "ipm_level_bench: %s at %s failed: %s\n", r.filter->name.c_str(),
                 r.filter->level.c_str(), report.Describe().c_str());
    return false;
  }
  if (r.bestSeconds == 0 || seconds < r.bestSeconds) r.bestSeconds = seconds;
  r.checksum = destination.PixelHash();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Arguments arguments;
  if (!Parse(argc, argv, &arguments)) {
    std::fprintf(stderr,
                 "usage: ipm_level_bench [--modules [LABEL=]DIR]... [--levels ANSIC,SSE,SSE2] "
                 "[--picture FILE.ppm | --size WxH] [--rounds N] [--smoke]\n");
    return 2;
  }
  ipmtest::Picture picture;
  if (!arguments.picture.empty()) {
    std::string error;
    if (!ipmbench::LoadPpm(arguments.picture, &picture, &error)) {
      std::fprintf(stderr, "ipm_level_bench: %s\n", error.c_str());
      return 1;
    }
  } else {
    picture = ipmtest::PhotoPicture(arguments.width, arguments.height);
  }
  std::unique_ptr<ipm::host::HostImage> source[2], destination[2];
  for (int depth = 0; depth < 2; ++depth) {
    source[depth] = ipmtest::HostPicture(picture, depth == 1);
    destination[depth] = ipmtest::HostPicture(picture, depth == 1);
    if (!source[depth] || !destination[depth]) {
      std::fprintf(stderr, "ipm_level_bench: the picture does not fit the host's images\n");
      return 1;
    }
    destination[depth]->LendWritesInPlace(true);
  }

  std::vector<std::unique_ptr<ipmbench::LevelModules>> sets;
  std::vector<Render> renders;
  for (const auto& [label, folder] : arguments.sets) {
    sets.push_back(std::make_unique<ipmbench::LevelModules>(folder, arguments.levels));
    if (sets.back()->Filters().empty()) {
      std::fprintf(stderr, "ipm_level_bench: no module loads from %s\n", folder.c_str());
      return 1;
    }
    for (ipmbench::LevelFilter& filter : sets.back()->Filters()) {
      for (int depth = 0; depth < 2; ++depth) renders.push_back({&label, &filter, depth});
    }
    for (ipmbench::LevelFilter& filter : sets.back()->Filters()) {
      if (filter.name != "ReflectorSoftGold") continue;
      for (int depth = 0; depth < 2; ++depth) renders.push_back({&label, &filter, depth, true});
    }
  }

  for (int round = 0; round < arguments.rounds; ++round) {
    for (Render& r : renders) {
      if (!r.failed) r.failed = !RenderOnce(r, *source[r.depth], *destination[r.depth]);
    }
  }

  std::printf("picture %d %d %s\n", picture.width, picture.height,
              arguments.picture.empty() ? "generated" : arguments.picture.c_str());
  std::printf("rounds %d\n", arguments.rounds);
  int failures = 0;
  for (const Render& r : renders) {
    if (r.failed) {
      ++failures;
      continue;
    }
    char checksum[17] = "-";
    if (!r.withoutBlur) {
      std::snprintf(checksum, sizeof checksum, "%016llx", static_cast<unsigned long long>(r.checksum));
    }
    std::printf("render %s %s%s %s %s %.1f %s\n", r.label->c_str(), r.filter->name.c_str(),
                r.withoutBlur ? "-noblur" : "", r.filter->level.c_str(), r.depth == 0 ? "rgb8" : "rgb16",
                double(picture.Pixels()) / r.bestSeconds / 1e6, checksum);
  }
  return failures == 0 ? 0 : 1;
}
