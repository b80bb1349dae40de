// The White Neutralizer's pixel arithmetic, the same for every code path and
// sample depth (framework/pixel_walk.h runs it): each channel through the
// protection curve and its own balance curve, then a pull toward the grey of
// the balanced pixel that grows the more the pixel resembles the picked
// colour. Pixel is the arithmetic as documented, one pixel at a time; Run
// gives exactly the same results for a whole run, eight pixels at a time in
// the SSE2 level's units and four at a time in the SSE level's.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "framework/kernel_level.h"
#include "framework/pixel_run.h"
#include "framework/run_mmx.h"
#include "framework/run_sse2.h"
#include "framework/sample_scale.h"
#include "module/ipm_records.h"
#include "white_color.h"

namespace neutralizer {

// The weight never exceeds 120 (its value at distance 0), so a larger cap
// changes nothing; below -2^19 every pixel that is not already grey leaves
// 0..2047 and clamps to the same end, and the mix products stay inside int32.
constexpr int64_t kMaxCap = 120;
constexpr int64_t kMinCap = -(int64_t(1) << 19);

// What a render derives once from the pull amount and the picked colour.
struct PullSettings {
  std::array<int32_t, 3> level;  // tR, tG, tB
  int32_t meanLevel;             // pm
  int32_t cap;                   // upper limit of the weight, in percent
  int32_t spread;                // tolerance of the distance
};

inline PullSettings MakePullSettings(int32_t neutralizeAmount, const double whiteColor[3]) {
  PullSettings s{};
  s.level = ColorLevels(whiteColor);
  s.meanLevel = (s.level[0] + s.level[1] + s.level[2]) / 3;
  const int64_t amount = neutralizeAmount;
  const int64_t cap = std::min(2 * amount, amount / 2 + 50);
  s.cap = int32_t(std::clamp(cap, kMinCap, kMaxCap));
  // For amounts of 0 and below the cap is 0 or negative and alone decides the
  // weight, whatever the distance; there a spread of zero or less (amounts of
  // -50 and below) is replaced by 1, which changes no result.
  s.spread = int32_t(std::clamp<int64_t>(amount + 50, 1, INT32_MAX));
  return s;
}

// What a render hands to its level's kernel.
struct RenderSettings {
  const int32_t* protect;  // protectCurve, at index 0
  const int32_t* red;      // redBalanceCurve, at index 0
  const int32_t* green;    // greenBalanceCurve, at index 0
  const int32_t* blue;     // blueBalanceCurve, at index 0
  PullSettings settings;
};

// Renders `request` with the kernel of Level, defined in that level's unit
// (white_neutralizer_kernel.cpp).
template <class Level, class Sample>
int32_t Render(ipmHost* host, const ipmRenderRequest& request, const RenderSettings& settings);

inline namespace IPM_LEVEL_NAMESPACE {

#if defined(IPM_RUN_LANES)
// floor(y / 25) = (y * kMixMultiplier) >> 20 for every y = mix / 32 of the
// eight-lane form's 8-bit stores (mixes up to 100 * 2047).
constexpr uint32_t kMixMultiplier = 41944;
constexpr bool MixQuotientsExact() {
  for (uint32_t y = 0; y <= 100 * ipm::kWorkMax / 32; ++y) {
    if ((y * kMixMultiplier) >> 20 != y / 25) return false;
  }
  return true;
}
static_assert(MixQuotientsExact(), "the 8-bit mixes' quotients are exact");
#endif

struct PixelOp : RenderSettings {
  void BeginRow(int32_t) {}

  // D: how far the protected pixel is from the picked colour, in 8-bit
  // levels of red minus blue, red minus green and brightness. The brightness
  // term divides by 224, so it stays near the picked colour's mean level.
  int32_t Distance(int32_t pR, int32_t pG, int32_t pB) const {
    const std::array<int32_t, 3>& t = settings.level;
    const int32_t aRB = 2 * ((pR - pB) / 8 - (t[0] - t[2]));
    const int32_t aRG = 2 * ((pR - pG) / 8 - (t[0] - t[1]));
    const int32_t aL = (pR + pG + pB) / 224 - settings.meanLevel;
    return std::abs(aRB) + std::abs(aRG) + std::abs(aL);
  }

  // W: the share in percent of the grey in the output.
  int32_t Weight(int32_t distance) const {
    int32_t w = 120 - 40 * distance / settings.spread;
    if (w < 0) w = 0;
    if (w > settings.cap) w = settings.cap;
    return w;
  }

  void Pixel(int32_t r, int32_t g, int32_t b, int32_t out[3]) const {
    const int32_t pR = protect[r];
    const int32_t pG = protect[g];
    const int32_t pB = protect[b];
    const int32_t qR = red[pR];
    const int32_t qG = green[pG];
    const int32_t qB = blue[pB];
    const int32_t grey = (qR + qG + qB) / 3;
    const int32_t w = Weight(Distance(pR, pG, pB));
    const int32_t greyPart = w * grey;
    const int32_t keep = 100 - w;
    out[0] = ipm::ClampWork((greyPart + keep * qR) / 100);
    out[1] = ipm::ClampWork((greyPart + keep * qG) / 100);
    out[2] = ipm::ClampWork((greyPart + keep * qB) / 100);
  }

  // n pixels of a run inside one source tile: samples at s0, s1, s2 (one
  // sample apart), results to d0, d1, d2 on the sample scale.
  template <class Sample>
  void Run(const uint8_t* s0, const uint8_t* s1, const uint8_t* s2, Sample* d0, Sample* d1,
           Sample* d2, int32_t n) {
#if defined(IPM_RUN_LANES)
    constexpr bool kWide = sizeof(Sample) == 2;
    if (!lanes.built[kWide]) lanes.Build(*this, kWide);
#endif
#if defined(IPM_RUN_SSE2)
    if (lanes.usable) {
      ipm::sse2::ChunkedRun<kChunk>(s0, s1, s2, d0, d1, d2, n, [&](auto... chunk) { Chunk(chunk...); });
      return;
    }
#elif defined(IPM_RUN_MMX)
    // Four lanes hold no division of 32-bit values: only convex mixes.
    if (lanes.usable && lanes.convex) {
      ipm::mmx::MmxRun<kChunk>(s0, s1, s2, d0, d1, d2, n, [&](auto... chunk) { ChunkMmx(chunk...); });
      return;
    }
#endif
    ipm::RunPixelByPixel(*this, s0, s1, s2, d0, d1, d2, n);
  }

#if defined(IPM_RUN_LANES)
  // Pixels per pass of a lane form: its buffers stay in the first-level cache.
  static constexpr int32_t kChunk = 128;
  // The largest distance: |aRB|, |aRG| <= 2 * (255 + 255), |aL| <= 255.
  static constexpr int32_t kMaxDistance = 2295;

  // What the eight-lane form reads, made from the op's own curves and
  // settings at its first run (one render's worth): per channel, a table
  // from the sample straight to both the protected value p and its balanced
  // value q (p in the low, q in the high 16 bits), so that one look-up
  // brings both; and the weight of every distance.
  struct Lanes {
    bool built[2] = {false, false};  // the tables for 8-bit and 16-bit samples
    // The protection curve maps 0..2047 into 0..2047, the balance curves
    // hold 0..2047 there, and every weight and 100 - weight fit 16 bits:
    // then every look-up stays in its table and every product in 32 bits.
    bool usable = false;
    // Every weight lies in 0..100 (the cap of amounts up to 100 does): then
    // each mix is a sum of two non-negative products no larger than 100 *
    // 2047, and its quotient needs no sign and no clamp.
    bool convex = false;
    int32_t bySample[3][256];            // 8-bit samples u: at 8 u
    int32_t byWork[3][ipm::kWorkMax + 1];  // working-scale values
    int16_t weight[kMaxDistance + 1];

    void Build(const PixelOp& op, bool sixteenBit) {
      if (!built[0] && !built[1]) {
        usable = true;
        convex = true;
        for (int32_t x = 0; x <= ipm::kWorkMax; ++x) {
          const int32_t v = op.protect[x];
          usable = usable && v >= 0 && v <= ipm::kWorkMax;
          for (const int32_t* curve : {op.red, op.green, op.blue}) {
            usable = usable && curve[x] >= 0 && curve[x] <= ipm::kWorkMax;
          }
        }
        for (int32_t d = 0; d <= kMaxDistance; ++d) {
          const int32_t w = op.Weight(d);
          usable = usable && w >= -32000 && w <= 120;
          convex = convex && w >= 0 && w <= 100;
          weight[d] = int16_t(std::clamp(w, -32000, 120));
        }
      }
      built[sixteenBit ? 1 : 0] = true;
      if (!usable) return;
      const int32_t* balance[3] = {op.red, op.green, op.blue};
      auto entry = [&](int c, int32_t x) {
        const int32_t p = op.protect[x];
        return int32_t(uint32_t(p) | uint32_t(balance[c][p]) << 16);
      };
      for (int c = 0; c < 3; ++c) {
        if (sixteenBit) {
          for (int32_t x = 0; x <= ipm::kWorkMax; ++x) byWork[c][x] = entry(c, x);
        } else {
          for (int32_t u = 0; u < 256; ++u) bySample[c][u] = entry(c, 8 * u);
        }
      }
    }
  };
  Lanes lanes = {};
#endif

#if defined(IPM_RUN_SSE2)
  // Pixel for `count` pixels (a multiple of 8, at most kChunk), exactly,
  // when the lane tables are usable. The look-ups go in passes of their own
  // between the vector passes.
  template <class Sample>
  void Chunk(const uint8_t* s0, const uint8_t* s1, const uint8_t* s2, Sample* d0, Sample* d1,
             Sample* d2, int32_t count) const {
    using namespace ipm::sse2;
    constexpr int32_t kBytes = int32_t(sizeof(Sample));
    alignas(16) int32_t pq[3][kChunk];
    alignas(16) int16_t x[kChunk], distance[kChunk], w[kChunk];
    auto at = [](int16_t* a, int32_t i) { return reinterpret_cast<__m128i*>(a + i); };
    const uint8_t* source[3] = {s0, s1, s2};
    for (int c = 0; c < 3; ++c) {
      if constexpr (kBytes == 1) {
        GatherBytes32(lanes.bySample[c], source[c], pq[c], count);
      } else {
        for (int32_t i = 0; i < count; i += 8) {
          _mm_store_si128(at(x, i), LoadWork<Sample>(source[c] + i * kBytes));
        }
        GatherRun32(lanes.byWork[c], x, pq[c], count);
      }
    }

    const std::array<int32_t, 3>& t = settings.level;
    const __m128i redBlue = _mm_set1_epi16(int16_t(t[0] - t[2]));
    const __m128i redGreen = _mm_set1_epi16(int16_t(t[0] - t[1]));
    const __m128i meanLevel = _mm_set1_epi16(int16_t(settings.meanLevel));
    for (int32_t i = 0; i < count; i += 8) {
      __m128i pR, pG, pB, q;
      SplitHalves(pq[0] + i, &pR, &q);
      SplitHalves(pq[1] + i, &pG, &q);
      SplitHalves(pq[2] + i, &pB, &q);
      const __m128i aRB = _mm_slli_epi16(_mm_sub_epi16(DivideTruncating<3>(_mm_sub_epi16(pR, pB)), redBlue), 1);
      const __m128i aRG = _mm_slli_epi16(_mm_sub_epi16(DivideTruncating<3>(_mm_sub_epi16(pR, pG)), redGreen), 1);
      // sum / 224 = (sum >> 5) / 7, and y / 7 = (y * 9363) >> 16 for y < 4096.
      const __m128i sum = _mm_add_epi16(_mm_add_epi16(pR, pG), pB);
      const __m128i aL = _mm_sub_epi16(
          _mm_mulhi_epu16(_mm_srli_epi16(sum, 5), _mm_set1_epi16(9363)), meanLevel);
      const __m128i d = _mm_add_epi16(_mm_add_epi16(Magnitude(aRB), Magnitude(aRG)), Magnitude(aL));
      _mm_store_si128(at(distance, i), d);
    }
    GatherRun(lanes.weight, distance, w, count);

    Sample* destination[3] = {d0, d1, d2};
    for (int32_t i = 0; i < count; i += 8) {
      __m128i p, qs[3];
      for (int c = 0; c < 3; ++c) SplitHalves(pq[c] + i, &p, &qs[c]);
      // sum / 3 = (sum * 43691) >> 17 for every sum below 2^17.
      const __m128i sum = _mm_add_epi16(_mm_add_epi16(qs[0], qs[1]), qs[2]);
      const __m128i grey = _mm_srli_epi16(_mm_mulhi_epu16(sum, _mm_set1_epi16(-21845)), 1);
      const __m128i weight = _mm_load_si128(at(w, i));
      const __m128i keep = _mm_sub_epi16(_mm_set1_epi16(100), weight);
      // (w * grey + keep * q) per lane: pairs (grey, q) against (w, keep).
      const __m128i pairsLow = _mm_unpacklo_epi16(weight, keep);
      const __m128i pairsHigh = _mm_unpackhi_epi16(weight, keep);
      for (int c = 0; c < 3; ++c) {
        const __m128i low = _mm_madd_epi16(_mm_unpacklo_epi16(grey, qs[c]), pairsLow);
        const __m128i high = _mm_madd_epi16(_mm_unpackhi_epi16(grey, qs[c]), pairsHigh);
        if (lanes.convex) {
          StoreMix(destination[c] + i, low, high);
        } else {
          // Narrowing saturates quotients beyond 16 bits, which clamp to the
          // same end of 0..2047 as they would unsaturated.
          const __m128i v = Narrow(DivideTruncating32<100>(low), DivideTruncating32<100>(high));
          StoreClamped(destination[c] + i, v);
        }
      }
    }
  }

  // The eight 32-bit mixes v in 0..100 * 2047 of `low` and `high`, divided
  // by 100 and stored as samples. Floors of floors of quotients are floors
  // of the whole quotient, so both forms stay in 16-bit lanes: 16-bit
  // samples take floor(floor(v / 4) / 5) / 5, v / 4 being below 2^16, whose
  // low halves, sign extended, pass the signed pack unchanged; 8-bit samples
  // take floor(v / 100) >> 3 = floor(floor(v / 32) / 25), v / 32 being below
  // 6400 (kMixMultiplier, checked where it is defined).
  static void StoreMix(uint8_t* d, __m128i low, __m128i high) {
    const __m128i y = _mm_packs_epi32(_mm_srai_epi32(low, 5), _mm_srai_epi32(high, 5));
    const __m128i q = _mm_srli_epi16(
        _mm_mulhi_epu16(y, _mm_set1_epi16(int16_t(uint16_t(kMixMultiplier)))), 4);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(q, _mm_setzero_si128()));
  }
  static void StoreMix(uint16_t* d, __m128i low, __m128i high) {
    using namespace ipm::sse2;
    auto quarter = [](__m128i v) { return _mm_srai_epi32(_mm_slli_epi32(v, 14), 16); };
    const __m128i quarters = _mm_packs_epi32(quarter(low), quarter(high));
    StoreWork(d, DivideUnsigned16<5>(DivideUnsigned16<5>(quarters)));
  }

  // |v| for signed 16-bit lanes above -32768.
  static __m128i Magnitude(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }
#endif

#if defined(IPM_RUN_MMX)
  // Chunk four lanes at a time in MMX registers, step for step, for convex
  // mixes (lanes.convex).
  template <class Sample>
  void ChunkMmx(const uint8_t* s0, const uint8_t* s1, const uint8_t* s2, Sample* d0, Sample* d1,
                Sample* d2, int32_t count) const {
    using namespace ipm::mmx;
    constexpr int32_t kBytes = int32_t(sizeof(Sample));
    alignas(8) int32_t pq[3][kChunk];
    alignas(8) int16_t x[kChunk], distance[kChunk], w[kChunk];
    const uint8_t* source[3] = {s0, s1, s2};
    for (int c = 0; c < 3; ++c) {
      if constexpr (kBytes == 1) {
        GatherBytes32(lanes.bySample[c], source[c], pq[c], count);
      } else {
        for (int32_t i = 0; i < count; i += 4) Store(x + i, LoadWork<Sample>(source[c] + i * kBytes));
        GatherRun32(lanes.byWork[c], x, pq[c], count);
      }
    }

    const std::array<int32_t, 3>& t = settings.level;
    const __m64 redBlue = _mm_set1_pi16(int16_t(t[0] - t[2]));
    const __m64 redGreen = _mm_set1_pi16(int16_t(t[0] - t[1]));
    const __m64 meanLevel = _mm_set1_pi16(int16_t(settings.meanLevel));
    for (int32_t i = 0; i < count; i += 4) {
      __m64 pR, pG, pB, q;
      SplitHalves(pq[0] + i, &pR, &q);
      SplitHalves(pq[1] + i, &pG, &q);
      SplitHalves(pq[2] + i, &pB, &q);
      const __m64 aRB = _mm_slli_pi16(_mm_sub_pi16(DivideTruncating<3>(_mm_sub_pi16(pR, pB)), redBlue), 1);
      const __m64 aRG = _mm_slli_pi16(_mm_sub_pi16(DivideTruncating<3>(_mm_sub_pi16(pR, pG)), redGreen), 1);
      const __m64 sum = _mm_add_pi16(_mm_add_pi16(pR, pG), pB);
      const __m64 aL = _mm_sub_pi16(_mm_mulhi_pu16(_mm_srli_pi16(sum, 5), _mm_set1_pi16(9363)), meanLevel);
      Store(distance + i, _mm_add_pi16(_mm_add_pi16(Magnitude(aRB), Magnitude(aRG)), Magnitude(aL)));
    }
    GatherRun(lanes.weight, distance, w, count);

    Sample* destination[3] = {d0, d1, d2};
    for (int32_t i = 0; i < count; i += 4) {
      __m64 p, qs[3];
      for (int c = 0; c < 3; ++c) SplitHalves(pq[c] + i, &p, &qs[c]);
      const __m64 sum = _mm_add_pi16(_mm_add_pi16(qs[0], qs[1]), qs[2]);
      const __m64 grey = _mm_srli_pi16(_mm_mulhi_pu16(sum, _mm_set1_pi16(-21845)), 1);
      const __m64 weight = Load(w + i);
      const __m64 keep = _mm_sub_pi16(_mm_set1_pi16(100), weight);
      const __m64 pairsLow = _mm_unpacklo_pi16(weight, keep);
      const __m64 pairsHigh = _mm_unpackhi_pi16(weight, keep);
      for (int c = 0; c < 3; ++c) {
        const __m64 low = _mm_madd_pi16(_mm_unpacklo_pi16(grey, qs[c]), pairsLow);
        const __m64 high = _mm_madd_pi16(_mm_unpackhi_pi16(grey, qs[c]), pairsHigh);
        StoreMixMmx(destination[c] + i, low, high);
      }
    }
  }

  // StoreMix for four lanes.
  static void StoreMixMmx(uint8_t* d, __m64 low, __m64 high) {
    const __m64 y = _mm_packs_pi32(_mm_srai_pi32(low, 5), _mm_srai_pi32(high, 5));
    const __m64 q = _mm_srli_pi16(_mm_mulhi_pu16(y, _mm_set1_pi16(int16_t(uint16_t(kMixMultiplier)))), 4);
    const int32_t bytes = _mm_cvtsi64_si32(_mm_packs_pu16(q, _mm_setzero_si64()));
    std::memcpy(d, &bytes, sizeof bytes);
  }
  static void StoreMixMmx(uint16_t* d, __m64 low, __m64 high) {
    using namespace ipm::mmx;
    auto quarter = [](__m64 v) { return _mm_srai_pi32(_mm_slli_pi32(v, 14), 16); };
    const __m64 quarters = _mm_packs_pi32(quarter(low), quarter(high));
    StoreWork(d, DivideUnsigned16<5>(DivideUnsigned16<5>(quarters)));
  }
#endif
};

}  // namespace IPM_LEVEL_NAMESPACE
}  // namespace neutralizer
