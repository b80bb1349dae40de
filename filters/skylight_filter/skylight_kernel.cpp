// The Skylight Filter's kernel, compiled once per implementation level
// (ipm_add_level_kernels): the walk with this unit's form of the pixel
// operation.
#include "framework/pixel_walk.h"
#include "skylight_kernel.h"

namespace skylight {

template <class Level, class Sample>
int32_t Render(ipmHost* host, const ipmRenderRequest& request, const RenderSettings& settings) {
  return ipm::WalkWithSettings<PixelOp, Level, Sample>(host, request, settings);
}
IPM_LEVEL_ENTRY(Render, ipmHost*, const ipmRenderRequest&, const RenderSettings&);

}  // namespace skylight
