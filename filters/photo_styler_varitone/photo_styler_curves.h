// The two tone curves of the Photo Styler Varitone: the input curve shaped by
// the protect-shadows and protect-highlights sliders, and the fixed style
// curve that the style formulas look up; and the lane form's copies of them.
#pragma once

#include <cstdint>

#include "framework/tone_curve.h"
#include "photo_styler_kernel.h"

namespace photo_styler {

// The input curve's slope in percent and offset for the two sliders (both
// 30: slope 100, offset 0, the identity on 0..2047).
int32_t InputSlope(int32_t protectShadows, int32_t protectHighlights);
int32_t InputOffset(int32_t protectShadows);

void BuildInputCurve(cToneCurve& curve, int32_t protectShadows, int32_t protectHighlights);
void BuildStyleCurve(cToneCurve& curve);

// The lane form's tables for these curves, style and strength factor k.
void BuildLaneTables(LaneTables& lanes, const cToneCurve& input, const cToneCurve& style, int32_t styleIndex,
                     int32_t k);

}  // namespace photo_styler
