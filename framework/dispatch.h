// Kernel dispatch: the level's driver picks the filter's 8-bit or 16-bit
// kernel by the source's pixel type.
#pragma once

#include <cstdint>

#include "framework/implementation.h"
#include "module/ipm_records.h"
#include "module/ipm_status.h"

class ipmCommonFilter;

namespace ipm {

using KernelFunction = int32_t (*)(ipmCommonFilter& filter, const ipmRenderRequest& request);

// [ANSIC, SSE, SSE2][8-bit, 16-bit]
struct KernelTable {
  KernelFunction kernel[3][2];
};

// The six instantiations of `Entry::Kernel<Level, Sample>`, each running the
// level's code, compiled in that level's kernel unit
// (framework/kernel_level.h); cFilterBase (framework/filter_base.h) is
// every filter's entry.
template <class Entry>
constexpr KernelTable MakeKernelTable() {
  using Ansic = LevelTraits<kLevelAnsic>;
  using Sse = LevelTraits<kLevelSse>;
  using Sse2 = LevelTraits<kLevelSse2>;
  return KernelTable{{
      {&Entry::template Kernel<Ansic, uint8_t>, &Entry::template Kernel<Ansic, uint16_t>},
      {&Entry::template Kernel<Sse, uint8_t>, &Entry::template Kernel<Sse, uint16_t>},
      {&Entry::template Kernel<Sse2, uint8_t>, &Entry::template Kernel<Sse2, uint16_t>},
  }};
}

// Runs the driver of `level` (1 and 4 share the portable one).
int32_t RunDriver(ImplementationLevel level, const KernelTable& kernels, ipmCommonFilter& filter,
                  const ipmRenderRequest& request);

// Runs the driver of the module's level (SelectImplementation), lowered to
// what the processor can execute (RunnableLevel).
int32_t DispatchRender(ipmCommonFilter& filter, const ipmRenderRequest& request);

}  // namespace ipm
