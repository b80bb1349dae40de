// The White Neutralizer's kernel, compiled once per implementation level
// (ipm_add_level_kernels): the walk with this unit's form of the pixel
// operation.
#include "framework/pixel_walk.h"
#include "white_neutralizer_kernel.h"

IPM_WALK_KERNEL(neutralizer);
