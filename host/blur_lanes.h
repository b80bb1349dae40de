// The horizontal passes of the blur (blur.h), on rows side by side: kLanes
// rows are interleaved, position i of row r at [i * kLanes + r], so every step
// of a running sum moves kLanes independent sums at once in vector registers.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define IPM_BLUR_SSE2 1
#endif

namespace ipm::host::blur {

constexpr int kLanes = 8;

inline int32_t Clamp(int64_t v, int32_t lo, int32_t hi) {
  return int32_t(std::clamp<int64_t>(v, lo, hi));
}

// A closed range of positions along one axis.
struct Span {
  int32_t lo;
  int32_t hi;
  int32_t Count() const { return hi - lo + 1; }
};

// A WidthDivider as plain values, copied into locals so the loops keep it in
// registers: the stores they make cannot alias it.
struct Rounding {
  uint32_t multiplier;
  uint32_t shift;
  uint32_t half;
};

#if defined(IPM_BLUR_SSE2)
// Transposes eight rows of eight 16-bit samples in place.
inline void Transpose8(__m128i (&v)[8]) {
  const __m128i a0 = _mm_unpacklo_epi16(v[0], v[1]), a1 = _mm_unpackhi_epi16(v[0], v[1]);
  const __m128i a2 = _mm_unpacklo_epi16(v[2], v[3]), a3 = _mm_unpackhi_epi16(v[2], v[3]);
  const __m128i a4 = _mm_unpacklo_epi16(v[4], v[5]), a5 = _mm_unpackhi_epi16(v[4], v[5]);
  const __m128i a6 = _mm_unpacklo_epi16(v[6], v[7]), a7 = _mm_unpackhi_epi16(v[6], v[7]);
  const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
  const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
  const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
  const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
  v[0] = _mm_unpacklo_epi64(b0, b4);
  v[1] = _mm_unpackhi_epi64(b0, b4);
  v[2] = _mm_unpacklo_epi64(b1, b5);
  v[3] = _mm_unpackhi_epi64(b1, b5);
  v[4] = _mm_unpacklo_epi64(b2, b6);
  v[5] = _mm_unpackhi_epi64(b2, b6);
  v[6] = _mm_unpacklo_epi64(b3, b7);
  v[7] = _mm_unpackhi_epi64(b3, b7);
}
#endif

// groups[i * kLanes + r] = rows[r][i]: an 8 x 8 transpose per eight columns.
inline void Interleave(uint16_t* const* rows, int32_t count, uint16_t* groups) {
  int32_t i = 0;
#if defined(IPM_BLUR_SSE2)
  static_assert(kLanes == 8, "the transposes work on eight lanes");
  for (; i + 8 <= count; i += 8) {
    __m128i v[8];
    for (int r = 0; r < 8; ++r) {
      v[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[r] + i));
    }
    Transpose8(v);
    for (int c = 0; c < 8; ++c) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(groups + size_t(i + c) * kLanes), v[c]);
    }
  }
#endif
  for (; i < count; ++i) {
    for (int r = 0; r < kLanes; ++r) groups[size_t(i) * kLanes + r] = rows[r][i];
  }
}

// rows[r][i] = groups[i * kLanes + r].
inline void Deinterleave(const uint16_t* groups, int32_t count, uint16_t* const* rows) {
  int32_t i = 0;
#if defined(IPM_BLUR_SSE2)
  for (; i + 8 <= count; i += 8) {
    __m128i v[8];
    for (int c = 0; c < 8; ++c) {
      v[c] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(groups + size_t(i + c) * kLanes));
    }
    Transpose8(v);
    for (int r = 0; r < 8; ++r) _mm_storeu_si128(reinterpret_cast<__m128i*>(rows[r] + i), v[r]);
  }
#endif
  for (; i < count; ++i) {
    for (int r = 0; r < kLanes; ++r) rows[r][i] = groups[size_t(i) * kLanes + r];
  }
}

// One horizontal box pass over interleaved rows: output position i (from 0
// to count - 1) is the sum of the 2h + 1 window positions from start + i,
// clamped to the domain (edge replication). With kDivide the sums, shifted
// left by kPreShift (8 puts raw 8-bit sums on the 16-bit scale), are
// divided by the rounding's divisor into `out`; without it they are the
// output, `sums` itself. `in` holds the positions from inLo on, covering
// every clamped window position. `sums` has room for count groups; 16-bit
// sums are exact where every window sum fits 16 bits (unsigned arithmetic
// wraps, and the recurrence ends where it began).
//
// The window sums are one recurrence over the flat array: group i is group
// i - 1 plus the entering minus the leaving group. Away from the domain's
// edges both lie at fixed distances, so that loop is plain vector code.
template <bool kDivide, int kPreShift = 0, class In, class Sum>
void BoxLanes(const In* in, int32_t inLo, const Span& domain, int32_t start, int32_t count,
              int32_t h, const Rounding& rounding, Sum* sums, uint16_t* out) {
  auto group = [&](int64_t position) {
    return in + size_t(Clamp(position, domain.lo, domain.hi) - inLo) * kLanes;
  };
  auto stepClamped = [&](int32_t i) {
    const In* entering = group(int64_t(start) + i + 2 * h);
    const In* leaving = group(int64_t(start) + i - 1);
    Sum* s = sums + size_t(i) * kLanes;
    for (int r = 0; r < kLanes; ++r) s[r] = Sum(s[r - kLanes] + entering[r] - leaving[r]);
  };

  for (int r = 0; r < kLanes; ++r) sums[r] = 0;
  for (int32_t d = 0; d <= 2 * h; ++d) {
    const In* g = group(int64_t(start) + d);
    for (int r = 0; r < kLanes; ++r) sums[r] = Sum(sums[r] + g[r]);
  }
  // Steps whose leaving and entering positions both lie inside the domain.
  const int32_t firstInside = std::clamp(domain.lo - start + 1, 1, count);
  const int32_t endInside = std::clamp(domain.hi - start - 2 * h + 1, firstInside, count);
  for (int32_t i = 1; i < firstInside; ++i) stepClamped(i);
  {
    Sum* __restrict s = sums;
    const In* __restrict entering = in + (int64_t(start) + 2 * h - inLo) * kLanes;
    const In* __restrict leaving = in + (int64_t(start) - 1 - inLo) * kLanes;
    const size_t end = size_t(endInside) * kLanes;
    for (size_t j = size_t(firstInside) * kLanes; j < end; ++j) {
      s[j] = Sum(s[j - kLanes] + entering[j] - leaving[j]);
    }
  }
  for (int32_t i = endInside; i < count; ++i) stepClamped(i);

  if constexpr (kDivide) {
    static_assert(std::is_same<Sum, uint32_t>::value, "divided sums are 32-bit");
    const Rounding k = rounding;
    const uint32_t* __restrict s = sums;
    uint16_t* __restrict o = out;
    const size_t total = size_t(count) * kLanes;
    for (size_t j = 0; j < total; ++j) {
      o[j] = uint16_t((uint64_t((s[j] << kPreShift) + k.half) * uint64_t(k.multiplier)) >> k.shift);
    }
  } else {
    (void)rounding;
    (void)out;
  }
}

}  // namespace ipm::host::blur
