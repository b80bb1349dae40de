// The Graduated Orange filter's pixel arithmetic, the same for every code
// path and sample depth (framework/pixel_walk.h runs it): a gradient
// position from the pixel's place in the whole picture plus a small dither,
// a tint weight for that position, and the tint's offsets weighted by the
// pixel's mean level and the strength. Pixel is the arithmetic as
// documented, one pixel at a time; Run gives exactly the same results for a
// whole run, eight pixels at a time in the SSE2 level's units.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "framework/kernel_level.h"
#include "framework/pixel_run.h"
#include "framework/run_sse2.h"
#include "framework/sample_scale.h"
#include "module/ipm_records.h"

namespace graduated_orange {

// The gradient's frame for one picture: centre, normaliser and direction.
struct Geometry {
  int32_t cx;
  int32_t cy;
  int32_t d;    // cx + cy; 1 for pictures without a usable centre distance
  int32_t sin;  // 1000 sin(theta), truncated
  int32_t cos;  // 1000 cos(theta), truncated
};

// theta is close to rotation + 90 degrees, so the default 180 puts the tint
// at the top. A picture at most 2 pixels wide and high has cx + cy = 0: its
// pixels all sit at the centre, so they take the centre's gradient position
// (the direction becomes 0 and the normaliser 1), as the middle of any
// larger picture does.
inline Geometry MakeGeometry(int32_t width, int32_t height, int32_t rotation) {
  Geometry g{};
  g.cx = int32_t((int64_t(width) - 1) / 2);
  g.cy = int32_t((int64_t(height) - 1) / 2);
  const int64_t d = int64_t(g.cx) + g.cy;
  if (d <= 0) {
    g.d = 1;
    return g;
  }
  g.d = int32_t(std::min<int64_t>(d, INT32_MAX));
  const double theta = ((double(rotation) - 50) * 47.2 / 180 + 36.7) / 15;
  g.sin = int32_t(1000 * std::sin(theta));
  g.cos = int32_t(1000 * std::cos(theta));
  return g;
}

// N / D matters only until the gradient position reaches its clamp: with
// the dither 0..5 and the +1021, any |N / D| >= 1028 pins it to 0 or 2048.
// N is therefore limited to +-1100 D before the division.
constexpr int64_t kQuotientReach = 1100;

// The largest tone weight any table can hand out: 66..199 once Prepare has
// run, the identity 0..2047 before.
constexpr int64_t kToneWeightBound = 2047;

// True when int32 arithmetic holds every product for this picture, strength
// and offset curves (largest magnitude `offsetBound` over weights 0..2048):
// k * offset, trunc(k * offset / 200) * strength and N / D. Otherwise the
// 64-bit op runs; both give the same pixels where both apply.
inline bool FitsInt32(const Geometry& geometry, int32_t strength, int64_t offsetBound) {
  const int64_t weighted = kToneWeightBound * offsetBound;
  const int64_t strengthMagnitude = strength < 0 ? -int64_t(strength) : int64_t(strength);
  return kQuotientReach * geometry.d <= INT32_MAX && weighted <= INT32_MAX &&
         (weighted / 200) * strengthMagnitude <= INT32_MAX;
}

// What the eight-lane form reads, made with the tables
// (BuildLaneTables, graduated_orange_curves.h): for each gradient position
// the three offsets it leads to, as one 64-bit entry, and the tone weight of
// each mean level as 16 bits.
struct LaneTables {
  static constexpr int32_t kPositions = 2049;  // gradient positions 0..2048

