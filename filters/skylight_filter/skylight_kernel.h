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
#include "framework/run_mmx.h"
#include "framework/run_sse2.h"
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

  // n pixels of a run inside one source tile: samples at s0, s1, s2 (one
  // sample apart), results to d0, d1, d2 on the sample scale.
  template <class Sample>
  void Run(const uint8_t* s0, const uint8_t* s1, const uint8_t* s2, Sample* d0, Sample* d1,
           Sample* d2, int32_t n) const {
    // Tables in range and a weight in 0..128: the lane forms apply.
    [[maybe_unused]] const bool lanes = tables->inRange && weight >= 0 && weight <= 128;
#if defined(IPM_RUN_SSE2)
    if (lanes) {
      ipm::sse2::ChunkedRun<kChunk>(s0, s1, s2, d0, d1, d2, n, [&](auto... chunk) { Chunk(chunk...); });
      return;
    }
#elif defined(IPM_RUN_MMX)
    if (lanes) {
      ipm::mmx::MmxRun<kChunk>(s0, s1, s2, d0, d1, d2, n, [&](auto... chunk) { ChunkMmx(chunk...); });
      return;
    }
#endif
    ipm::RunPixelByPixel(*this, s0, s1, s2, d0, d1, d2, n);
  }

  // Pixels per pass of a lane form: its buffers stay in the first-level cache.
  static constexpr int32_t kChunk = 128;

#if defined(IPM_RUN_SSE2)
  // Pixel for `count` pixels (a multiple of 8, at most kChunk), exactly,
  // for tables in range and a weight in 0..128. Every intermediate fits 16
  // bits: samples and means 0..2047, distances from the mean -1364..1365,
  // indices -327..3186.
  //
  // The look-ups go in passes of their own between the vector passes: SSE2
  // has no gather, and a scalar load and store per entry costs less than
  // moving every lane in and out of a vector register.
  template <class Sample>
  void Chunk(const uint8_t* s0, const uint8_t* s1, const uint8_t* s2, Sample* d0, Sample* d1,
             Sample* d2, int32_t count) const {
    using namespace ipm::sse2;
    constexpr int32_t kBytes = int32_t(sizeof(Sample));
    alignas(16) int16_t mean[kChunk], warm[kChunk], iR[kChunk], iG[kChunk], iB[kChunk];
    alignas(16) int16_t cR[kChunk], cG[kChunk], cB[kChunk];
    auto at = [](int16_t* p, int32_t i) { return reinterpret_cast<__m128i*>(p + i); };

    for (int32_t i = 0; i < count; i += 8) {
      const int32_t o = i * kBytes;
      const __m128i sum = _mm_add_epi16(_mm_add_epi16(LoadWork<Sample>(s0 + o), LoadWork<Sample>(s1 + o)),
                                        LoadWork<Sample>(s2 + o));
      // sum / 3 = (sum * 43691) >> 17 for every sum below 2^17.
      _mm_store_si128(at(mean, i), _mm_srli_epi16(_mm_mulhi_epu16(sum, _mm_set1_epi16(-21845)), 1));
    }
    GatherRun(tables->warmth, mean, warm, count);

    for (int32_t i = 0; i < count; i += 8) {
      const int32_t o = i * kBytes;
      const __m128i r = LoadWork<Sample>(s0 + o);
      const __m128i g = LoadWork<Sample>(s1 + o);
      const __m128i b = LoadWork<Sample>(s2 + o);
      const __m128i m = _mm_load_si128(at(mean, i));
      const __m128i a = _mm_load_si128(at(warm, i));
      // 4a / 13 = (a * 40330) >> 17 and a / 13 = (a * 5042) >> 16, both
      // exact for a in 0..2047.
      const __m128i warmRed = _mm_srli_epi16(_mm_mulhi_epu16(a, _mm_set1_epi16(-25206)), 1);
      const __m128i warmRest = _mm_mulhi_epu16(a, _mm_set1_epi16(5042));
      // With d = x - m, the truncating quotients split off their whole
      // part: 25d/16 = d + 9d/16 and 3d/2 = d + d/2 (the parts share d's
      // sign), and m + d = x.
      const __m128i dR = _mm_sub_epi16(r, m);
      const __m128i dG = _mm_sub_epi16(g, m);
      const __m128i dB = _mm_sub_epi16(b, m);
      const __m128i nineR = _mm_add_epi16(_mm_slli_epi16(dR, 3), dR);
      const __m128i fifteenB = _mm_sub_epi16(_mm_slli_epi16(dB, 4), dB);
      _mm_store_si128(at(iR, i), _mm_add_epi16(_mm_add_epi16(r, DivideTruncating<4>(nineR)), warmRed));
      _mm_store_si128(at(iG, i), _mm_add_epi16(_mm_add_epi16(g, DivideTruncating<1>(dG)), warmRest));
      _mm_store_si128(at(iB, i),
                      _mm_sub_epi16(_mm_add_epi16(m, DivideTruncating<3>(fifteenB)), warmRest));
    }
    const int16_t* curve = tables->contrast - cToneCurve::kFirst;
    GatherRun(curve, iR, cR, count);
    GatherRun(curve, iG, cG, count);
    GatherRun(curve, iB, cB, count);

    const __m128i weights = _mm_set1_epi32(int32_t(uint32_t(keep) << 16 | uint32_t(weight)));
    for (int32_t i = 0; i < count; i += 8) {
      const int32_t o = i * kBytes;
      Store(d0 + i, _mm_load_si128(at(cR, i)), LoadWork<Sample>(s0 + o), weights);
      Store(d1 + i, _mm_load_si128(at(cG, i)), LoadWork<Sample>(s1 + o), weights);
      Store(d2 + i, _mm_load_si128(at(cB, i)), LoadWork<Sample>(s2 + o), weights);
    }
  }

  // (c * weight + x * keep) >> 7, in 0..2047 here, to the sample scale.
  static void Store(uint8_t* d, __m128i c, __m128i x, __m128i weights) {
    __m128i low, high;
    ipm::sse2::MixWide(c, x, weights, &low, &high);
    // floor(floor(v / 128) / 8) = floor(v / 1024): one shift for both.
    const __m128i v = _mm_packs_epi32(_mm_srai_epi32(low, 10), _mm_srai_epi32(high, 10));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(v, _mm_setzero_si128()));
  }
  static void Store(uint16_t* d, __m128i c, __m128i x, __m128i weights) {
    __m128i low, high;
    ipm::sse2::MixWide(c, x, weights, &low, &high);
    ipm::sse2::StoreWork(d, _mm_packs_epi32(_mm_srai_epi32(low, 7), _mm_srai_epi32(high, 7)));
  }
