#include "photo_styler_curves.h"

#include <algorithm>

namespace photo_styler {
namespace {

int32_t Saturate(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

// Each slider lowers the slope by a quarter point per step above 30. In 64
// bits so that any control values stay defined; SetLinear takes any slope.
int32_t InputSlope(int32_t protectShadows, int32_t protectHighlights) {
  return Saturate(100 - (int64_t(protectHighlights) - 30) / 4 - (int64_t(protectShadows) - 30) / 4);
}

// Protect shadows also shifts the curve by 3 per step: -90 at 0, +210 at 100.
// Saturated: AddOffset then saturates each entry, and Clamp ends in 0..2047.
int32_t InputOffset(int32_t protectShadows) {
  return Saturate(3 * (int64_t(protectShadows) - 30));
}

void BuildInputCurve(cToneCurve& curve, int32_t protectShadows, int32_t protectHighlights) {
  curve.Reset();
  curve.SetLinear(0, InputSlope(protectShadows, protectHighlights));
  curve.AddOffset(InputOffset(protectShadows));
  // Pull the middle grey half-way back to 1024. The entry may be saturated
  // for extreme sliders; 64 bits keep the difference defined.
  curve.AddMidtoneBump(Saturate((1024 - int64_t(curve[1024])) / 2));
  curve.Clamp();
}

void BuildStyleCurve(cToneCurve& curve) {
  curve.Reset();
  curve.AddMidtoneBump(150);
  curve.Clamp();
  curve.Smooth(30);
}

}  // namespace photo_styler
