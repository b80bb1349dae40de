// The Skylight Filter's pixel arithmetic, the same for every code path and
// sample depth (framework/pixel_walk.h runs it). Pixel is the arithmetic as
// documented, one pixel at a time; Run gives exactly the same results for a
// whole run, eight pixels at a time in the SSE2 level's units and four at a
// time in the SSE level's.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "framework/kernel_level.h"
#include "framework/pixel_run.h"
#include "framework/run_lanes.h"
#include "framework/sample_scale.h"
#include "framework/tone_curve.h"
#include "module/ipm_records.h"

namespace skylight {

// The mix weight out of 128 for a strength in percent. Strengths outside
// 0..100 extrapolate the mix; the weight is limited where the products of the
// mix would leave the int32 range.
inline int32_t MixWeight(int32_t strength) {
  constexpr int64_t kLimit = int64_t(1) << 19;
  return int32_t(std::clamp<int64_t>(int64_t(strength) * 128 / 100, -kLimit, kLimit));
}

// 16-bit copies of the two curves, made whenever they are built: the run
// form reads them eight lanes at a time, and both together (16 KB) stay in
// the first-level cache where the two int32 curves (48 KB) do not.
struct RunTables {
  static constexpr int32_t kMeans = ipm::kWorkMax + 1;  // grey means 0..2047

  int16_t contrast[cToneCurve::kSize];  // contrastCurve from index kFirst
  int16_t warmth[kMeans];               // warmthCurve over the grey means
  // Every contrast entry lies in 0..2047 and every warmth entry used in
  // 0..2047: then a mix weight in 0..128 keeps every result in 0..2047
  // without clamping, and the reciprocal divisions of Run are exact.
  bool inRange = false;

