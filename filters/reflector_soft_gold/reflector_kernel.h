// Reflector Soft Gold: the pixel arithmetic, the same for every code path
// and sample depth (framework/pixel_walk.h runs it with the blurred work
// image). A pixel is gained by a fill-light gain that follows its luminance
// and the brightness of its neighbourhood, warm (red most, blue least) with a
// lift of the shadows, shaped by the contrast curve, and blended over the
// input by the falloff weight. Pixel is the arithmetic as documented, one
// pixel at a time; Run gives exactly the same results for a whole run, eight
// pixels at a time in the SSE2 level's units.
#pragma once

#include <algorithm>
#include <cstdint>

#include "framework/kernel_level.h"
#include "framework/run_sse2.h"
#include "framework/sample_scale.h"
#include "module/ipm_records.h"
#include "reflector_falloff.h"

namespace reflector {

// Gain and opacity limits that keep every product of the pixel path inside
// int32 for any control value. For the gain limit the clamp changes no
// result: above 2^19 the local gain (below 35000) never reaches it and the
// lifts push every value to 3000; below -2^19 every value ends at -1000.
constexpr int64_t kGainLimit = int64_t(1) << 19;
// The opacity W × strength / 100 stays within ±2^19 for strengths within
// ±25600; beyond that the strength counts as ±25600.
constexpr int32_t kOpacityStrengthLimit = 25600;

// The range in which the contrast curve is read.
constexpr int32_t kLiftedMin = -1000;
constexpr int32_t kLiftedMax = 3000;

// k: the largest gain in percent, 100..800 for strengths 0..100.
inline int32_t MaxGain(int32_t strength) {
  return int32_t(std::clamp<int64_t>(7 * int64_t(strength) + 100, -kGainLimit, kGainLimit));
}

inline int32_t OpacityStrength(int32_t strength) {
  return std::clamp(strength, -kOpacityStrengthLimit, kOpacityStrengthLimit);
}

// What the eight-lane form reads, made with the tables (BuildLaneTables).
struct LaneTables {
  static constexpr int32_t kDivisors = ipm::kWorkMax + 5;  // bv + 4 and L + 4: 4..2051
  static constexpr int32_t kContrastEntries = kLiftedMax - kLiftedMin + 1;