#endif

#if defined(IPM_RUN_MMX)
  // Chunk four lanes at a time in MMX registers, step for step: the same
  // bounds, multipliers and look-up passes.
  template <class Sample>
  void ChunkMmx(const uint8_t* s0, const uint8_t* s1, const uint8_t* s2, Sample* d0, Sample* d1,
                Sample* d2, int32_t count) const {
    using namespace ipm::mmx;
    constexpr int32_t kBytes = int32_t(sizeof(Sample));
    alignas(8) int16_t mean[kChunk], warm[kChunk], iR[kChunk], iG[kChunk], iB[kChunk];
    alignas(8) int16_t cR[kChunk], cG[kChunk], cB[kChunk];

    for (int32_t i = 0; i < count; i += 4) {
      const int32_t o = i * kBytes;
      const __m64 sum = _mm_add_pi16(_mm_add_pi16(LoadWork<Sample>(s0 + o), LoadWork<Sample>(s1 + o)),
                                     LoadWork<Sample>(s2 + o));
      Store(mean + i, _mm_srli_pi16(_mm_mulhi_pu16(sum, _mm_set1_pi16(-21845)), 1));
    }
    GatherRun(tables->warmth, mean, warm, count);

    for (int32_t i = 0; i < count; i += 4) {
      const int32_t o = i * kBytes;
      const __m64 r = LoadWork<Sample>(s0 + o);
      const __m64 g = LoadWork<Sample>(s1 + o);
      const __m64 b = LoadWork<Sample>(s2 + o);
      const __m64 m = Load(mean + i);
      const __m64 a = Load(warm + i);
      const __m64 warmRed = _mm_srli_pi16(_mm_mulhi_pu16(a, _mm_set1_pi16(-25206)), 1);
      const __m64 warmRest = _mm_mulhi_pu16(a, _mm_set1_pi16(5042));
      const __m64 dR = _mm_sub_pi16(r, m);
      const __m64 dG = _mm_sub_pi16(g, m);
      const __m64 dB = _mm_sub_pi16(b, m);
      const __m64 nineR = _mm_add_pi16(_mm_slli_pi16(dR, 3), dR);
      const __m64 fifteenB = _mm_sub_pi16(_mm_slli_pi16(dB, 4), dB);
      Store(iR + i, _mm_add_pi16(_mm_add_pi16(r, DivideTruncating<4>(nineR)), warmRed));
      Store(iG + i, _mm_add_pi16(_mm_add_pi16(g, DivideTruncating<1>(dG)), warmRest));
      Store(iB + i, _mm_sub_pi16(_mm_add_pi16(m, DivideTruncating<3>(fifteenB)), warmRest));
    }
    const int16_t* curve = tables->contrast - cToneCurve::kFirst;
    GatherRun(curve, iR, cR, count);
    GatherRun(curve, iG, cG, count);
    GatherRun(curve, iB, cB, count);

    const __m64 weights = _mm_set_pi16(int16_t(keep), int16_t(weight), int16_t(keep), int16_t(weight));
    for (int32_t i = 0; i < count; i += 4) {
      const int32_t o = i * kBytes;
      StoreMmx(d0 + i, Load(cR + i), LoadWork<Sample>(s0 + o), weights);
      StoreMmx(d1 + i, Load(cG + i), LoadWork<Sample>(s1 + o), weights);
      StoreMmx(d2 + i, Load(cB + i), LoadWork<Sample>(s2 + o), weights);
    }
  }

  // Store for four lanes.
  static void StoreMmx(uint8_t* d, __m64 c, __m64 x, __m64 weights) {
    __m64 low, high;
    ipm::mmx::MixWide(c, x, weights, &low, &high);
    const __m64 v = _mm_packs_pi32(_mm_srai_pi32(low, 10), _mm_srai_pi32(high, 10));
    const int32_t bytes = _mm_cvtsi64_si32(_mm_packs_pu16(v, _mm_setzero_si64()));
    std::memcpy(d, &bytes, sizeof bytes);
  }
  static void StoreMmx(uint16_t* d, __m64 c, __m64 x, __m64 weights) {
    __m64 low, high;
    ipm::mmx::MixWide(c, x, weights, &low, &high);
    ipm::mmx::StoreWork(d, _mm_packs_pi32(_mm_srai_pi32(low, 7), _mm_srai_pi32(high, 7)));
  }
#endif
};

}  // namespace IPM_LEVEL_NAMESPACE
}  // namespace skylight
