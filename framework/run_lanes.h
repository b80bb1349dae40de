// The lane operations of this unit's level, for lane forms written once for
// both widths: eight SSE2 lanes in the SSE2 level's units, four MMX lanes in
// the SSE level's (IPM_RUN_LANES, see framework/kernel_level.h).
#pragma once

#include "framework/kernel_level.h"
#include "framework/run_mmx.h"
#include "framework/run_sse2.h"

#if defined(IPM_RUN_LANES)
namespace ipm {
inline namespace IPM_LEVEL_NAMESPACE {

#if defined(IPM_RUN_SSE2)
using UnitLanes = sse2::EightLanes;
#else
using UnitLanes = mmx::FourLanes;
#endif

}  // namespace IPM_LEVEL_NAMESPACE
}  // namespace ipm
#endif
