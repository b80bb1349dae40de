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

void BuildLaneTables(LaneTables& lanes, const cToneCurve& input, const cToneCurve& style, int32_t styleIndex,
                     int32_t k) {
  lanes.usable = styleIndex >= 0 && styleIndex < kStyleCount && k >= 0 && k <= 32767;
  for (int32_t x = 0; x <= ipm::kWorkMax; ++x) {
    const int32_t v = input[x];
    lanes.usable = lanes.usable && v >= 0 && v <= ipm::kWorkMax;
    lanes.input[x] = int16_t(std::clamp(v, 0, int32_t(ipm::kWorkMax)));
  }
  for (int32_t u = 0; u < 256; ++u) lanes.inputBySample[u] = lanes.input[8 * u];
  lanes.shortStrength = lanes.usable && ipm::BuildScaledQuotient(uint32_t(k), 50, 2559, &lanes.strength);
  for (int32_t i = 0; i < LaneTables::kStyleEntries; ++i) {
    const int32_t v = style[i - 2048];
    lanes.usable = lanes.usable && v >= 0 && v <= ipm::kWorkMax;
    lanes.style[i] = int16_t(std::clamp(v, 0, int32_t(ipm::kWorkMax)));
  }
}

}  // namespace photo_styler
