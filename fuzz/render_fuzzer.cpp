// Fuzz target: the real filter modules through the reference host. The bytes
// choose the filter, every control value, the pictures (size, pixel types,
// tile layout of the read locks, samples), the requests, the scale, a cancel
// and the host services that fail. The case renders at every implementation
// level; each render must pass the checks of render_check.h, and all levels
// must agree on the status and on every destination pixel.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_bytes.h"
#include "fuzz/module_copies.h"
#include "fuzz/render_case.h"
#include "fuzz/render_check.h"
#include "host/reference_host.h"
#include "tests/support/test_host.h"

namespace {

std::vector<std::string> ModuleFiles() {
  std::vector<std::string> files;
  std::stringstream list(IPM_FUZZ_MODULES);
  for (std::string file; std::getline(list, file, ',');) files.push_back(file);
  return files;
}

// What each filter declares, asked once of its first copy.
const std::vector<std::vector<ipm::host::ParameterDeclaration>>& Declarations(
    const std::vector<ipmfuzz::LoadedFilter>& filters) {
  static const auto declarations = [&] {
    std::vector<std::vector<ipm::host::ParameterDeclaration>> all;
    for (const ipmfuzz::LoadedFilter& filter : filters) {
      ipmtest::TestHost host;
      std::string error;
      auto instance = filter.atLevel[0]->CreateFilter(host, filter.identifier, &error);
      all.push_back(host.Declarations());
    }
    return all;
  }();
  return declarations;
}

[[noreturn]] void Fail(const std::string& what, const ipmfuzz::RenderCase& c,
                       const std::string& identifier) {
  std::fprintf(stderr, "filter render fuzz: %s\ncase: %s", what.c_str(),
               ipmfuzz::Describe(c, identifier).c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto& filters = ipmfuzz::LoadAtEveryLevel(IPM_MODULE_DIR, ModuleFiles());
  ipmfuzz::FuzzBytes bytes(data, size);
  const size_t index = ipmfuzz::DecodeFilter(bytes, filters.size());
  const ipmfuzz::LoadedFilter& filter = filters[index];
  const ipmfuzz::RenderCase c = ipmfuzz::DecodeCase(bytes, index, Declarations(filters)[index]);

  ipmfuzz::RenderOutcome reference;
  for (int level = 0; level < ipmfuzz::kLevels; ++level) {
    const ipmfuzz::RenderOutcome outcome =
        ipmfuzz::RenderAndCheck(*filter.atLevel[size_t(level)], filter.identifier, c);
    const std::string at = std::string(" at level ") + ipmfuzz::kLevelNames[level];
    if (!outcome.failure.empty()) Fail(outcome.failure + at, c, filter.identifier);
    if (level == 0) {
      reference = outcome;
    } else if (outcome.status != reference.status ||
               outcome.destinationHash != reference.destinationHash) {
      Fail("status " + std::to_string(outcome.status) + at + " or its pixels differ from " +
               ipmfuzz::kLevelNames[0] + "'s (status " + std::to_string(reference.status) + ")",
           c, filter.identifier);
    }
  }
  return 0;
}
