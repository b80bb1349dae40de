/*
 * Computes the lookup tables behind the gradient from the tint, protection, position and softness
 * controls. The transition curve gives a tint weight, and the offset curves turn that weight into
 * a shift per channel. BuildLaneTables joins these two lookups into one, so it needs the finished
 * curves and must be repeated when they change.
 */
#include "graduated_orange_curves.h"

#include <algorithm>

namespace graduated_orange {
namespace {

constexpr int32_t kTintRows[4][6] = {
    // red, green, blue on the middle band, then on the full band
    {5, 0, -25, 10, -5, -35},    // "popupa1", olive yellow
    {20, 0, -30, 15, -10, -40},  // "popupa2", amber
    {10, -10, -30, 5, -12, -30}, // "popupa3", orange
    {10, -20, -30, 0, -30, -45}, // "popupa4", brownish rose
};

int32_t SaturateInt32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

TintBands MakeTintBands(int32_t tint, int32_t protectShadows, int32_t protectHighlights) {
  // Any tint outside 0..2 takes the last row, so a bad value cannot index past the table.
  const int32_t* row = kTintRows[(tint >= 0 && tint <= 2) ? tint : 3];
  // Each slider is divided separately, so it acts in whole steps of ten: 39 and 30 both count as
  // 3, and equal settings cancel out.
  const int64_t shift = int64_t(protectShadows / 10) - int64_t(protectHighlights / 10);
  TintBands bands{};
  for (int c = 0; c < 3; ++c) {
    bands.middle[c] = row[c] + shift;
    bands.full[c] = row[3 + c] + shift;
  }
  return bands;
}

int32_t TransitionSlope(int32_t softness) {
  int64_t divisor = int64_t(softness) + 5;
  // Softness -5 would otherwise divide by zero. The default 33 gives 15000 / 38 = 394.
  if (divisor == 0) divisor = 1;
  return int32_t(15000 / divisor);
}

int32_t TransitionPivot(int32_t position) { return SaturateInt32(2048 - 20 * int64_t(position)); }

void BuildTransitionCurve(cToneCurve& curve, int32_t position, int32_t softness) {
  curve.Reset();
  curve.SetLinear(TransitionPivot(position), TransitionSlope(softness));
  curve.Clamp();
  curve.Smooth(30);
}

void BuildToneWeightCurve(cToneCurve& curve) {
  curve.Reset();
  curve.SetLinear(100, 100);
  curve.AddMidtoneBump(133);
  curve.AddOffset(66);
  // Leaves the bump and the offset on the working range.
  for (int32_t x = 0; x <= 2047; ++x) curve[x] -= x;
  curve.Clamp();
}

void BuildOffsetCurve(cToneCurve& curve, int64_t middle, int64_t full) {
  curve.Reset();
  const int32_t middleEntry = SaturateInt32(30 * middle);
  const int32_t fullEntry = SaturateInt32(30 * full);
  for (int32_t x = -1000; x <= 3047; ++x) {
    // Two steps, at weights 1020 and 1530, which the three smoothings then blend. A middle value
    // of -30 enters as -900.
    curve[x] = x < 1020 ? 0 : (x < 1530 ? middleEntry : fullEntry);
  }
  curve.Smooth(30);
  curve.Smooth(85);
  curve.Smooth(200);
}

void BuildLaneTables(LaneTables& lanes, const cToneCurve& transition, const cToneCurve& toneWeight,
                     const cToneCurve (&offsets)[3], int32_t strength) {
  lanes.usable = strength >= -32768 && strength <= 32767;
  int64_t largestOffset = 0;
  for (int32_t p = 0; p < LaneTables::kPositions && lanes.usable; ++p) {
    const int32_t weight = transition[p];
    uint64_t entry = 0;
    for (int c = 0; c < 3; ++c) {
      const int32_t v = offsets[c][weight];
      lanes.usable = lanes.usable && v >= -32768 && v <= 32767;
      largestOffset = std::max<int64_t>(largestOffset, v < 0 ? -int64_t(v) : v);
      // Red takes the lowest 16 bits. The uint16_t cast stops a negative offset's sign bits from
      // overwriting the channels above it.
      entry |= uint64_t(uint16_t(v)) << (16 * c);
    }
    lanes.tint[p] = entry;
  }
  int64_t largestTone = 0;
  for (int32_t m = 0; m <= ipm::kWorkMax && lanes.usable; ++m) {
    const int32_t k = toneWeight[m];
    lanes.usable = lanes.usable && k >= 0 && k <= 32767;
    largestTone = std::max<int64_t>(largestTone, k);
    lanes.tone[m] = int16_t(k);
  }
  // Keeps tone * offset / 200 within 16 bits. When usable is false the loops stopped early, so the
  // tables may be only partly filled.
  lanes.usable = lanes.usable && largestTone * largestOffset <= int64_t(200) * 32767;
  const int64_t strengthMagnitude = strength < 0 ? -int64_t(strength) : strength;
  // The first limit holds the quotient to 1747, so the second then passes for strengths up to 600
  // in magnitude.
  lanes.narrow = lanes.usable && largestTone * largestOffset < 8 * 43699 &&
                 (largestTone * largestOffset / 200) * strengthMagnitude < (int64_t(1) << 20);
}

}  // namespace graduated_orange
