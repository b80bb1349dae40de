// Renders one fuzz case through the reference host and checks what every
// render must keep, whatever it was handed: a clean host report (guards,
// locks, work images, histograms, violations), a status that is 0, 83 or
// the host's own code, 16-bit outputs with their five low bits clear, and
// nothing written where a failed service left the filter without its input.
#pragma once

#include <cstdint>
#include <string>

#include "fuzz/render_case.h"
#include "host/module_loader.h"

namespace ipmfuzz {

struct RenderOutcome {
  int32_t status = 0;
  uint64_t destinationHash = 0;
  std::string failure;  // empty when every check held
};

// The status ReflectorSoftGold answers when the host gives it no work image.
constexpr int32_t kStatusNoWorkImage = 84;

RenderOutcome RenderAndCheck(const ipm::host::Module& module, const std::string& identifier,
                             const RenderCase& c);

}  // namespace ipmfuzz
