// The two tone curves of the Photo Styler Varitone: the input curve shaped by
// the protect-shadows and protect-highlights sliders, and the fixed style
// curve that the style formulas look up.
#pragma once

#include <cstdint>

#include "framework/tone_curve.h"

namespace photo_styler {

// The input curve's slope in percent and offset for the two sliders (both
// 30: slope 100, offset 0, the identity on 0..2047).
int32_t InputSlope(int32_t protectShadows, int32_t protectHighlights);
int32_t InputOffset(int32_t protectShadows);

void BuildInputCurve(cToneCurve& curve, int32_t protectShadows, int32_t protectHighlights);
void BuildStyleCurve(cToneCurve& curve);

}  // namespace photo_styler
