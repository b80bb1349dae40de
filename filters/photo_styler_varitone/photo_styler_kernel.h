// The Photo Styler Varitone's pixel arithmetic, the same for every code path
// and sample depth (framework/pixel_walk.h runs it): the input curve, a pull
// towards grey, one of seven style formulas over the style curve, and the
// colour strength. The steps are separate functions so that each can be
// checked on its own; PixelOp chains them. Its Run gives exactly the same
// results for a whole run, eight pixels at a time in the SSE2 level's units.
#pragma once

#include <algorithm>
#include <cstdint>

#include "framework/kernel_level.h"
#include "framework/lane_factors.h"
#include "framework/pixel_run.h"
#include "framework/run_sse2.h"
#include "framework/sample_scale.h"
#include "module/ipm_records.h"

namespace photo_styler {

constexpr int32_t kStyleCount = 7;

struct Rgb {
  int32_t r, g, b;
};

// k = 80 + 2 * amount / 3: 80 at amount 0, 140 at the default 90, 146 at 100.
// The tables hold 0..2047 after Prepare and their own index (-2048..4094)
// before it, so styled values lie within -2815..4861 and their distances from
// the luminance stay below 7700; limited to +-2^18, k keeps every product
// inside int32. Beyond that limit any nonzero distance already saturates the
// output, so the limit changes no pixel.
inline int32_t StrengthFactor(int32_t amount) {
  constexpr int64_t kLimit = int64_t(1) << 18;
  return int32_t(std::clamp<int64_t>(80 + 2 * int64_t(amount) / 3, -kLimit, kLimit));
}

// What the eight-lane form reads, made with the curves (BuildLaneTables,
// photo_styler_curves.h): 16-bit copies of the input curve (by 8-bit sample and by working-scale
// value) and of the whole style curve, and the strength's quotient.
struct LaneTables {
  static constexpr int32_t kStyleEntries = 4094 + 2048 + 1;

