// Building blocks for pixel operations that take a whole run of pixels four
// at a time at the SSE level: MMX registers with the integer instructions
// SSE added to them (pmulhuw, pinsrw, pminsw and pmaxsw). They exist in the
// units of the SSE level (IPM_RUN_MMX, see framework/kernel_level.h). Lanes
// hold 16-bit values on the 0..2047 working scale.
//
// The MMX registers are the x87 unit's: every lane form ends with
// `_mm_empty()` (MmxRun does) before any floating point may run again.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "framework/kernel_level.h"
#include "framework/lane_reciprocals.h"

#if defined(IPM_RUN_MMX)
#include <xmmintrin.h>

namespace ipm {
inline namespace IPM_LEVEL_NAMESPACE {
namespace mmx {

// Four samples from `p` onto the working scale: 8-bit times 8, 16-bit
// shifted right by 5. Reads exactly four samples, at any alignment.
inline __m64 LoadWork(const uint8_t* p, uint8_t) {
  int32_t bytes;
  std::memcpy(&bytes, p, sizeof bytes);
  return _mm_slli_pi16(_mm_unpacklo_pi8(_mm_cvtsi32_si64(bytes), _mm_setzero_si64()), 3);
}
inline __m64 LoadWork(const uint8_t* p, uint16_t) {
  __m64 v;
  std::memcpy(&v, p, sizeof v);
  return _mm_srli_pi16(v, 5);
}
template <class Sample>
inline __m64 LoadWork(const uint8_t* p) {
  return LoadWork(p, Sample{});
}

// Four working-scale values in 0..2047 back to samples: 8-bit shifted
// right by 3, 16-bit shifted left by 5.
inline void StoreWork(uint8_t* d, __m64 v) {
  const int32_t bytes = _mm_cvtsi64_si32(_mm_packs_pu16(_mm_srli_pi16(v, 3), _mm_setzero_si64()));
  std::memcpy(d, &bytes, sizeof bytes);
}
inline void StoreWork(uint16_t* d, __m64 v) {
  const __m64 samples = _mm_slli_pi16(v, 5);
  std::memcpy(d, &samples, sizeof samples);
}

// Four 16-bit lanes from and to memory, at any alignment.
inline __m64 Load(const int16_t* p) {
  __m64 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void Store(int16_t* p, __m64 v) { std::memcpy(p, &v, sizeof v); }

// out[i] = table[index[i]] or table[bytes[i]] for i < count (a multiple of
// 4): each entry inserted straight from the table into its lane.
inline void GatherRun(const int16_t* table, const int16_t* __restrict index, int16_t* __restrict out,
                      int32_t count) {
  for (int32_t i = 0; i < count; i += 4) {
    __m64 v = _mm_cvtsi32_si64(uint16_t(table[index[i]]));
    v = _mm_insert_pi16(v, table[index[i + 1]], 1);
    v = _mm_insert_pi16(v, table[index[i + 2]], 2);
    Store(out + i, _mm_insert_pi16(v, table[index[i + 3]], 3));
  }
}

// The same into tables of 32-bit entries (two 16-bit values each), through
// general registers.
inline void GatherRun32(const int32_t* table, const int16_t* __restrict index, int32_t* __restrict out,
                        int32_t count) {
  for (int32_t i = 0; i < count; ++i) out[i] = table[index[i]];
}
inline void GatherBytes32(const int32_t* table, const uint8_t* __restrict bytes, int32_t* __restrict out,
                          int32_t count) {
  for (int32_t i = 0; i < count; ++i) out[i] = table[bytes[i]];
}

// Four 32-bit entries at `p` holding two 16-bit values each: the low halves
// and the high halves as four 16-bit lanes.
inline void SplitHalves(const int32_t* p, __m64* low, __m64* high) {
  __m64 a, b;
  std::memcpy(&a, p, sizeof a);
  std::memcpy(&b, p + 2, sizeof b);
  *low = _mm_packs_pi32(_mm_srai_pi32(_mm_slli_pi32(a, 16), 16), _mm_srai_pi32(_mm_slli_pi32(b, 16), 16));
  *high = _mm_packs_pi32(_mm_srai_pi32(a, 16), _mm_srai_pi32(b, 16));
}

// trunc(v / 2^k) for signed lanes: an arithmetic shift after adding 2^k - 1
// to the negative ones, as C++ division truncates toward zero.
template <int kShift>
inline __m64 DivideTruncating(__m64 v) {
  const __m64 bias = _mm_and_si64(_mm_srai_pi16(v, 15), _mm_set1_pi16((1 << kShift) - 1));
  return _mm_srai_pi16(_mm_add_pi16(v, bias), kShift);
}

// floor(y / kDivisor) for unsigned 16-bit lanes (lanes::Reciprocal16).
template <int kDivisor>
inline __m64 DivideUnsigned16(__m64 y) {
  using R = lanes::Reciprocal16<kDivisor>;
  return _mm_srli_pi16(_mm_mulhi_pu16(y, _mm_set1_pi16(int16_t(uint16_t(R::kMultiplier)))), R::kShift);
}

// The lane form of a run for an operation that carries nothing from one
// pixel to the next: `chunk(s0, s1, s2, d0, d1, d2, count)` over chunks of
// up to kChunk pixels (a multiple of four), then the last n % 4 pixels
// through one chunk of four from copies padded with zeros, so that nothing
// past the run is read or written; and the MMX state cleared at the end.
template <int32_t kChunk, class Sample, class Chunk>
inline void MmxRun(const uint8_t* s0, const uint8_t* s1, const uint8_t* s2, Sample* d0, Sample* d1, Sample* d2,
                   int32_t n, Chunk&& chunk) {
  static_assert(kChunk % 4 == 0, "chunks hold whole groups of four");
  constexpr int32_t kBytes = int32_t(sizeof(Sample));
  const int32_t whole = n & ~3;
  for (int32_t i = 0; i < whole; i += kChunk) {
    const int32_t count = std::min(kChunk, whole - i);
    chunk(s0 + i * kBytes, s1 + i * kBytes, s2 + i * kBytes, d0 + i, d1 + i, d2 + i, count);
  }
  if (whole < n) {
    const size_t bytes = size_t(n - whole) * sizeof(Sample);
    alignas(8) uint8_t in[3][4 * sizeof(Sample)] = {};
    alignas(8) Sample out[3][4];
    std::memcpy(in[0], s0 + whole * kBytes, bytes);
    std::memcpy(in[1], s1 + whole * kBytes, bytes);
    std::memcpy(in[2], s2 + whole * kBytes, bytes);
    chunk(in[0], in[1], in[2], out[0], out[1], out[2], 4);
    std::memcpy(d0 + whole, out[0], bytes);
    std::memcpy(d1 + whole, out[1], bytes);
    std::memcpy(d2 + whole, out[2], bytes);
  }
  _mm_empty();
}

// The operations of framework/run_sse2.h's EightLanes, by the same names,
// on four lanes: a lane form written once runs on either.
struct FourLanes {
  using V = __m64;
  static constexpr int32_t kWidth = 4;
  // MMX has no 32 x 32-bit multiplication: no division of 32-bit lanes.
  static constexpr bool kDivides32 = false;

  static V Set(int32_t v) { return _mm_set1_pi16(int16_t(v)); }
  static V Pairs(int32_t a, int32_t b) { return _mm_set_pi16(int16_t(b), int16_t(a), int16_t(b), int16_t(a)); }
  static V Load(const int16_t* p) { return mmx::Load(p); }
  static void Store(int16_t* p, V v) { mmx::Store(p, v); }
  template <class Sample>
  static V LoadWork(const uint8_t* p) {
    return mmx::LoadWork<Sample>(p);
  }
  static void StoreWork(uint16_t* d, V v) { mmx::StoreWork(d, v); }
  static void StoreBytes(uint8_t* d, V v) {
    const int32_t bytes = _mm_cvtsi64_si32(_mm_packs_pu16(v, _mm_setzero_si64()));
    std::memcpy(d, &bytes, sizeof bytes);
  }

  static V Add(V a, V b) { return _mm_add_pi16(a, b); }
  static V Sub(V a, V b) { return _mm_sub_pi16(a, b); }
  static V MulHigh(V a, V b) { return _mm_mulhi_pu16(a, b); }  // unsigned
  template <int k>
  static V ShiftLeft(V v) {
    return _mm_slli_pi16(v, k);
  }
  template <int k>
  static V ShiftRight(V v) {  // logical
    return _mm_srli_pi16(v, k);
  }
  template <int k>
  static V DivideTruncating(V v) {
    return mmx::DivideTruncating<k>(v);
  }
  template <int kDivisor>
  static V DivideUnsigned(V v) {
    return DivideUnsigned16<kDivisor>(v);
  }
  static V Magnitude(V v) { return _mm_max_pi16(v, _mm_sub_pi16(_mm_setzero_si64(), v)); }

  static V InterleaveLow(V a, V b) { return _mm_unpacklo_pi16(a, b); }
  static V InterleaveHigh(V a, V b) { return _mm_unpackhi_pi16(a, b); }
  static void MixWide(V a, V b, V pairsLow, V pairsHigh, V* low, V* high) {
    *low = _mm_madd_pi16(_mm_unpacklo_pi16(a, b), pairsLow);
    *high = _mm_madd_pi16(_mm_unpackhi_pi16(a, b), pairsHigh);
  }
  template <int kLeft, int kRight>
  static V Narrow(V low, V high) {
    if constexpr (kLeft > 0) {
      low = _mm_slli_pi32(low, kLeft);
      high = _mm_slli_pi32(high, kLeft);
    }
    return _mm_packs_pi32(_mm_srai_pi32(low, kRight), _mm_srai_pi32(high, kRight));
  }

  static void Gather(const int16_t* table, const int16_t* index, int16_t* out, int32_t count) {
    GatherRun(table, index, out, count);
  }
  static void Gather32(const int32_t* table, const int16_t* index, int32_t* out, int32_t count) {
    GatherRun32(table, index, out, count);
  }
  static void GatherBytes32(const int32_t* table, const uint8_t* bytes, int32_t* out, int32_t count) {
    mmx::GatherBytes32(table, bytes, out, count);
  }
  static void SplitHalves(const int32_t* p, V* low, V* high) { mmx::SplitHalves(p, low, high); }

  template <int32_t kChunk, class Sample, class Chunk>
  static void Run(const uint8_t* s0, const uint8_t* s1, const uint8_t* s2, Sample* d0, Sample* d1, Sample* d2,
                  int32_t n, Chunk&& chunk) {
    MmxRun<kChunk>(s0, s1, s2, d0, d1, d2, n, chunk);
  }
};

}  // namespace mmx
}  // namespace IPM_LEVEL_NAMESPACE
}  // namespace ipm

#endif