  // Every offset and tone weight fits 16 bits with tone weights >= 0, each
  // k * offset stays within 200 * 32767 (so its quotient fits 16 bits),
  // and the strength fits 16 bits: then every product fits 32 bits.
  bool usable = false;
  uint64_t tint[kPositions];  // offsets red | green << 16 | blue << 32
  int16_t tone[ipm::kWorkMax + 1];
  // Narrow as well: k * |offset| < 8 * 43699 and |term * strength| < 2^20,
  // where the two divisions can be taken on 16-bit magnitudes (below).
  bool narrow = false;
};

// What a render hands to its level's kernel.
struct RenderSettings {
  const int32_t* transition;  // each table at its entry for input 0
  const int32_t* toneWeight;
  const int32_t* offset[3];   // red, green, blue
  int32_t strength;
  Geometry geometry;
  int32_t firstColumn;  // rect.x
  uint32_t dither;      // generator state before the request's first pixel
  bool fitsInt32;       // FitsInt32 for these settings: the int32 op runs
  const LaneTables* lanes;  // for the lane form; without them it runs pixel by pixel
};

// Renders `request` with the kernel of Level, defined in that level's unit
// (graduated_orange_kernel.cpp).
template <class Level, class Sample>
int32_t Render(ipmHost* host, const ipmRenderRequest& request, const RenderSettings& settings);

inline namespace IPM_LEVEL_NAMESPACE {

// The dither: a linear congruential generator stepped once per pixel in
// raster order over the request, seeded with rect.x + rect.y.
inline uint32_t NextDither(uint32_t state) { return state * 214013u + 2531011u; }
inline int32_t DitherValue(uint32_t state) { return int32_t((state >> 16) & 32767u) % 6; }

// In the 64-bit op trunc(k * offset / 200) is limited to +-2^31 before it
// meets the strength, so its product stays inside int64. The limit changes
// no pixel: with any nonzero strength such a term adds more than 2^31 / 80
// levels, pinning the channel to 0 or 2047 either way.
constexpr int64_t kWideTermLimit = int64_t(1) << 31;

// Int is int32_t when FitsInt32 holds, int64_t otherwise.
template <class Int>
struct PixelOp : RenderSettings {
  static_assert(std::is_same_v<Int, int32_t> || std::is_same_v<Int, int64_t>);

  explicit PixelOp(const RenderSettings& settings) : RenderSettings(settings) {
#if defined(IPM_RUN_SSE2)
    // The quotient's step over one pixel and over eight, for this picture.
    const int64_t d = geometry.d;
    ipm::sse2::FloorDivide(8 * int64_t(geometry.cos), d, &stepQuotient, &stepRemainder);
    ipm::sse2::FloorDivide(geometry.cos, d, &pixelQuotient, &pixelRemainder);
#endif
  }

  int64_t n = 0;  // (x - cx) COS + (y - cy) SIN of the next pixel

  void BeginRow(int32_t y) {
    n = (int64_t(firstColumn) - geometry.cx) * geometry.cos +
        (int64_t(y) - geometry.cy) * geometry.sin;
  }

  // trunc(N / D), limited to +-kQuotientReach.
  int32_t Quotient() const {
    const int64_t reach = kQuotientReach * geometry.d;
    const int64_t limited = std::clamp(n, -reach, reach);
    if constexpr (std::is_same_v<Int, int32_t>) {
      return int32_t(limited) / geometry.d;
    } else {
      return int32_t(limited / geometry.d);
    }
  }

  void Pixel(int32_t r, int32_t g, int32_t b, int32_t out[3]) {
    dither = NextDither(dither);
    const int32_t position = std::clamp(DitherValue(dither) + Quotient() + 1021, 0, 2048);
    n += geometry.cos;
    const int32_t weight = transition[position];
    const Int k = toneWeight[(r + g + b) / 3];
    const int32_t in[3] = {r, g, b};
    for (int c = 0; c < 3; ++c) {
      Int term = k * offset[c][weight] / 200;
      if constexpr (std::is_same_v<Int, int64_t>) {
        term = std::clamp(term, -kWideTermLimit, kWideTermLimit);
      }
      const Int tinted = in[c] + term * strength / 80;
      out[c] = int32_t(std::clamp<Int>(tinted, 0, ipm::kWorkMax));
    }
  }

  // n pixels of a run inside one source tile: samples at s0, s1, s2 (one
  // sample apart), results to d0, d1, d2 on the sample scale. Carries the
  // dither and the position on exactly as n Pixel calls do.
  template <class Sample>
  void Run(const uint8_t* s0, const uint8_t* s1, const uint8_t* s2, Sample* d0, Sample* d1,
           Sample* d2, int32_t pixels) {
    constexpr int32_t kBytes = int32_t(sizeof(Sample));
    int32_t i = 0;
#if defined(IPM_RUN_SSE2)
    if constexpr (std::is_same_v<Int, int32_t>) {
      if (lanes != nullptr && lanes->usable) {
        bool lanesHold = true;
        while (i + 8 <= pixels) {
          const int32_t count = std::min(kChunk, (pixels - i) & ~7);
          lanesHold = Chunk(s0 + i * kBytes, s1 + i * kBytes, s2 + i * kBytes, d0 + i, d1 + i,
                            d2 + i, count, count);
          if (!lanesHold) break;
          i += count;
        }
        if (lanesHold && i < pixels) {
          const int32_t rest = pixels - i;
          const uint8_t* const tail[3] = {s0 + i * kBytes, s1 + i * kBytes, s2 + i * kBytes};
          bool done = false;
          ipm::sse2::PaddedTail(tail, d0 + i, d1 + i, d2 + i, rest, [&](auto& in, auto& out) {
            done = Chunk(in[0], in[1], in[2], out[0], out[1], out[2], 8, rest);
          });
          if (done) return;
        }
      }
    }
#endif
    ipm::RunPixelByPixel(*this, s0 + i * kBytes, s1 + i * kBytes, s2 + i * kBytes, d0 + i, d1 + i, d2 + i,
                         pixels - i);
  }

#if defined(IPM_RUN_SSE2)
  // Pixels per pass of Chunk: its buffers stay in the first-level cache.
  static constexpr int32_t kChunk = 128;
  // 8 cos = stepQuotient * d + stepRemainder, 0 <= stepRemainder < d, and
  // the same for one cos.
  int32_t stepQuotient = 0;
  int32_t stepRemainder = 0;
  int32_t pixelQuotient = 0;
  int32_t pixelRemainder = 0;

  // trunc(trunc(k * offset / 200) * strength / 80) for eight lanes, when the
  // lane tables are narrow. Both quotients go by magnitude, with the sign of
  // offset times strength put back at the end (k >= 0, and truncation is
  // symmetric). With x = k * |offset| < 8 * 43699, floor(x / 200) =
  // floor(floor(x / 8) / 25) and y / 25 = (y * 41944) >> 20 for y < 43699;
  // with T = that quotient times |strength| < 2^20, floor(T / 80) =
  // floor(floor(T / 16) / 5) and y / 5 = (y * 52429) >> 18 for every 16-bit
  // y. x / 8 and T / 16 fit 16 bits: they come straight from the two
  // halves of each product.
  static __m128i NarrowTint(__m128i k, __m128i offset, __m128i strengthMagnitude,
                            __m128i strengthSign) {
    const __m128i offsetSign = _mm_srai_epi16(offset, 15);
    const __m128i magnitude = _mm_sub_epi16(_mm_xor_si128(offset, offsetSign), offsetSign);
    const __m128i eighths = _mm_or_si128(_mm_slli_epi16(_mm_mulhi_epu16(k, magnitude), 13),
                                         _mm_srli_epi16(_mm_mullo_epi16(k, magnitude), 3));
    const __m128i term = _mm_srli_epi16(_mm_mulhi_epu16(eighths, _mm_set1_epi16(-23592)), 4);
    const __m128i sixteenths =
        _mm_or_si128(_mm_slli_epi16(_mm_mulhi_epu16(term, strengthMagnitude), 12),
                     _mm_srli_epi16(_mm_mullo_epi16(term, strengthMagnitude), 4));
    const __m128i add = _mm_srli_epi16(_mm_mulhi_epu16(sixteenths, _mm_set1_epi16(-13107)), 2);
    const __m128i sign = _mm_xor_si128(offsetSign, strengthSign);
    return _mm_sub_epi16(_mm_xor_si128(add, sign), sign);
  }

  // Pixel for `count` pixels (a multiple of 8, at most kChunk), exactly,
  // when the lane tables are usable and the quotients of these pixels stay
  // within +-2^30; false, with nothing done, when they do not. The dither
  // and the position move on by `valid` pixels (the first `valid` of
  // `count` are real, the others padding).
  template <class Sample>
  bool Chunk(const uint8_t* s0, const uint8_t* s1, const uint8_t* s2, Sample* d0, Sample* d1,
             Sample* d2, int32_t count, int32_t valid) {
    using namespace ipm::sse2;
    constexpr int32_t kBytes = int32_t(sizeof(Sample));
    const int64_t d = geometry.d;
    const int64_t last = n + int64_t(count - 1) * geometry.cos;
    if (std::max(n < 0 ? -n : n, last < 0 ? -last : last) >= (int64_t(1) << 30)) return false;

    // Lanes j = 0..7 start at pixel j: dither state and floor(n / d).
    DitherQuotientLanes carried(dither, n, d, pixelQuotient, pixelRemainder, stepQuotient, stepRemainder);
    alignas(16) int16_t position[kChunk], mean[kChunk], k[kChunk];
    alignas(16) uint64_t offsets[kChunk];
    auto at16 = [](int16_t* a, int32_t i) { return reinterpret_cast<__m128i*>(a + i); };
    for (int32_t i = 0; i < count; i += 8) {
      // ((state >> 16) & 32767) % 6, with x / 6 = (x * 43691) >> 18 for x < 2^15.
      const __m128i x = _mm_packs_epi32(_mm_srli_epi32(_mm_slli_epi32(carried.State(0), 1), 17),
                                        _mm_srli_epi32(_mm_slli_epi32(carried.State(1), 1), 17));
      const __m128i sixth = _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(-21845)), 2);
      const __m128i ditherValue = _mm_sub_epi16(x, _mm_mullo_epi16(sixth, _mm_set1_epi16(6)));
      // Quotients beyond +-32767 saturate and then clamp to +-1100 as
      // they would unsaturated.
      const __m128i q16 = _mm_packs_epi32(carried.Truncated(0), carried.Truncated(1));
      const __m128i limited = _mm_min_epi16(_mm_max_epi16(q16, _mm_set1_epi16(-1100)),
                                            _mm_set1_epi16(1100));
      const __m128i p = _mm_add_epi16(_mm_add_epi16(ditherValue, limited), _mm_set1_epi16(1021));
      _mm_store_si128(at16(position, i),
                      _mm_min_epi16(_mm_max_epi16(p, _mm_setzero_si128()), _mm_set1_epi16(2048)));

      const int32_t o = i * kBytes;
      const __m128i sum = _mm_add_epi16(_mm_add_epi16(LoadWork<Sample>(s0 + o), LoadWork<Sample>(s1 + o)),
                                        LoadWork<Sample>(s2 + o));
      // sum / 3 = (sum * 43691) >> 17 for every sum below 2^17.
      _mm_store_si128(at16(mean, i), _mm_srli_epi16(_mm_mulhi_epu16(sum, _mm_set1_epi16(-21845)), 1));

      carried.Advance();
    }
    GatherRun64(lanes->tint, position, offsets, count);
    GatherRun(lanes->tone, mean, k, count);

    const __m128i strength16 = _mm_set1_epi16(int16_t(strength));
    const __m128i strengthMagnitude = _mm_set1_epi16(int16_t(uint16_t(strength < 0 ? -strength : strength)));
    const __m128i strengthSign = _mm_set1_epi16(strength < 0 ? -1 : 0);
    const uint8_t* source[3] = {s0, s1, s2};
    Sample* destination[3] = {d0, d1, d2};
    for (int32_t i = 0; i < count; i += 8) {
      // Eight entries of three offsets each, into three vectors of eight.
      const __m128i e01 = _mm_load_si128(reinterpret_cast<const __m128i*>(offsets + i));
      const __m128i e23 = _mm_load_si128(reinterpret_cast<const __m128i*>(offsets + i + 2));
      const __m128i e45 = _mm_load_si128(reinterpret_cast<const __m128i*>(offsets + i + 4));
      const __m128i e67 = _mm_load_si128(reinterpret_cast<const __m128i*>(offsets + i + 6));
      const __m128i a = _mm_unpacklo_epi16(e01, e23), b = _mm_unpackhi_epi16(e01, e23);
      const __m128i c = _mm_unpacklo_epi16(e45, e67), e = _mm_unpackhi_epi16(e45, e67);
      // a: r0 r2 g0 g2 b0 b2 . .  b: r1 r3 g1 g3 b1 b3 . .
      const __m128i lo03 = _mm_unpacklo_epi16(a, b), hi03 = _mm_unpackhi_epi16(a, b);
      const __m128i lo47 = _mm_unpacklo_epi16(c, e), hi47 = _mm_unpackhi_epi16(c, e);
      // lo03: r0 r1 r2 r3 g0 g1 g2 g3  hi03: b0 b1 b2 b3 . . . .
      const __m128i off[3] = {_mm_unpacklo_epi64(lo03, lo47), _mm_unpackhi_epi64(lo03, lo47),
                              _mm_unpacklo_epi64(hi03, hi47)};
      const __m128i weight = _mm_load_si128(at16(k, i));
      if (lanes->narrow) {
        for (int ch = 0; ch < 3; ++ch) {
          const __m128i tinted = _mm_adds_epi16(LoadWork<Sample>(source[ch] + i * kBytes),
                                                NarrowTint(weight, off[ch], strengthMagnitude, strengthSign));
          StoreClamped(destination[ch] + i, tinted);
        }
        continue;
      }
      for (int ch = 0; ch < 3; ++ch) {
        __m128i low, high;
        MultiplyWide(weight, off[ch], &low, &high);
        const __m128i term = Narrow(DivideTruncating32<200>(low), DivideTruncating32<200>(high));
        MultiplyWide(term, strength16, &low, &high);
        // Quotients beyond 16 bits saturate, and so does the sum with the
        // sample: either way the channel clamps to the same end of 0..2047.
        const __m128i add = Narrow(DivideTruncating32<80>(low), DivideTruncating32<80>(high));
        const __m128i tinted = _mm_adds_epi16(LoadWork<Sample>(source[ch] + i * kBytes), add);
        StoreClamped(destination[ch] + i, tinted);
      }
    }
    // On as `valid` Pixel calls would have left it.
    if (valid == count) {
      dither = carried.LastState();
    } else {
      for (int32_t j = 0; j < valid; ++j) dither = NextDither(dither);
    }
    n += int64_t(valid) * geometry.cos;
    return true;
  }
#endif
};

}  // namespace IPM_LEVEL_NAMESPACE
}  // namespace graduated_orange
