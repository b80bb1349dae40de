/*
 * Turns a render request into one kernel call: the level picks the table's row, the source's pixel
 * type its column, and the kernel's result is returned unchanged.
 */
#include "framework/dispatch.h"

#include "framework/common_filter.h"

namespace ipm {
namespace {

bool KnownType(int32_t type) { return type == 8 || type == 16 || type == 24 || type == 48; }

}  // namespace

int32_t RunDriver(ImplementationLevel level, const KernelTable& kernels, ipmCommonFilter& filter,
                  const ipmRenderRequest& request) {
  if (request.source == nullptr || request.destination == nullptr) return 0;
  const int32_t sourceType = request.source->pixelType;
  if (!KnownType(sourceType)) return kStatusUnsupportedSource;
  // Unlike an unknown source type, this ends with 0.
  if (!KnownType(request.destination->pixelType)) return 0;
  const int path = level == kLevelSse ? 1 : (level == kLevelSse2 ? 2 : 0);
  // Type 48 at the SSE2 level runs kernel[2][1].
  const int depth = (sourceType == 16 || sourceType == 48) ? 1 : 0;
  return kernels.kernel[path][depth](filter, request);
}

int32_t DispatchRender(ipmCommonFilter& filter, const ipmRenderRequest& request) {
  const ImplementationLevel level = RunnableLevel(SelectImplementation(), ProcessorFeatures());
  return RunDriver(level, filter.Kernels(), filter, request);
}

}  // namespace ipm
