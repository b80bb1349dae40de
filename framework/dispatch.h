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

// The six instantiations of `Filter::Kernel<Level, Sample>`. Each builds its
// render's settings in the filter's own unit and runs the level's code,
// compiled in that level's kernel unit (framework/kernel_level.h).
template <class Filter>
constexpr KernelTable MakeKernelTable() {
  return KernelTable{{
      {&Filter::template Kernel<LevelAnsic, uint8_t>, &Filter::template Kernel<LevelAnsic, uint16_t>},
      {&Filter::template Kernel<LevelSse, uint8_t>, &Filter::template Kernel<LevelSse, uint16_t>},
      {&Filter::template Kernel<LevelSse2, uint8_t>, &Filter::template Kernel<LevelSse2, uint16_t>},
  }};
}

// Runs the driver of `level` (1 and 4 share the portable one).
int32_t RunDriver(ImplementationLevel level, const KernelTable& kernels, ipmCommonFilter& filter,
                  const ipmRenderRequest& request);

// Runs the driver of the module's level (SelectImplementation), lowered to
// what the processor can execute (RunnableLevel).
int32_t DispatchRender(ipmCommonFilter& filter, const ipmRenderRequest& request);

}  // namespace ipm