  // Strengths 0..100 (gains 100..800 and opacities 0..2048) and tables in
  // their working ranges: then, with a falloff scale below 2^29, every
  // intermediate of the lane form fits the lanes it is given.
  bool usable = false;
  // floor(x / d) = (x * reciprocal) >> 33 (the reciprocals of BuildLaneTables).
  uint32_t byBlurredSample[256];            // of 8 u + 4, for 8-bit work samples
  uint32_t reciprocal[kDivisors];           // of d
  uint64_t byLuminance[ipm::kWorkMax + 1];  // of L + 4 | highlight[L] << 32
  int16_t contrast[kContrastEntries];       // from kLiftedMin
  int32_t quotientCap = 0;                  // local gain quotients from here on give k
};

// Everything a render derives once per call from the filter's settings.
struct RenderSettings {
  const int32_t* highlight;  // highlightCurve, at index 0
  const int32_t* contrast;   // contrastCurve, at index 0
  int32_t maxGain;           // k
  int32_t opacityStrength;   // strength, limited for the opacity
  Falloff falloff;
  const LaneTables* lanes;   // for the lane form; without them it runs pixel by pixel
};

// Settings without lane tables: an op made from them runs pixel by pixel.
inline RenderSettings MakeRenderSettings(const int32_t* highlight, const int32_t* contrast,
                                         int32_t imageWidth, int32_t imageHeight,
                                         int32_t lightAngle, int32_t gradientShift,
                                         int32_t gradientSpread, int32_t strength) {
  return {highlight, contrast, MaxGain(strength), OpacityStrength(strength),
          MakeFalloff(imageWidth, imageHeight, lightAngle, gradientShift, gradientSpread), nullptr};
}

// The lane form's tables for the settings' tables and strength (their
// falloff and lane tables are not read); made with the tables, in the
// filter's unit (reflector_soft_gold.cpp), never by a kernel.
void BuildLaneTables(LaneTables& lanes, const RenderSettings& settings);

// Renders `request` with the kernel of Level, defined in that level's unit
// (reflector_kernel.cpp); `workImage` holds the source blurred.
template <class Level, class Sample>
int32_t Render(ipmHost* host, const ipmRenderRequest& request, const RenderSettings& settings,
               ipmImage* workImage);

inline namespace IPM_LEVEL_NAMESPACE {

// The shadow lifts k/9, k/8, k/6 added to red, green and blue.
struct Lift {
  int32_t lift[3];
};

inline Lift LiftFor(int32_t maxGain) { return {{maxGain / 9, maxGain / 8, maxGain / 6}}; }

// The intermediate values of one pixel before the blend.
struct GainedPixel {
  int32_t luminance;  // L
  int32_t localGain;  // R, percent
  int32_t gain;       // F, percent
  int32_t lifted[3];  // S0, S1, S2, within -1000..3000
};

// c0..c2 the source and `blurredBlue` plane 2 of the work image, all on the
// working scale; `highlight` is highlightCurve at index 0.
inline GainedPixel GainPixel(int32_t c0, int32_t c1, int32_t c2, int32_t blurredBlue,
                             int32_t maxGain, const Lift& lift, const int32_t* highlight) {
  GainedPixel p;
  p.luminance = (c0 + 2 * c1 + c2) / 4;
  const int32_t l = p.luminance;
  // A pixel as bright as its neighbourhood is brought toward 1400 %; the
  // gain never darkens and never exceeds k.
  int32_t r = (l * 1400 / (blurredBlue + 4)) * 100 / (l + 4);
  r = std::max(r, 100);
  r = std::min(r, maxGain);
  p.localGain = r;
  // Bright pixels keep a gain near 100 %, dark ones take the local gain.
  const int32_t h = highlight[l];
  p.gain = (h * 100 + (2048 - h) * r) / 2048;
  const int32_t f = p.gain;
  p.lifted[0] = std::clamp(f * c0 / 100 + lift.lift[0], kLiftedMin, kLiftedMax);
  p.lifted[1] = std::clamp(f * c1 / 110 + lift.lift[1], kLiftedMin, kLiftedMax);
  p.lifted[2] = std::clamp(f * c2 / 120 + lift.lift[2], kLiftedMin, kLiftedMax);
  return p;
}

// A: the opacity of the processed pixel, 0..2048 for strengths 0..100.
inline int32_t Opacity(int32_t weight, int32_t opacityStrength) {
  return weight * opacityStrength / 100;
}

// The processed value `shaped` over the input `c` with opacity `a` out of 2048.
inline int32_t Blend(int32_t shaped, int32_t a, int32_t c) {
  return ipm::ClampWork((shaped * a + (2048 - a) * c) / 2048);
}

class PixelOp {
 public:
  // `rectX`, `rectY`: the request's rectangle origin, where rows start and
  // the dither is seeded.
  PixelOp(const RenderSettings& settings, int32_t rectX, int32_t rectY)
      : s_(settings), rectX_(rectX), dither_(Dither::ForRectangle(rectX, rectY)) {
#if defined(IPM_RUN_SSE2)
    PrepareLanes();
#endif
  }

  void BeginRow(int32_t y) {
    lift_ = LiftFor(s_.maxGain);
    distance_ = Distance(s_.falloff, rectX_, y);
  }

  void Pixel(int32_t c0, int32_t c1, int32_t c2, int32_t blurredBlue, int32_t out[3]) {
    const GainedPixel p = GainPixel(c0, c1, c2, blurredBlue, s_.maxGain, lift_, s_.highlight);
    const int32_t r = dither_.Next();
    const int32_t w = FalloffWeight(distance_, s_.falloff.scale, s_.falloff.shift, r);
    const int32_t a = Opacity(w, s_.opacityStrength);
    out[0] = Blend(s_.contrast[p.lifted[0]], a, c0);
    out[1] = Blend(s_.contrast[p.lifted[1]], a, c1);
    out[2] = Blend(s_.contrast[p.lifted[2]], a, c2);
    distance_ += s_.falloff.direction.cs;
  }

  // n pixels of a run inside one source tile, with the work image's plane 2
  // at `blurred`, all one sample apart; results to d0, d1, d2 on the sample
  // scale. Carries the dither and the distance on as n Pixel calls do.
  template <class Sample>
  void Run(const uint8_t* s0, const uint8_t* s1, const uint8_t* s2, const uint8_t* blurred,
           Sample* d0, Sample* d1, Sample* d2, int32_t n) {
    constexpr int32_t kBytes = int32_t(sizeof(Sample));
    int32_t i = 0;
#if defined(IPM_RUN_SSE2)
    if (lanesUsable_) {
      bool lanesHold = true;
      while (i + 8 <= n) {
        const int32_t count = std::min(kChunk, (n - i) & ~7);
        lanesHold = Chunk(s0 + i * kBytes, s1 + i * kBytes, s2 + i * kBytes, blurred + i * kBytes,
                          d0 + i, d1 + i, d2 + i, count, count);
        if (!lanesHold) break;
        i += count;
      }
      if (lanesHold && i < n) {
        const int32_t rest = n - i;
        const uint8_t* const tail[4] = {s0 + i * kBytes, s1 + i * kBytes, s2 + i * kBytes,
                                        blurred + i * kBytes};
        bool done = false;
        ipm::sse2::PaddedTail(tail, d0 + i, d1 + i, d2 + i, rest, [&](auto& in, auto& out) {
          done = Chunk(in[0], in[1], in[2], in[3], out[0], out[1], out[2], 8, rest);
        });
        if (done) return;
      }
    }
#endif
    using Scale = ipm::SampleScale<Sample>;
    for (; i < n; ++i) {
      int32_t out[3];
      Pixel(Scale::In(s0 + i * kBytes), Scale::In(s1 + i * kBytes), Scale::In(s2 + i * kBytes),
            Scale::In(blurred + i * kBytes), out);
      d0[i] = Scale::Out(out[0]);
      d1[i] = Scale::Out(out[1]);
      d2[i] = Scale::Out(out[2]);
    }
  }

 private:
#if defined(IPM_RUN_SSE2)
  static constexpr int32_t kChunk = 128;

  // What the lane form derives from this render's falloff: whether its
  // scale lets the lanes hold the steps, the shift term, and the steps of
  // floor(N / D) over one pixel and over eight.
  void PrepareLanes() {
    const int64_t d = s_.falloff.scale;
    lanesUsable_ = s_.lanes != nullptr && s_.lanes->usable && d >= 1 && d < (int64_t(1) << 29);
    if (!lanesUsable_) return;
    shiftTerm_ = int32_t(std::clamp<int64_t>(s_.falloff.shift + kCentreWeight, -(int64_t(1) << 30) - 8,
                                             (int64_t(1) << 30) + 2056));
    ipm::sse2::FloorDivide(8 * int64_t(s_.falloff.direction.cs), d, &stepQuotient_, &stepRemainder_);
    ipm::sse2::FloorDivide(s_.falloff.direction.cs, d, &pixelQuotient_, &pixelRemainder_);
  }

  // (x * m) >> 33 for four 32-bit lanes: x below 4188302, m a reciprocal.
  static __m128i DivideByReciprocal(__m128i x, __m128i m) {
    const __m128i even = _mm_srli_epi64(_mm_mul_epu32(x, m), 33);
    const __m128i odd = _mm_srli_epi64(_mm_mul_epu32(_mm_srli_epi64(x, 32), _mm_srli_epi64(m, 32)), 33);
    return _mm_or_si128(even, _mm_slli_epi64(odd, 32));
  }

  // min(a, b) for signed 32-bit lanes.
  static __m128i Min32(__m128i a, __m128i b) {
    const __m128i aLarger = _mm_cmpgt_epi32(a, b);
    return _mm_or_si128(_mm_and_si128(aLarger, b), _mm_andnot_si128(aLarger, a));
  }

  // Pixel for `count` pixels (a multiple of 8, at most kChunk), exactly,
  // when the lane tables are usable and the falloff steps of these pixels
  // stay within +-2^30; false, with nothing done, when they do not. The
  // dither and the distance move on by `valid` pixels (the first `valid`
  // of `count` are real, the others padding).
  template <class Sample>
  bool Chunk(const uint8_t* s0, const uint8_t* s1, const uint8_t* s2, const uint8_t* blurred,
             Sample* d0, Sample* d1, Sample* d2, int32_t count, int32_t valid) {
    using namespace ipm::sse2;
    constexpr int32_t kBytes = int32_t(sizeof(Sample));
    const LaneTables& t = *s_.lanes;
    const int64_t d = s_.falloff.scale;
    const int32_t cs = s_.falloff.direction.cs;
    const int64_t last = distance_ + int64_t(count - 1) * cs;
    const int64_t reach = int64_t(1) << 30;
    if (distance_ <= -reach || distance_ >= reach || last <= -reach || last >= reach) return false;

    // Lanes j = 0..7 start at pixel j: dither state and floor(N / D).
    DitherQuotientLanes carried(dither_.State(), distance_, d, pixelQuotient_, pixelRemainder_, stepQuotient_,
                                stepRemainder_);
    const __m128i shiftTerm = _mm_set1_epi32(shiftTerm_);
    const __m128i opacity = _mm_set1_epi16(int16_t(s_.opacityStrength));

    alignas(16) int16_t luminance[kChunk], blurIndex[kChunk], a[kChunk];
    alignas(16) int16_t lifted[3][kChunk], shaped[3][kChunk];
    alignas(16) uint32_t blurReciprocal[kChunk];
    alignas(16) uint64_t byLuminance[kChunk];
    auto at16 = [](int16_t* p, int32_t i) { return reinterpret_cast<__m128i*>(p + i); };
    const uint8_t* source[3] = {s0, s1, s2};

    // Luminance, the work image's index, and the opacity of each pixel.
    for (int32_t i = 0; i < count; i += 8) {
      const int32_t o = i * kBytes;
      const __m128i c0 = LoadWork<Sample>(s0 + o), c1 = LoadWork<Sample>(s1 + o);
      const __m128i c2 = LoadWork<Sample>(s2 + o);
      _mm_store_si128(at16(luminance, i),
                      _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(c0, _mm_slli_epi16(c1, 1)), c2), 2));
      if constexpr (kBytes == 2) {
        _mm_store_si128(at16(blurIndex, i), _mm_add_epi16(LoadWork<Sample>(blurred + o), _mm_set1_epi16(4)));
      }
      // W = clamp(trunc(N / D) + r + shift + 1022, 0, 2048), r = bits 16, 17
      // of the dither state. Sums beyond 16 bits saturate and clamp as they
      // would.
      auto weight = [&](int half) {
        const __m128i dither = _mm_and_si128(_mm_srli_epi32(carried.State(half), 16), _mm_set1_epi32(3));
        return _mm_add_epi32(_mm_add_epi32(carried.Truncated(half), dither), shiftTerm);
      };
      const __m128i w = _mm_min_epi16(
          _mm_max_epi16(_mm_packs_epi32(weight(0), weight(1)),
                        _mm_setzero_si128()),
          _mm_set1_epi16(kFullWeight));
      // A = W * strength / 100, W * strength <= 204800.
      __m128i low, high;
      MultiplyWide(w, opacity, &low, &high);
      _mm_store_si128(at16(a, i), Narrow(DivideUnsigned32<100>(low), DivideUnsigned32<100>(high)));

      carried.Advance();
    }
    if constexpr (kBytes == 1) {
      GatherBytes32(reinterpret_cast<const int32_t*>(t.byBlurredSample), blurred,
                    reinterpret_cast<int32_t*>(blurReciprocal), count);
    } else {
      GatherRun32(reinterpret_cast<const int32_t*>(t.reciprocal), blurIndex,
                  reinterpret_cast<int32_t*>(blurReciprocal), count);
    }
    GatherRun64(t.byLuminance, luminance, byLuminance, count);

    // Local gain, gain, and the lifted values S0, S1, S2.
    const __m128i cap = _mm_set1_epi32(t.quotientCap);
    const __m128i maxGain = _mm_set1_epi16(int16_t(s_.maxGain));
    for (int32_t i = 0; i < count; i += 8) {
      const __m128i l = _mm_load_si128(at16(luminance, i));
      __m128i lo, hi;
      MultiplyWide(l, _mm_set1_epi16(1400), &lo, &hi);
      const __m128i mb0 = _mm_load_si128(reinterpret_cast<const __m128i*>(blurReciprocal + i));
      const __m128i mb1 = _mm_load_si128(reinterpret_cast<const __m128i*>(blurReciprocal + i + 4));
      // q1 = L * 1400 / (bv + 4), no larger than the cap: beyond it the
      // local gain is k either way, and below it 100 q1 < 2^21.
      const __m128i q1 = Narrow(Min32(DivideByReciprocal(lo, mb0), cap),
                                Min32(DivideByReciprocal(hi, mb1), cap));
      MultiplyWide(q1, _mm_set1_epi16(100), &lo, &hi);
      // byLuminance: reciprocal of L + 4 in the low, highlight in the high
      // half of each 64-bit entry; two entries per vector.
      const __m128i e0 = _mm_load_si128(reinterpret_cast<const __m128i*>(byLuminance + i));
      const __m128i e1 = _mm_load_si128(reinterpret_cast<const __m128i*>(byLuminance + i + 2));
      const __m128i e2 = _mm_load_si128(reinterpret_cast<const __m128i*>(byLuminance + i + 4));
      const __m128i e3 = _mm_load_si128(reinterpret_cast<const __m128i*>(byLuminance + i + 6));
      auto lows = [](__m128i x, __m128i y) {
        return _mm_unpacklo_epi64(_mm_shuffle_epi32(x, _MM_SHUFFLE(3, 1, 2, 0)),
                                  _mm_shuffle_epi32(y, _MM_SHUFFLE(3, 1, 2, 0)));
      };
      auto highs = [](__m128i x, __m128i y) {
        return _mm_unpackhi_epi64(_mm_shuffle_epi32(x, _MM_SHUFFLE(3, 1, 2, 0)),
                                  _mm_shuffle_epi32(y, _MM_SHUFFLE(3, 1, 2, 0)));
      };
      // R = 100 q1 / (L + 4), limited to 100..k; beyond 16 bits it
      // saturates, far above k.
      __m128i r = Narrow(DivideByReciprocal(lo, lows(e0, e1)), DivideByReciprocal(hi, lows(e2, e3)));
      r = _mm_min_epi16(_mm_max_epi16(r, _mm_set1_epi16(100)), maxGain);
      const __m128i h = _mm_packs_epi32(highs(e0, e1), highs(e2, e3));
      // F = (h * 100 + (2048 - h) * R) / 2048, never negative.
      const __m128i keep = _mm_sub_epi16(_mm_set1_epi16(kFullWeight), h);
      const __m128i hundreds = _mm_set1_epi16(100);
      const __m128i f = Narrow(
          _mm_srli_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(h, keep), _mm_unpacklo_epi16(hundreds, r)), 11),
          _mm_srli_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(h, keep), _mm_unpackhi_epi16(hundreds, r)), 11));
      for (int c = 0; c < 3; ++c) {
        const __m128i x = LoadWork<Sample>(source[c] + i * kBytes);
        const __m128i plo = _mm_mullo_epi16(f, x), phi = _mm_mulhi_epu16(f, x);
        lo = _mm_unpacklo_epi16(plo, phi);
        hi = _mm_unpackhi_epi16(plo, phi);
        __m128i gained;
        if (c == 0) {
          gained = Narrow(DivideUnsigned32<100>(lo), DivideUnsigned32<100>(hi));
        } else if (c == 1) {
          gained = Narrow(DivideUnsigned32<110>(lo), DivideUnsigned32<110>(hi));
        } else {
          gained = Narrow(DivideUnsigned32<120>(lo), DivideUnsigned32<120>(hi));
        }
        const __m128i s = _mm_add_epi16(gained, _mm_set1_epi16(int16_t(lift_.lift[c])));
        _mm_store_si128(at16(lifted[c], i),
                        _mm_min_epi16(_mm_max_epi16(s, _mm_set1_epi16(kLiftedMin)), _mm_set1_epi16(kLiftedMax)));
      }
    }
    for (int c = 0; c < 3; ++c) GatherRun(t.contrast - kLiftedMin, lifted[c], shaped[c], count);

    // The blend: (shaped * A + (2048 - A) * c) / 2048, never negative.
    Sample* destination[3] = {d0, d1, d2};
    for (int32_t i = 0; i < count; i += 8) {
      const __m128i opacityA = _mm_load_si128(at16(a, i));
      const __m128i rest = _mm_sub_epi16(_mm_set1_epi16(kFullWeight), opacityA);
      const __m128i pairsLow = _mm_unpacklo_epi16(opacityA, rest);
      const __m128i pairsHigh = _mm_unpackhi_epi16(opacityA, rest);
      for (int c = 0; c < 3; ++c) {
        const __m128i x = LoadWork<Sample>(source[c] + i * kBytes);
        const __m128i v = _mm_load_si128(at16(shaped[c], i));
        const __m128i blendLow = _mm_srli_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(v, x), pairsLow), 11);
        const __m128i blendHigh = _mm_srli_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(v, x), pairsHigh), 11);
        StoreWork(destination[c] + i, Narrow(blendLow, blendHigh));
      }
    }
    if (valid == count) {
      dither_ = Dither(carried.LastState());
    } else {
      for (int32_t j = 0; j < valid; ++j) dither_.Next();
    }
    distance_ += int64_t(valid) * cs;
    return true;
  }

  bool lanesUsable_ = false;
  int32_t shiftTerm_ = 0;  // shift + 1022, limited where W cannot tell
  int32_t stepQuotient_ = 0, stepRemainder_ = 0;    // 8 cs = q D + r, 0 <= r < D
  int32_t pixelQuotient_ = 0, pixelRemainder_ = 0;  // cs = q D + r
#endif

  RenderSettings s_;
  int32_t rectX_;
  Dither dither_;
  Lift lift_{{0, 0, 0}};
  int64_t distance_ = 0;  // N of the next pixel
};

}  // namespace IPM_LEVEL_NAMESPACE
}  // namespace reflector
