// The Graduated Orange filter's kernel, compiled once per implementation
// level (ipm_add_level_kernels): the walk with this unit's form of the pixel
// operation, in int32 arithmetic where it holds every product.
#include "framework/pixel_walk.h"
#include "graduated_orange_kernel.h"

namespace graduated_orange {

template <class Level, class Sample>
int32_t Render(ipmHost* host, const ipmRenderRequest& request, const RenderSettings& settings) {
  if (settings.fitsInt32) {
    PixelOp<int32_t> op{settings};
    return ipm::WalkPixels<Level, Sample>(host, request, op);
  }
  PixelOp<int64_t> op{settings};
  return ipm::WalkPixels<Level, Sample>(host, request, op);
}

IPM_LEVEL_ENTRY(Render, ipmHost*, const ipmRenderRequest&, const RenderSettings&);

}  // namespace graduated_orange
