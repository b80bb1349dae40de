// The White Neutralizer's four tables: the protection curve applied first to
// every channel, and one balance curve per channel built from the picked
// colour; and the lane forms' tables made from them.
#pragma once

#include <array>
#include <cstdint>

#include "framework/tone_curve.h"
#include "white_neutralizer_kernel.h"

namespace neutralizer {

// Lowers the slope by a fifth of each protection amount, lifts the black
// point by four times the shadow amount, and bends the midpoint half of the
// way back to 1024.
void BuildProtectCurve(cToneCurve& curve, int32_t protectShadows, int32_t protectHighlights);

// How much each channel lacks against the brightest component of the picked
// colour, and the balance strength h that follows, per channel (red, green,
// blue).
struct ColorAnalysis {
  std::array<int32_t, 3> level;  // t = trunc(255 * component), 0..255
  std::array<int32_t, 3> k;      // trunc(10000 / (10 + t)), 37..1000
  int32_t kMin;
  std::array<int32_t, 3> lack;   // d = trunc(100 * k / kMin) - 100
  std::array<int32_t, 3> gain;   // g = trunc(80 * d / 100)
  std::array<int64_t, 3> h;      // 64-bit: a hostile balance amount overflows int32
};

ColorAnalysis AnalyzeColor(const double whiteColor[3], int32_t balanceAmount);

// A line steeper by a quarter of (h - 10) percent, a midtone bump of 3 * h,
// clamped and smoothed.
void BuildBalanceCurve(cToneCurve& curve, int64_t h);

// The lane forms' tables for the curves and the pull of `settings` (its own
// lane tables are not read).
void BuildLaneTables(LaneTables& lanes, const RenderSettings& settings);

}  // namespace neutralizer
