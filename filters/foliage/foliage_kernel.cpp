// The Foliage filter's kernel, compiled once per implementation level
// (ipm_add_level_kernels): the walk with this unit's form of the pixel
// operation.
#include "foliage_kernel.h"
#include "framework/pixel_walk.h"

namespace foliage {

template <class Level, class Sample>
int32_t Render(ipmHost* host, const ipmRenderRequest& request, const RenderSettings& settings) {
  if (FitsInt32(settings.strength)) {
    PixelOp<int32_t> op{settings.strength, settings.variant};
    return ipm::WalkPixels<Level, Sample>(host, request, op);
  }
  PixelOp<int64_t> op{settings.strength, settings.variant};
  return ipm::WalkPixels<Level, Sample>(host, request, op);
}

IPM_LEVEL_ENTRY(Render, ipmHost*, const ipmRenderRequest&, const RenderSettings&);

}  // namespace foliage
