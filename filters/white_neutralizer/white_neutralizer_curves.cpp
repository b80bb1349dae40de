#include "white_neutralizer_curves.h"

#include <algorithm>

#include "white_color.h"

namespace neutralizer {
namespace {

int32_t SaturateInt32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

void BuildProtectCurve(cToneCurve& curve, int32_t protectShadows, int32_t protectHighlights) {
  curve.Reset();
  // Each fifth lies within +-429496729, so the slope fits int32 for any input.
  curve.SetLinear(0, 100 - protectShadows / 5 - protectHighlights / 5);
  // 4 * amount overflows int32 beyond +-2^29; the entries saturate anyway.
  curve.AddOffset(SaturateInt32(4 * int64_t(protectShadows)));
  // 1024 - e leaves int32 when the offset saturated the entries.
  const int64_t midpoint = curve[1024];
  curve.AddMidtoneBump(int32_t((1024 - midpoint) / 2));
  curve.Clamp();
}

ColorAnalysis AnalyzeColor(const double whiteColor[3], int32_t balanceAmount) {
  ColorAnalysis a{};
  a.level = ColorLevels(whiteColor);
  for (int c = 0; c < 3; ++c) a.k[c] = 10000 / (10 + a.level[c]);
  // The levels are limited to 0..255, so every k lies in 37..1000 and kMin > 0.
  a.kMin = std::min({a.k[0], a.k[1], a.k[2]});
  const int64_t amount = balanceAmount;
  for (int c = 0; c < 3; ++c) {
    a.lack[c] = 100 * a.k[c] / a.kMin - 100;
    a.gain[c] = 80 * a.lack[c] / 100;
    a.h[c] = std::max<int64_t>(amount - 75, 0) + a.gain[c] * amount / 50;
  }
  return a;
}

void BuildBalanceCurve(cToneCurve& curve, int64_t h) {
  curve.Reset();
  // max(h - 10, 0) is never negative, so the quarter's truncation is a floor.
  // Slope and bump saturate at int32, which leaves the clamped table as it
  // is: that far out the line is 2048 from index 1 up, and the bump pushes
  // every entry it moves beyond the ends of 0..2047.
  curve.SetLinear(0, SaturateInt32(100 + std::max<int64_t>(h - 10, 0) / 4));
  curve.AddMidtoneBump(SaturateInt32(3 * h));
  curve.Clamp();
  curve.Smooth(60);
}

void BuildLaneTables(LaneTables& lanes, const RenderSettings& settings) {
  const PixelOp op{settings};
  lanes.usable = true;
  lanes.convex = true;
  for (int32_t x = 0; x <= ipm::kWorkMax; ++x) {
    const int32_t v = op.protect[x];
    lanes.usable = lanes.usable && v >= 0 && v <= ipm::kWorkMax;
    for (const int32_t* curve : {op.red, op.green, op.blue}) {
      lanes.usable = lanes.usable && curve[x] >= 0 && curve[x] <= ipm::kWorkMax;
    }
  }
  for (int32_t d = 0; d <= kMaxDistance; ++d) {
    const int32_t w = op.Weight(d);
    lanes.usable = lanes.usable && w >= -32000 && w <= 120;
    lanes.convex = lanes.convex && w >= 0 && w <= 100;
    lanes.weight[d] = int16_t(std::clamp(w, -32000, 120));
  }
  if (!lanes.usable) return;
  const int32_t* balance[3] = {op.red, op.green, op.blue};
  auto entry = [&](int c, int32_t x) {
    const int32_t p = op.protect[x];
    return int32_t(uint32_t(p) | uint32_t(balance[c][p]) << 16);
  };
  for (int c = 0; c < 3; ++c) {
    for (int32_t x = 0; x <= ipm::kWorkMax; ++x) lanes.byWork[c][x] = entry(c, x);
    for (int32_t u = 0; u < 256; ++u) lanes.bySample[c][u] = entry(c, 8 * u);
  }
}

}  // namespace neutralizer
