// The Skylight Filter's kernel, compiled once per implementation level
// (ipm_add_level_kernels): the walk with this unit's form of the pixel
// operation.
#include "framework/pixel_walk.h"
#include "skylight_kernel.h"

IPM_WALK_KERNEL(skylight);
