/*
 * Prepares filter modules for fuzzing by giving each level its own file copy, loading it, and
 * rendering one pixel while that level is selected. The results are kept in a process-wide list,
 * and any failure along the way aborts.
 */
#include "fuzz/module_copies.h"

#include <cstdio>
#include <cstdlib>

#include "host/host_image.h"
#include "host/reference_host.h"
#include "host/render_driver.h"
#include "tests/support/level_copies.h"
#include "tests/support/test_images.h"
#include "tests/support/test_host.h"

namespace ipmfuzz {

// The position here is also the index into LoadedFilter::atLevel, so both must keep the same
// order.
const char* const kLevelNames[kLevels] = {"ANSIC", "SSE", "SSE2", "ALTIVEC"};

namespace {

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "fuzz: %s\n", why.c_str());
  std::abort();
}

// One render of a pixel, so the copy chooses its level now.
void FixLevel(const ipm::host::Module& module, const std::string& identifier) {
  ipmtest::TestHost host;
  std::string error;
  auto filter = module.CreateFilter(host, identifier, &error);
  if (filter == nullptr) Fail(error);
  auto source = ipmtest::NewImage(24, 1, 1, {}, &error);
  auto destination = ipmtest::NewImage(24, 1, 1, {}, &error);
  if (source == nullptr || destination == nullptr) Fail(error);
  ipm::host::RenderRectangle(*filter, *source, *destination, ipmRect{0, 0, 1, 1});
}

std::vector<LoadedFilter> Load(const std::string& folder, const std::vector<std::string>& files) {
  const ipmtest::LevelCopies copies;
  std::vector<LoadedFilter> filters;
  for (const std::string& file : files) {
    LoadedFilter filter;
    for (int level = 0; level < kLevels; ++level) {
      std::string error;
      const std::string copy = copies.Copy(folder + "/" + file, kLevelNames[level], &error);
      if (copy.empty()) Fail(error);
      auto module = ipm::host::Module::Load(copy, &error);
      if (module == nullptr) Fail(error);
      if (module->Filters().empty()) Fail(copy + " lists no filter");
      filter.identifier = module->Filters().front().identifier;
      // The render has to happen inside AtLevel: the copy settles its level at that moment, and a
      // first render left for later would run without this selection.
      ipmtest::AtLevel(kLevelNames[level], [&] { FixLevel(*module, filter.identifier); });
      filter.atLevel[size_t(level)] = std::move(module);
    }
    filters.push_back(std::move(filter));
  }
  // The loaded copies stay mapped; their files go with `copies`.
  return filters;
}

}  // namespace

const std::vector<LoadedFilter>& LoadAtEveryLevel(const std::string& folder,
                                                  const std::vector<std::string>& files) {
  // Initialised by the first call alone; later calls get that same list whatever folder and files
  // they pass.
  static const std::vector<LoadedFilter> filters = Load(folder, files);
  return filters;
}

}  // namespace ipmfuzz
