// The Reflector Soft Gold's kernel, compiled once per implementation level
// (ipm_add_level_kernels): the walk over the source and its blurred work
// image with this unit's form of the pixel operation.
#include "framework/pixel_walk.h"
#include "reflector_kernel.h"

namespace reflector {

template <class Level, class Sample>
int32_t Render(ipmHost* host, const ipmRenderRequest& request, const RenderSettings& settings,
               ipmImage* workImage) {
  PixelOp op(settings, request.rect.x, request.rect.y);
  return ipm::WalkPixelsWithWorkImage<Level, Sample>(host, request, workImage, op);
}

IPM_LEVEL_ENTRY(Render, ipmHost*, const ipmRenderRequest&, const RenderSettings&, ipmImage*);

}  // namespace reflector
