// The Foliage filter's pixel arithmetic, the same for every code path and
// sample depth (framework/pixel_walk.h runs it). Pixel is the arithmetic as
// documented, one pixel at a time; Run gives exactly the same results for a
// whole run, eight pixels at a time in the SSE2 level's units.
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "framework/kernel_level.h"
#include "framework/pixel_run.h"
#include "framework/run_sse2.h"
#include "framework/sample_scale.h"
#include "module/ipm_records.h"

namespace foliage {

// What a render hands to its level's kernel: the two controls.
struct RenderSettings {
  int32_t strength;  // "slider1val", percent
  int32_t variant;   // "popup"
};

// Renders `request` with the kernel of Level, defined in that level's unit
// (foliage_kernel.cpp).
template <class Level, class Sample>
int32_t Render(ipmHost* host, const ipmRenderRequest& request, const RenderSettings& settings);

inline namespace IPM_LEVEL_NAMESPACE {

// Strengths within +-kNarrowStrength keep every product of the push inside
// int32 (at 8192: greenness <= 9527, (g - b) * e <= 19.5 million, push
// quotient * strength <= 1.6 billion). Anything else goes through the
// 64-bit op, which gives the same pixels where both apply.
constexpr int32_t kNarrowStrength = 8192;

inline bool FitsInt32(int32_t strength) {
  return strength >= -kNarrowStrength && strength <= kNarrowStrength;
}

// In the 64-bit op the quotient trunc((g - b) * e / 100) is limited to
// +-2^31 before it meets the strength, so its product stays inside int64.
// The limit changes no pixel: a quotient that large needs a strength above
// 10^8, and the push is then far beyond 8192, where every channel it touches
// is already pinned to 0 or 2047.
constexpr int64_t kWideQuotientLimit = int64_t(1) << 31;

// Int is int32_t (strengths within kNarrowStrength) or int64_t (any).
template <class Int>
struct PixelOp {
  static_assert(std::is_same_v<Int, int32_t> || std::is_same_v<Int, int64_t>);

  Int strength;     // "slider1val", percent
  int32_t variant;  // "popup": 0, 1 or 2; any other value leaves pixels as they are

  void BeginRow(int32_t) {}

  // The colour push: grows with how far green exceeds blue (negative where
  // blue exceeds green), scaled by the strength and capped from above only.
  Int Push(int32_t r, int32_t g, int32_t b) const {
    const int32_t mean = (r + g + b) / 3;
    Int greenness = strength + Int(g - mean - 30);
    if (greenness < 0) greenness = 0;
    Int quotient = Int(g - b) * greenness / 100;
    if constexpr (std::is_same_v<Int, int64_t>) {
      quotient = std::clamp(quotient, -kWideQuotientLimit, kWideQuotientLimit);
    }
    Int push = quotient * strength / 120;
    const Int cap = 6 * strength;
    return push > cap ? cap : push;
  }

  void Pixel(int32_t r, int32_t g, int32_t b, int32_t out[3]) const {
    Int red = r, green = g, blue = b;
    if (variant >= 0 && variant <= 2) {
      const Int p = Push(r, g, b);
      switch (variant) {
        case 0:  // the strongest shift to yellow
          red += p / 2;
          green += p / 4;
          blue -= p;
          break;
        case 1:  // lighter, blue left alone
          red += 2 * p / 3;
          green += p / 2;
          break;
        default:  // the greenest
          red += p / 4;
          green += p / 2;
          blue -= p / 4;
          break;
      }
    }
    out[0] = ClampWork(red);
    out[1] = ClampWork(green);
    out[2] = ClampWork(blue);
  }

  static int32_t ClampWork(Int v) { return int32_t(std::clamp<Int>(v, 0, ipm::kWorkMax)); }

  // Strengths of the eight-lane form: 0..128 keeps the push quotient and
  // the push within 16 bits (|quotient| <= 2047 * 1463 / 100, |push| <=
  // 29941 * 128 / 120), the slider's own 0..100 among them.
  static constexpr int32_t kLaneStrength = 128;

  // n pixels of a run inside one source tile: samples at s0, s1, s2 (one
  // sample apart), results to d0, d1, d2 on the sample scale.
  template <class Sample>
  void Run(const uint8_t* s0, const uint8_t* s1, const uint8_t* s2, Sample* d0, Sample* d1,
           Sample* d2, int32_t n) const {
    constexpr int32_t kBytes = int32_t(sizeof(Sample));
    int32_t i = 0;
#if defined(IPM_RUN_SSE2)
    if (std::is_same_v<Int, int32_t> && strength >= 0 && strength <= kLaneStrength) {
      switch (variant) {
        case 0:
          i = Lanes<0>(s0, s1, s2, d0, d1, d2, n);
          break;
        case 1:
          i = Lanes<1>(s0, s1, s2, d0, d1, d2, n);
          break;
        case 2:
          i = Lanes<2>(s0, s1, s2, d0, d1, d2, n);
          break;
        default:
          break;
      }
    }
#endif
    ipm::RunPixelByPixel(*this, s0 + i * kBytes, s1 + i * kBytes, s2 + i * kBytes, d0 + i, d1 + i, d2 + i,
                         n - i);
  }

#if defined(IPM_RUN_SSE2)
  // The whole groups of eight of a run; returns how many pixels it did.
  template <int kVariant, class Sample>
  int32_t Lanes(const uint8_t* s0, const uint8_t* s1, const uint8_t* s2, Sample* d0, Sample* d1,
                Sample* d2, int32_t n) const {
    constexpr int32_t kBytes = int32_t(sizeof(Sample));
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
      Eight<kVariant>(s0 + i * kBytes, s1 + i * kBytes, s2 + i * kBytes, d0 + i, d1 + i, d2 + i);
    }
    return i;
  }

  // Pixel for eight pixels, exactly, for strengths 0..kLaneStrength and the
  // variant kVariant. Lanes are 16-bit but for the two products, whose
  // quotients come back to 16 bits exactly.
  template <int kVariant, class Sample>
  void Eight(const uint8_t* s0, const uint8_t* s1, const uint8_t* s2, Sample* d0, Sample* d1,
             Sample* d2) const {
    using namespace ipm::sse2;
    const __m128i r = LoadWork<Sample>(s0);
    const __m128i g = LoadWork<Sample>(s1);
    const __m128i b = LoadWork<Sample>(s2);
    const auto s = int16_t(strength);
    // sum / 3 = (sum * 43691) >> 17 for every sum below 2^17.
    const __m128i sum = _mm_add_epi16(_mm_add_epi16(r, g), b);
    const __m128i mean = _mm_srli_epi16(_mm_mulhi_epu16(sum, _mm_set1_epi16(-21845)), 1);
    const __m128i greenness = _mm_max_epi16(
        _mm_add_epi16(_mm_sub_epi16(g, mean), _mm_set1_epi16(int16_t(s - 30))), _mm_setzero_si128());
    __m128i low, high;
    MultiplyWide(_mm_sub_epi16(g, b), greenness, &low, &high);
    const __m128i quotient = Narrow(DivideTruncating32<100>(low), DivideTruncating32<100>(high));
    MultiplyWide(quotient, _mm_set1_epi16(s), &low, &high);
    const __m128i push = _mm_min_epi16(
        Narrow(DivideTruncating32<120>(low), DivideTruncating32<120>(high)),
        _mm_set1_epi16(int16_t(6 * s)));
    __m128i red, green, blue;
    if constexpr (kVariant == 0) {
      red = _mm_add_epi16(r, DivideTruncating<1>(push));
      green = _mm_add_epi16(g, DivideTruncating<2>(push));
      // b - p reaches past 32767 where the push is far below 0: saturated,
      // it clamps to 2047 all the same.
      blue = _mm_subs_epi16(b, push);
    } else if constexpr (kVariant == 1) {
      MultiplyWide(push, _mm_set1_epi16(2), &low, &high);
      red = _mm_add_epi16(r, Narrow(DivideTruncating32<3>(low), DivideTruncating32<3>(high)));
      green = _mm_add_epi16(g, DivideTruncating<1>(push));
      blue = b;
    } else {
      red = _mm_add_epi16(r, DivideTruncating<2>(push));
      green = _mm_add_epi16(g, DivideTruncating<1>(push));
      blue = _mm_sub_epi16(b, DivideTruncating<2>(push));
    }
    StoreClamped(d0, red);
    StoreClamped(d1, green);
    StoreClamped(d2, blue);
  }
#endif
};

}  // namespace IPM_LEVEL_NAMESPACE
}  // namespace foliage
