// The five look-up tables of the Graduated Orange filter, built by Prepare
// from the control values, and the lane form's tables made from them.
#pragma once

#include <cstdint>

#include "framework/tone_curve.h"
#include "graduated_orange_kernel.h"

namespace graduated_orange {

// The tint's channel offsets, red, green, blue, on the middle band (tint
// weights 1020..1529) and the full band (1530 and up), before the x30 of
// the offset curves. 64-bit: far out shadow/highlight protections shift
// them beyond int32.
struct TintBands {
  int64_t middle[3];
  int64_t full[3];
};

// The row of `tint` (values other than 0, 1, 2 take the row of 3), each
// value shifted by trunc(protectShadows / 10) - trunc(protectHighlights / 10).
TintBands MakeTintBands(int32_t tint, int32_t protectShadows, int32_t protectHighlights);

// The slope of the transition in percent: trunc(15000 / (softness + 5)).
// Softness -5 would divide by zero; it takes the slope of softness -4
// (15000 %), the hardest edge the neighbouring values give.
int32_t TransitionSlope(int32_t softness);

// The line's pivot 2048 - 20 * position, limited to int32. The limit changes
// no entry: beyond it the line lies millions of levels outside 0..2048 for
// every slope other than 100 %, and at 100 % the pivot drops out.
int32_t TransitionPivot(int32_t position);

// Tint weight 0..2047 for a gradient position.
void BuildTransitionCurve(cToneCurve& curve, int32_t position, int32_t softness);
// Weight of the tint for a pixel's mean level: 67 at black, 199 at mid
// grey, 66 at white.
void BuildToneWeightCurve(cToneCurve& curve);
// A smoothed step: 0 below weight 1020, 30 x middle up to 1529, 30 x full
// from 1530. Entries are limited to int32; the smoothing sums in 64 bits.
void BuildOffsetCurve(cToneCurve& curve, int64_t middle, int64_t full);

// The lane form's tables for these tables (offsets red, green, blue) and
// strength.
void BuildLaneTables(LaneTables& lanes, const cToneCurve& transition, const cToneCurve& toneWeight,
                     const cToneCurve (&offsets)[3], int32_t strength);

}  // namespace graduated_orange