  // Both curves hold 0..2047 (the input curve over 0..2047, the style
  // curve everywhere), the style is one of the seven, and 0 <= k <= 32767:
  // then styled values lie within -256..2303 and every product in 32 bits.
  bool usable = false;
  int16_t inputBySample[256];         // input[8 u]
  int16_t input[ipm::kWorkMax + 1];
  int16_t style[kStyleEntries];       // from index -2048
  // (c - L2) k / 50 for |c - L2| <= 2559 (styled values and their
  // luminance lie within -256..2303) as a scaled quotient, where k allows
  // one (k up to 320, every amount up to 360).
  bool shortStrength = false;
  ipm::ScaledQuotientFactors strength;
};

// What a render hands to its level's kernel.
struct RenderSettings {
  const int32_t* input;  // inputCurve, at index 0
  const int32_t* style;  // styleCurve, at index 0
  int32_t styleIndex;    // the "popup" value
  int32_t k;             // StrengthFactor(amount)
  const LaneTables* lanes;  // for the lane form; without them it runs pixel by pixel
};

// Renders `request` with the kernel of Level, defined in that level's unit
// (photo_styler_kernel.cpp).
template <class Level, class Sample>
int32_t Render(ipmHost* host, const ipmRenderRequest& request, const RenderSettings& settings);

inline namespace IPM_LEVEL_NAMESPACE {

// (r + 2g + b) / 4. The sum is never negative for the input values; for
// styled values it may be, with tables other than Prepare's, and the
// arithmetic shift then floors, which is still defined.
inline int32_t Luminance(int32_t r, int32_t g, int32_t b) { return (r + 2 * g + b) >> 2; }

// A channel pulled to 60 % of its distance from grey; 3/5 truncates exactly
// as 60/100 does.
inline int32_t PullToGrey(int32_t c, int32_t L) { return L + 3 * (c - L) / 5; }

// Step of the strength: the distance from the styled luminance times k/50,
// not yet clamped.
inline int32_t Strengthen(int32_t c, int32_t L2, int32_t k) { return L2 + (c - L2) * k / 50; }

// The style formulas on the pulled colour d with its luminance L, looking up
// `curve` (styleCurve at index 0). Any style outside 0..6 leaves d as it is.
// The formulas stay inside the table for any tables Prepare builds; the index
// is held to the table's range all the same, so no content can make a
// look-up leave it. Always inlined: returned from a call, the three values
// go through memory, which without vector registers (the portable levels)
// the caller then reads back in a wider load than they were stored with, a
// stall of the store forwarding on every pixel (half the portable level's
// speed on x86-64).
[[gnu::always_inline]] inline Rgb ApplyStyle(int32_t style, Rgb d, int32_t L, const int32_t* curve) {
  auto S = [curve](int32_t i) { return curve[std::clamp(i, -2048, 4094)]; };
  int32_t r, g, b;
  switch (style) {
    case 0: {
      const int32_t r1 = S(d.r);
      g = S(d.g);
      b = S((d.b - r1) / 3 + g);
      r = r1 + g / 8 - b / 8;
      break;
    }
    case 1:
      r = S(2 * d.r - L - d.g / 8 + d.b / 8);
      g = S(d.g + r / 8 - d.b / 8);
      b = S(d.b);
      break;
    case 2:
      g = S((d.b + 2 * d.g) / 3);
      b = S(d.b);
      r = S(d.r) + g / 4 - g / 3;
      break;
    case 3:
      g = S(d.g);
      r = S(d.r);
      b = S((g + 2 * d.b) / 3);
      break;
    case 4:
      r = S(d.r);
      b = S(d.b + d.b / 8 - r / 5);
      g = S(d.g) - b / 8 + r / 8;
      break;
    case 5: {
      const int32_t r1 = S(d.r);
      b = S(d.b);
      g = S(d.g + (d.g - r1) / 3);
      r = r1 + g / 8 - b / 8;
      break;
    }
    case 6:
      r = S(d.r + (d.g - d.b) / 3);
      b = S(4 * d.b / 5);  // 8/10, reduced
      g = S(9 * d.g / 10) + r / 8 - b / 8;
      break;
    default:
      return d;
  }
  return {r, g, b};
}

struct PixelOp : RenderSettings {
  void BeginRow(int32_t) {}

  void Pixel(int32_t vR, int32_t vG, int32_t vB, int32_t out[3]) const {
    const int32_t aR = input[vR];
    const int32_t aG = input[vG];
    const int32_t aB = input[vB];
    const int32_t L = Luminance(aR, aG, aB);
    const Rgb d{PullToGrey(aR, L), PullToGrey(aG, L), PullToGrey(aB, L)};
    const Rgb s = ApplyStyle(styleIndex, d, L, style);
    const int32_t L2 = Luminance(s.r, s.g, s.b);
    out[0] = ipm::ClampWork(Strengthen(s.r, L2, k));
    out[1] = ipm::ClampWork(Strengthen(s.g, L2, k));
    out[2] = ipm::ClampWork(Strengthen(s.b, L2, k));
  }

  // n pixels of a run inside one source tile: samples at s0, s1, s2 (one
  // sample apart), results to d0, d1, d2 on the sample scale.
  template <class Sample>
  void Run(const uint8_t* s0, const uint8_t* s1, const uint8_t* s2, Sample* d0, Sample* d1,
           Sample* d2, int32_t n) const {
#if defined(IPM_RUN_SSE2)
    if (lanes != nullptr && lanes->usable) {
      ipm::sse2::ChunkedRun<kChunk>(s0, s1, s2, d0, d1, d2, n, [&](auto... chunk) { Chunk(chunk...); });
      return;
    }
#endif
    ipm::RunPixelByPixel(*this, s0, s1, s2, d0, d1, d2, n);
  }

#if defined(IPM_RUN_SSE2)
  // Pixels per pass of Chunk: its buffers stay in the first-level cache.
  static constexpr int32_t kChunk = 128;
  template <class Sample>
  void Chunk(const uint8_t* s0, const uint8_t* s1, const uint8_t* s2, Sample* d0, Sample* d1,
             Sample* d2, int32_t count) const {
    switch (styleIndex) {
      case 0: return Styled<0>(s0, s1, s2, d0, d1, d2, count);
      case 1: return Styled<1>(s0, s1, s2, d0, d1, d2, count);
      case 2: return Styled<2>(s0, s1, s2, d0, d1, d2, count);
      case 3: return Styled<3>(s0, s1, s2, d0, d1, d2, count);
      case 4: return Styled<4>(s0, s1, s2, d0, d1, d2, count);
      case 5: return Styled<5>(s0, s1, s2, d0, d1, d2, count);
      default: return Styled<6>(s0, s1, s2, d0, d1, d2, count);
    }
  }

  // Pixel for `count` pixels (a multiple of 8, at most kChunk) in style
  // kStyle, exactly, when the lane tables are usable. The style curve's
  // look-ups go in passes of their own: first those that need only the
  // pulled colour, then (for the styles that chain them) those that need
  // an earlier look-up.
  template <int kStyle, class Sample>
  void Styled(const uint8_t* s0, const uint8_t* s1, const uint8_t* s2, Sample* d0, Sample* d1,
              Sample* d2, int32_t count) const {
    using namespace ipm::sse2;
    constexpr int32_t kBytes = int32_t(sizeof(Sample));
    // a: the input curve's values; d: pulled; e, f: the style look-ups of
    // the first and second pass (indices in ie, iF); x: the working values.
    alignas(16) int16_t a[3][kChunk], d[3][kChunk], x[kChunk];
    alignas(16) int16_t ie[3][kChunk], e[3][kChunk], iF[kChunk], f[kChunk];
    const ScaledQuotient strength(lanes->strength);
    auto at = [](const int16_t* p, int32_t i) {
      return reinterpret_cast<__m128i*>(const_cast<int16_t*>(p) + i);
    };
    auto load = [&](const int16_t* p, int32_t i) { return _mm_load_si128(at(p, i)); };
    const uint8_t* source[3] = {s0, s1, s2};
    for (int c = 0; c < 3; ++c) {
      if constexpr (kBytes == 1) {
        GatherBytes(lanes->inputBySample, source[c], a[c], count);
      } else {
        for (int32_t i = 0; i < count; i += 8) {
          _mm_store_si128(at(x, i), LoadWork<Sample>(source[c] + i * kBytes));
        }
        GatherRun(lanes->input, x, a[c], count);
      }
    }
    const int16_t* curve = lanes->style + 2048;
    // The indices need no clamp here, unlike the scalar look-up's: with both
    // curves in 0..2047 (the lanes are usable only then) the pulled values lie
    // in 0..2047 (each between its curve value and L), and every style's
    // indices within -700..2800, well inside the table's -2048..4094.
    //
    // Pulled colour, and the indices of the first pass.
    for (int32_t i = 0; i < count; i += 8) {
      const __m128i aR = load(a[0], i), aG = load(a[1], i), aB = load(a[2], i);
      const __m128i L = _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(aR, _mm_slli_epi16(aG, 1)), aB), 2);
      __m128i pulled[3];
      const __m128i as[3] = {aR, aG, aB};
      for (int c = 0; c < 3; ++c) {
        // L + 3 (c - L) / 5 (3/5 truncates as 60/100 does).
        const __m128i t = _mm_sub_epi16(as[c], L);
        pulled[c] = _mm_add_epi16(L, DivideTruncating16<5>(_mm_add_epi16(_mm_slli_epi16(t, 1), t)));
        _mm_store_si128(at(d[c], i), pulled[c]);
      }
      const __m128i dr = pulled[0], dg = pulled[1], db = pulled[2];
      __m128i i0 = dr, i1 = dg, i2 = db;
      if constexpr (kStyle == 1) {
        // 2 d.r - L - d.g / 8 + d.b / 8
        i0 = _mm_add_epi16(_mm_sub_epi16(_mm_sub_epi16(_mm_slli_epi16(dr, 1), L), DivideTruncating<3>(dg)),
                           DivideTruncating<3>(db));
        i1 = db;
      } else if constexpr (kStyle == 2) {
        // (d.b + 2 d.g) / 3, never negative
        i0 = DivideUnsigned16<3>(_mm_add_epi16(db, _mm_slli_epi16(dg, 1)));
        i1 = db;
        i2 = dr;
      } else if constexpr (kStyle == 4 || kStyle == 3) {
        i0 = dr;
        i1 = dg;
      } else if constexpr (kStyle == 5) {
        i0 = dr;
        i1 = db;
      } else if constexpr (kStyle == 6) {
        // d.r + (d.g - d.b) / 3, 4 d.b / 5 (8/10 reduced), 9 d.g / 10
        i0 = _mm_add_epi16(dr, DivideTruncating16<3>(_mm_sub_epi16(dg, db)));
        i1 = DivideUnsigned16<5>(_mm_slli_epi16(db, 2));
        i2 = DivideUnsigned16<10>(_mm_add_epi16(_mm_slli_epi16(dg, 3), dg));
      }
      _mm_store_si128(at(ie[0], i), i0);
      _mm_store_si128(at(ie[1], i), i1);
      if constexpr (kStyle == 2 || kStyle == 6) _mm_store_si128(at(ie[2], i), i2);
    }
    constexpr int kFirstLookups = (kStyle == 2 || kStyle == 6) ? 3 : 2;
    for (int j = 0; j < kFirstLookups; ++j) GatherRun(curve, ie[j], e[j], count);

    // The second pass, for the styles whose last look-up needs an earlier one.
    if constexpr (kStyle != 2 && kStyle != 6) {
      for (int32_t i = 0; i < count; i += 8) {
        const __m128i dr = load(d[0], i), dg = load(d[1], i), db = load(d[2], i);
        const __m128i first = load(e[0], i), second = load(e[1], i);
        __m128i index;
        if constexpr (kStyle == 0) {
          // b = S((d.b - r1) / 3 + g)
          index = _mm_add_epi16(DivideTruncating16<3>(_mm_sub_epi16(db, first)), second);
        } else if constexpr (kStyle == 1) {
          // g = S(d.g + r / 8 - d.b / 8)
          index = _mm_sub_epi16(_mm_add_epi16(dg, DivideTruncating<3>(first)), DivideTruncating<3>(db));
        } else if constexpr (kStyle == 3) {
          // b = S((g + 2 d.b) / 3), never negative
          index = DivideUnsigned16<3>(_mm_add_epi16(second, _mm_slli_epi16(db, 1)));
        } else if constexpr (kStyle == 4) {
          // b = S(d.b + d.b / 8 - r / 5)
          index = _mm_sub_epi16(_mm_add_epi16(db, DivideTruncating<3>(db)), DivideUnsigned16<5>(first));
        } else {
          // g = S(d.g + (d.g - r1) / 3)
          index = _mm_add_epi16(dg, DivideTruncating16<3>(_mm_sub_epi16(dg, first)));
        }
        (void)dr;
        _mm_store_si128(at(iF, i), index);
      }
      GatherRun(curve, iF, f, count);
    }

    // The style's last arithmetic, then the strength.
    const __m128i k16 = _mm_set1_epi16(int16_t(k));
    Sample* destination[3] = {d0, d1, d2};
    for (int32_t i = 0; i < count; i += 8) {
      __m128i r, g, b;
      const __m128i first = load(e[0], i), second = load(e[1], i);
      if constexpr (kStyle == 0) {
        g = second;
        b = load(f, i);
        r = _mm_sub_epi16(_mm_add_epi16(first, DivideTruncating<3>(g)), DivideTruncating<3>(b));
      } else if constexpr (kStyle == 1) {
        r = first;
        b = second;
        g = load(f, i);
      } else if constexpr (kStyle == 2) {
        g = first;
        b = second;
        // S(d.r) + g / 4 - g / 3, g never negative
        r = _mm_sub_epi16(_mm_add_epi16(load(e[2], i), _mm_srli_epi16(g, 2)), DivideUnsigned16<3>(g));
      } else if constexpr (kStyle == 3) {
        r = first;
        g = second;
        b = load(f, i);
      } else if constexpr (kStyle == 4) {
        r = first;
        b = load(f, i);
        g = _mm_add_epi16(_mm_sub_epi16(second, DivideTruncating<3>(b)), DivideTruncating<3>(r));
      } else if constexpr (kStyle == 5) {
        b = second;
        g = load(f, i);
        r = _mm_sub_epi16(_mm_add_epi16(first, DivideTruncating<3>(g)), DivideTruncating<3>(b));
      } else {
        r = first;
        b = second;
        g = _mm_sub_epi16(_mm_add_epi16(load(e[2], i), DivideTruncating<3>(r)), DivideTruncating<3>(b));
      }
      const __m128i L2 = _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(r, _mm_slli_epi16(g, 1)), b), 2);
      const __m128i styled[3] = {r, g, b};
      for (int c = 0; c < 3; ++c) {
        // L2 + (c - L2) k / 50; k is never negative here. Beyond the short
        // form, by the magnitude of (c - L2): quotients beyond 16 bits
        // saturate, and so does the sum: either way the channel clamps to the
        // same end of 0..2047.
        const __m128i delta = _mm_sub_epi16(styled[c], L2);
        __m128i signedQ;
        if (lanes->shortStrength) {
          signedQ = strength.Apply(delta);
        } else {
          const __m128i sign = _mm_srai_epi16(delta, 15);
          const __m128i magnitude = _mm_sub_epi16(_mm_xor_si128(delta, sign), sign);
          const __m128i lo = _mm_mullo_epi16(magnitude, k16), hi = _mm_mulhi_epu16(magnitude, k16);
          const __m128i q = Narrow(DivideUnsigned32<50>(_mm_unpacklo_epi16(lo, hi)),
                                   DivideUnsigned32<50>(_mm_unpackhi_epi16(lo, hi)));
          signedQ = _mm_sub_epi16(_mm_xor_si128(q, sign), sign);
        }
        StoreClamped(destination[c] + i, _mm_adds_epi16(L2, signedQ));
      }
    }
  }
#endif
};

}  // namespace IPM_LEVEL_NAMESPACE
}  // namespace photo_styler
