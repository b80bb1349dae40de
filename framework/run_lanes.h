// The lane operations of this unit's level, for lane forms written once for
// both widths: eight SSE2 lanes in the SSE2 level's units, four MMX lanes in
// the SSE level's (IPM_RUN_LANES, see framework/kernel_level.h).
#pragma once

#include <cstdint>

#include "framework/kernel_level.h"
#include "framework/pixel_run.h"
#include "framework/run_mmx.h"
#include "framework/run_sse2.h"

namespace ipm {
inline namespace IPM_LEVEL_NAMESPACE {

#if defined(IPM_RUN_LANES)
#if defined(IPM_RUN_SSE2)
using UnitLanes = sse2::EightLanes;
#else
using UnitLanes = mmx::FourLanes;
#endif
#endif

// Pixels per pass of a lane form's Chunk: its buffers stay in the
// first-level cache.
constexpr int32_t kLaneChunk = 128;

// The whole-run form (framework/pixel_walk.h) of a pixel operation whose
// lane form is written once for both widths: where this unit has lanes and
// `op.LanesHold()`, `op.Chunk<UnitLanes>` over chunks of up to kLaneChunk
// pixels; everywhere else the per-pixel form.
template <class Op, class Sample>
inline void RunInLanes(const Op& op, const uint8_t* s0, const uint8_t* s1, const uint8_t* s2, Sample* d0,
                       Sample* d1, Sample* d2, int32_t n) {
#if defined(IPM_RUN_LANES)
  if (op.LanesHold()) {
    UnitLanes::Run<kLaneChunk>(s0, s1, s2, d0, d1, d2, n,
                               [&](auto... chunk) { op.template Chunk<UnitLanes>(chunk...); });
    return;
  }
#endif
  RunPixelByPixel(op, s0, s1, s2, d0, d1, d2, n);
}

}  // namespace IPM_LEVEL_NAMESPACE
}  // namespace ipm