  void Build(const cToneCurve& contrastCurve, const cToneCurve& warmthCurve) {
    inRange = true;
    for (int32_t i = cToneCurve::kFirst; i <= cToneCurve::kLast; ++i) {
      const int32_t v = contrastCurve[i];
      inRange = inRange && v >= 0 && v <= ipm::kWorkMax;
      contrast[i - cToneCurve::kFirst] = int16_t(std::clamp(v, 0, int32_t(ipm::kWorkMax)));
    }
    for (int32_t m = 0; m < kMeans; ++m) {
      const int32_t v = warmthCurve[m];
      inRange = inRange && v >= 0 && v <= ipm::kWorkMax;
      warmth[m] = int16_t(std::clamp(v, 0, int32_t(ipm::kWorkMax)));
    }
  }
};

// What a render hands to its level's kernel.
struct RenderSettings {
  const int32_t* contrast;  // contrastCurve, at index 0
  const int32_t* warmth;    // warmthCurve, at index 0
  int32_t weight;           // s, 0..128 for strengths 0..100
  int32_t keep;             // 128 - s
  const RunTables* tables;  // the same curves as 16-bit copies
};

// Renders `request` with the kernel of Level, defined in that level's unit
// (skylight_kernel.cpp).
template <class Level, class Sample>
int32_t Render(ipmHost* host, const ipmRenderRequest& request, const RenderSettings& settings);

inline namespace IPM_LEVEL_NAMESPACE {

struct PixelOp : RenderSettings {
  void BeginRow(int32_t) {}

  // The quotients are those of the documented formulas, in reduced form:
  // 125/80 = 25/16, 120/80 = 3/2, 150/80 = 15/8, 8/26 = 4/13, 2/26 = 1/13
  // truncate identically; samples and warmth entries are never negative,
  // so their quotients are taken unsigned.
  void Pixel(int32_t r, int32_t g, int32_t b, int32_t out[3]) const {
    const auto m = int32_t(uint32_t(r + g + b) / 3u);
    const auto a = uint32_t(warmth[m]);
    const auto warmRed = int32_t(4u * a / 13u);
    const auto warmRest = int32_t(a / 13u);
    const int32_t iR = m + 25 * (r - m) / 16 + warmRed;
    const int32_t iG = m + 3 * (g - m) / 2 + warmRest;
    const int32_t iB = m + 15 * (b - m) / 8 - warmRest;
    // >> 7 on a signed value: an arithmetic shift, floor division by 128.
    out[0] = ipm::ClampWork((contrast[iR] * weight + r * keep) >> 7);
    out[1] = ipm::ClampWork((contrast[iG] * weight + g * keep) >> 7);
    out[2] = ipm::ClampWork((contrast[iB] * weight + b * keep) >> 7);
  }

  // The whole-run form, in the lanes of this unit where they hold.
  template <class Sample>
  void Run(const uint8_t* s0, const uint8_t* s1, const uint8_t* s2, Sample* d0, Sample* d1,
           Sample* d2, int32_t n) const {
    ipm::RunInLanes(*this, s0, s1, s2, d0, d1, d2, n);
  }

#if defined(IPM_RUN_LANES)
  static constexpr int32_t kChunk = ipm::kLaneChunk;

  bool LanesHold() const { return tables->inRange && weight >= 0 && weight <= 128; }

  // Pixel for `count` pixels (a multiple of the lanes, at most kChunk),
  // exactly, for tables in range and a weight in 0..128. Every intermediate
  // fits 16 bits: samples and means 0..2047, distances from the mean
  // -1364..1365, indices -327..3186.
  //
  // The look-ups go in passes of their own between the vector passes: there
  // is no gather, and a scalar load and store per entry costs less than
  // moving every lane in and out of a vector register.
  template <class L, class Sample>
  void Chunk(const uint8_t* s0, const uint8_t* s1, const uint8_t* s2, Sample* d0, Sample* d1,
             Sample* d2, int32_t count) const {
    using V = typename L::V;
    constexpr int32_t kBytes = int32_t(sizeof(Sample));
    alignas(16) int16_t mean[kChunk], warm[kChunk], iR[kChunk], iG[kChunk], iB[kChunk];
    alignas(16) int16_t cR[kChunk], cG[kChunk], cB[kChunk];

    for (int32_t i = 0; i < count; i += L::kWidth) {
      const int32_t o = i * kBytes;
      const V sum = L::Add(L::Add(L::template LoadWork<Sample>(s0 + o), L::template LoadWork<Sample>(s1 + o)),
                           L::template LoadWork<Sample>(s2 + o));
      // sum / 3 = (sum * 43691) >> 17 for every sum below 2^17.
      L::Store(mean + i, L::template ShiftRight<1>(L::MulHigh(sum, L::Set(43691))));
    }
    L::Gather(tables->warmth, mean, warm, count);

    for (int32_t i = 0; i < count; i += L::kWidth) {
      const int32_t o = i * kBytes;
      const V r = L::template LoadWork<Sample>(s0 + o);
      const V g = L::template LoadWork<Sample>(s1 + o);
      const V b = L::template LoadWork<Sample>(s2 + o);
      const V m = L::Load(mean + i);
      const V a = L::Load(warm + i);
      // 4a / 13 = (a * 40330) >> 17 and a / 13 = (a * 5042) >> 16, both
      // exact for a in 0..2047.
      const V warmRed = L::template ShiftRight<1>(L::MulHigh(a, L::Set(40330)));
      const V warmRest = L::MulHigh(a, L::Set(5042));
      // With d = x - m, the truncating quotients split off their whole
      // part: 25d/16 = d + 9d/16 and 3d/2 = d + d/2 (the parts share d's
      // sign), and m + d = x.
      const V dR = L::Sub(r, m);
      const V dG = L::Sub(g, m);
      const V dB = L::Sub(b, m);
      const V nineR = L::Add(L::template ShiftLeft<3>(dR), dR);
      const V fifteenB = L::Sub(L::template ShiftLeft<4>(dB), dB);
      L::Store(iR + i, L::Add(L::Add(r, L::template DivideTruncating<4>(nineR)), warmRed));
      L::Store(iG + i, L::Add(L::Add(g, L::template DivideTruncating<1>(dG)), warmRest));
      L::Store(iB + i, L::Sub(L::Add(m, L::template DivideTruncating<3>(fifteenB)), warmRest));
    }
    const int16_t* curve = tables->contrast - cToneCurve::kFirst;
    L::Gather(curve, iR, cR, count);
    L::Gather(curve, iG, cG, count);
    L::Gather(curve, iB, cB, count);

    const V weights = L::Pairs(weight, keep);
    for (int32_t i = 0; i < count; i += L::kWidth) {
      const int32_t o = i * kBytes;
      Store<L>(d0 + i, L::Load(cR + i), L::template LoadWork<Sample>(s0 + o), weights);
      Store<L>(d1 + i, L::Load(cG + i), L::template LoadWork<Sample>(s1 + o), weights);
      Store<L>(d2 + i, L::Load(cB + i), L::template LoadWork<Sample>(s2 + o), weights);
    }
  }

  // (c * weight + x * keep) >> 7, in 0..2047 here, to the sample scale.
  template <class L>
  static void Store(uint8_t* d, typename L::V c, typename L::V x, typename L::V weights) {
    typename L::V low, high;
    L::MixWide(c, x, weights, weights, &low, &high);
    // floor(floor(v / 128) / 8) = floor(v / 1024): one shift for both.
    L::StoreBytes(d, L::template Narrow<0, 10>(low, high));
  }
  template <class L>
  static void Store(uint16_t* d, typename L::V c, typename L::V x, typename L::V weights) {
    typename L::V low, high;
    L::MixWide(c, x, weights, weights, &low, &high);
    L::StoreWork(d, L::template Narrow<0, 7>(low, high));
  }
#endif
};

}  // namespace IPM_LEVEL_NAMESPACE
}  // namespace skylight
