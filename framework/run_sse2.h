// Building blocks for pixel operations that take a whole run of pixels
// eight at a time (the optional Run member of framework/pixel_walk.h), on
// SSE2. They exist in the units of the SSE2 level (IPM_RUN_SSE2, see
// framework/kernel_level.h); the other levels keep the per-pixel form.
// Lanes hold 16-bit values on the 0..2047 working scale.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "framework/kernel_level.h"
#include "framework/lane_factors.h"
#include "framework/lane_reciprocals.h"

#if defined(IPM_RUN_SSE2)
#include <emmintrin.h>

namespace ipm {
inline namespace IPM_LEVEL_NAMESPACE {
namespace sse2 {

// Eight samples from `p` onto the working scale: 8-bit times 8, 16-bit
// shifted right by 5. Reads exactly eight samples, at any alignment.
inline __m128i LoadWork(const uint8_t* p, uint8_t) {
  const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  return _mm_slli_epi16(_mm_unpacklo_epi8(bytes, _mm_setzero_si128()), 3);
}
inline __m128i LoadWork(const uint8_t* p, uint16_t) {
  return _mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), 5);
}
template <class Sample>
inline __m128i LoadWork(const uint8_t* p) {
  return LoadWork(p, Sample{});
}

// Eight working-scale values in 0..2047 back to samples: 8-bit shifted
// right by 3, 16-bit shifted left by 5.
inline void StoreWork(uint8_t* d, __m128i v) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(d),
                   _mm_packus_epi16(_mm_srli_epi16(v, 3), _mm_setzero_si128()));
}
inline void StoreWork(uint16_t* d, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_slli_epi16(v, 5));
}

// table[index] for each signed 16-bit lane. There is no gather instruction
// in SSE2: the indices go through memory and the entries come back as one
// vector.
inline __m128i Gather(const int16_t* table, __m128i index) {
  alignas(16) int16_t i[8];
  _mm_store_si128(reinterpret_cast<__m128i*>(i), index);
  return _mm_setr_epi16(table[i[0]], table[i[1]], table[i[2]], table[i[3]], table[i[4]],
                        table[i[5]], table[i[6]], table[i[7]]);
}

// The entries of `table` at eight indices, inserted straight from the
// table into one vector: an insert that loads its entry for each, with no
// shifting and merging in general registers and no store until the vector
// is whole. Always inlined, as are the look-up loops below, which run inside
// the kernels' own loops.
[[gnu::always_inline]] inline __m128i InsertEight(const int16_t* table, intptr_t k0, intptr_t k1,
                                                  intptr_t k2, intptr_t k3, intptr_t k4,
                                                  intptr_t k5, intptr_t k6, intptr_t k7) {
#if defined(__x86_64__)
  // The indices stay in general registers at pointer width, so no address
  // needs a second extension; the empty asm keeps the compiler from moving
  // them through vector registers instead. It emits no instruction. (A
  // 32-bit processor has too few registers to hold all eight.)
  __asm__("" : "+r"(k0), "+r"(k1), "+r"(k2), "+r"(k3), "+r"(k4), "+r"(k5), "+r"(k6), "+r"(k7));
#endif
  __m128i v = _mm_cvtsi32_si128(uint16_t(table[k0]));
  v = _mm_insert_epi16(v, table[k1], 1);
  v = _mm_insert_epi16(v, table[k2], 2);
  v = _mm_insert_epi16(v, table[k3], 3);
  v = _mm_insert_epi16(v, table[k4], 4);
  v = _mm_insert_epi16(v, table[k5], 5);
  v = _mm_insert_epi16(v, table[k6], 6);
  return _mm_insert_epi16(v, table[k7], 7);
}

#if defined(__x86_64__)
// Eight bytes or four 16-bit values from p as one 64-bit word. The indices
// are taken apart from such words in general registers: a load for each
// index would keep the load ports, which the inserts need, busier still.
[[gnu::always_inline]] inline uint64_t LoadWord(const void* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  __asm__("" : "+r"(w));  // taken apart here, not in vector registers
  return w;
}

// Four signed 16-bit indices (or eight bytes) from p, taken apart from one
// word; index n of them.
class WordIndices {
 public:
  [[gnu::always_inline]] explicit WordIndices(const int16_t* p) : w_(LoadWord(p)) {}
  [[gnu::always_inline]] intptr_t operator[](int n) const { return int16_t(uint16_t(w_ >> (16 * n))); }

 private:
  uint64_t w_;
};
class ByteIndices {
 public:
  [[gnu::always_inline]] explicit ByteIndices(const uint8_t* p) : w_(LoadWord(p)) {}
  [[gnu::always_inline]] intptr_t operator[](int n) const { return intptr_t((w_ >> (8 * n)) & 255); }

 private:
  uint64_t w_;
};
#else
// A 32-bit processor holds no 64-bit word in one register: 16-bit indices
// are loaded one by one, bytes come apart from 32-bit words (fewer loads:
// a quarter faster for the White Neutralizer's 8-bit look-ups).
class WordIndices {
 public:
  [[gnu::always_inline]] explicit WordIndices(const int16_t* p) : p_(p) {}
  [[gnu::always_inline]] intptr_t operator[](int n) const { return p_[n]; }

 private:
  const int16_t* p_;
};
class ByteIndices {
 public:
  [[gnu::always_inline]] explicit ByteIndices(const uint8_t* p) : lo_(Word(p)), hi_(Word(p + 4)) {}
  [[gnu::always_inline]] intptr_t operator[](int n) const {
    return intptr_t(((n < 4 ? lo_ : hi_) >> (8 * (n & 3))) & 255);
  }

 private:
  [[gnu::always_inline]] static uint32_t Word(const uint8_t* p) {
    uint32_t w;
    std::memcpy(&w, p, sizeof w);
    __asm__("" : "+r"(w));  // taken apart here, not in vector registers
    return w;
  }
  uint32_t lo_, hi_;
};
#endif

// out[i] = table[index[i]] for i < count (a multiple of 8): SSE2 has no
// gather.
[[gnu::always_inline]] inline void GatherRun(const int16_t* table, const int16_t* __restrict index,
                                             int16_t* __restrict out, int32_t count) {
  for (int32_t i = 0; i < count; i += 8) {
    const WordIndices lo(index + i), hi(index + i + 4);
    const __m128i v = InsertEight(table, lo[0], lo[1], lo[2], lo[3], hi[0], hi[1], hi[2], hi[3]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), v);
  }
}

// out[i] = table[bytes[i]] for i < count (a multiple of 8): a look-up by
// 8-bit sample, straight from the source row. Tables indexed by samples
// rather than by working-scale values (8 times the sample) are eight times
// smaller, and all of each cache line they take is used.
[[gnu::always_inline]] inline void GatherBytes(const int16_t* table,
                                               const uint8_t* __restrict bytes,
                                               int16_t* __restrict out, int32_t count) {
  for (int32_t i = 0; i < count; i += 8) {
    const ByteIndices k(bytes + i);
    const __m128i v = InsertEight(table, k[0], k[1], k[2], k[3], k[4], k[5], k[6], k[7]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), v);
  }
}

// The same look-ups into tables of 32-bit or 64-bit entries (two or three
// 16-bit values each, say): out[i] = table[index[i]] or table[bytes[i]],
// for i < count (a multiple of 8). The indices come apart as above; the
// entries go through general registers.
template <class Entry>
[[gnu::always_inline]] inline void GatherWide(const Entry* table, const int16_t* __restrict index,
                                              Entry* __restrict out, int32_t count) {
  for (int32_t i = 0; i < count; i += 4) {
    const WordIndices k(index + i);
    const Entry entries[4] = {table[k[0]], table[k[1]], table[k[2]], table[k[3]]};
    std::memcpy(out + i, entries, sizeof entries);
  }
}
inline void GatherRun32(const int32_t* table, const int16_t* __restrict index,
                        int32_t* __restrict out, int32_t count) {
  GatherWide(table, index, out, count);
}
inline void GatherRun64(const uint64_t* table, const int16_t* __restrict index,
                        uint64_t* __restrict out, int32_t count) {
  GatherWide(table, index, out, count);
}
inline void GatherBytes32(const int32_t* table, const uint8_t* __restrict bytes,
                          int32_t* __restrict out, int32_t count) {
  for (int32_t i = 0; i < count; i += 8) {
    const ByteIndices k(bytes + i);
    const int32_t entries[8] = {table[k[0]], table[k[1]], table[k[2]], table[k[3]],
                                table[k[4]], table[k[5]], table[k[6]], table[k[7]]};
    std::memcpy(out + i, entries, sizeof entries);
  }
}

// Eight 32-bit entries (at `p`, 16-byte aligned) holding two 16-bit values
// each: the low halves and the high halves as eight 16-bit lanes.
inline void SplitHalves(const int32_t* p, __m128i* low, __m128i* high) {
  const __m128i a = _mm_load_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i b = _mm_load_si128(reinterpret_cast<const __m128i*>(p + 4));
  *low = _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16),
                         _mm_srai_epi32(_mm_slli_epi32(b, 16), 16));
  *high = _mm_packs_epi32(_mm_srai_epi32(a, 16), _mm_srai_epi32(b, 16));
}

// The last n < 8 pixels of a run through `eight`, which takes eight: from
// copies of the samples padded with zeros to copies of the results, so
// that nothing past the run is read or written. `planes` source planes
// (3, or 4 with a work image's plane) of Sample.
template <class Sample, int kPlanes, class Eight>
inline void PaddedTail(const uint8_t* const (&source)[kPlanes], Sample* d0, Sample* d1, Sample* d2,
                       int32_t n, Eight&& eight) {
  constexpr size_t kBytes = sizeof(Sample);
  alignas(16) uint8_t in[kPlanes][8 * kBytes] = {};
  alignas(16) Sample out[3][8];
  for (int p = 0; p < kPlanes; ++p) std::memcpy(in[p], source[p], size_t(n) * kBytes);
  eight(in, out);
  std::memcpy(d0, out[0], size_t(n) * kBytes);
  std::memcpy(d1, out[1], size_t(n) * kBytes);
  std::memcpy(d2, out[2], size_t(n) * kBytes);
}

// The lane form of a run for an operation that carries nothing from one
// pixel to the next: `chunk(s0, s1, s2, d0, d1, d2, count)` over chunks of
// up to kChunk pixels (a multiple of eight), then the last n % 8 pixels
// through one padded chunk of eight.
template <int32_t kChunk, class Sample, class Chunk>
inline void ChunkedRun(const uint8_t* s0, const uint8_t* s1, const uint8_t* s2, Sample* d0, Sample* d1,
                       Sample* d2, int32_t n, Chunk&& chunk) {
  static_assert(kChunk % 8 == 0, "chunks hold whole groups of eight");
  constexpr int32_t kBytes = int32_t(sizeof(Sample));
  const int32_t whole = n & ~7;
  for (int32_t i = 0; i < whole; i += kChunk) {
    const int32_t count = std::min(kChunk, whole - i);
    chunk(s0 + i * kBytes, s1 + i * kBytes, s2 + i * kBytes, d0 + i, d1 + i, d2 + i, count);
  }
  if (whole < n) {
    const uint8_t* const rest[3] = {s0 + whole * kBytes, s1 + whole * kBytes, s2 + whole * kBytes};
    PaddedTail(rest, d0 + whole, d1 + whole, d2 + whole, n - whole, [&](auto& in, auto& out) {
      chunk(in[0], in[1], in[2], out[0], out[1], out[2], 8);
    });
  }
}

// trunc(v / 2^k) for signed lanes: an arithmetic shift after adding 2^k - 1
// to the negative ones, as C++ division truncates toward zero.
template <int kShift>
inline __m128i DivideTruncating(__m128i v) {
  const __m128i bias = _mm_and_si128(_mm_srai_epi16(v, 15), _mm_set1_epi16((1 << kShift) - 1));
  return _mm_srai_epi16(_mm_add_epi16(v, bias), kShift);
}

// floor(y / kDivisor) for unsigned 16-bit lanes (Reciprocal16).
template <int kDivisor>
inline __m128i DivideUnsigned16(__m128i y) {
  using R = lanes::Reciprocal16<kDivisor>;
  return _mm_srli_epi16(_mm_mulhi_epu16(y, _mm_set1_epi16(int16_t(uint16_t(R::kMultiplier)))),
                        R::kShift);
}

// trunc(v / kDivisor) for signed 16-bit lanes (SignedReciprocal16): the
// high half of a signed product, floored, then one more for negative lanes.
template <int kDivisor>
inline __m128i DivideTruncating16(__m128i v) {
  using R = lanes::SignedReciprocal16<kDivisor>;
  const __m128i product = _mm_mulhi_epi16(v, _mm_set1_epi16(int16_t(R::kMultiplier)));
  return _mm_sub_epi16(_mm_srai_epi16(product, R::kShift), _mm_srai_epi16(v, 15));
}

// (a * wa + b * wb) for each lane as 32-bit values, low four lanes and high
// four lanes: one pmaddwd each. `weights` holds wa, wb alternating.
inline void MixWide(__m128i a, __m128i b, __m128i weights, __m128i* low, __m128i* high) {
  *low = _mm_madd_epi16(_mm_unpacklo_epi16(a, b), weights);
  *high = _mm_madd_epi16(_mm_unpackhi_epi16(a, b), weights);
}

// Signed 16 x 16 -> 32-bit products of each lane: the low four lanes and
// the high four lanes.
inline void MultiplyWide(__m128i a, __m128i b, __m128i* low, __m128i* high) {
  const __m128i lo = _mm_mullo_epi16(a, b);
  const __m128i hi = _mm_mulhi_epi16(a, b);
  *low = _mm_unpacklo_epi16(lo, hi);
  *high = _mm_unpackhi_epi16(lo, hi);
}

// The low 32 bits of each lane's product, as pmulld would give them.
inline __m128i MultiplyLow32(__m128i a, __m128i b) {
  const __m128i even = _mm_mul_epu32(a, b);
  const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
  return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                            _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

// Multiplier and shift with floor(x / kDivisor) = (x * M) >> (32 + kExtra)
// for every x in 0..2^31 - 1: with 2^(32 + kExtra) the power of two at or
// below 2^32 * kDivisor / 2, M = ceil(2^(32 + kExtra) / kDivisor) fits 32
// bits and its error e = M * kDivisor - 2^(32 + kExtra) < kDivisor keeps
// x * e below 2^(32 + kExtra).
template <uint32_t kDivisor>
struct Reciprocal32 {
  static_assert(kDivisor >= 2, "a divisor of 1 needs no division");
  static constexpr int kExtra = [] {
    int extra = 0;
    while ((uint64_t(2) << extra) <= kDivisor) ++extra;
    return extra;  // floor(log2(kDivisor))
  }();
  static constexpr uint64_t kPower = uint64_t(1) << (32 + kExtra);
  static constexpr uint64_t kMultiplier = (kPower + kDivisor - 1) / kDivisor;
  static_assert(kMultiplier < (uint64_t(1) << 32), "the multiplier fits 32 bits");
  static_assert(kMultiplier * kDivisor - kPower < kDivisor, "the error stays below the divisor");
};

// floor(x / kDivisor) for 32-bit lanes holding 0..2^31 - 1.
template <uint32_t kDivisor>
inline __m128i DivideUnsigned32(__m128i x) {
  using R = Reciprocal32<kDivisor>;
  const __m128i m = _mm_set1_epi32(int32_t(uint32_t(R::kMultiplier)));
  // Lanes 0 and 2, then 1 and 3, as 64-bit products; their high halves
  // are the quotients before the extra shift.
  const __m128i even = _mm_srli_epi64(_mm_mul_epu32(x, m), 32);
  const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(x, 32), m);
  const __m128i high = _mm_or_si128(even, _mm_and_si128(odd, _mm_set_epi32(-1, 0, -1, 0)));
  return _mm_srli_epi32(high, R::kExtra);
}

// trunc(x / kDivisor) for signed 32-bit lanes of magnitude below 2^31.
template <uint32_t kDivisor>
inline __m128i DivideTruncating32(__m128i x) {
  const __m128i sign = _mm_srai_epi32(x, 31);
  const __m128i magnitude = _mm_sub_epi32(_mm_xor_si128(x, sign), sign);
  return _mm_sub_epi32(_mm_xor_si128(DivideUnsigned32<kDivisor>(magnitude), sign), sign);
}

// trunc(v * k / divisor) for signed 16-bit lanes v in -largest..largest,
// with the factors built for k, divisor and largest (framework/lane_factors.h).
class ScaledQuotient {
 public:
  explicit ScaledQuotient(const ScaledQuotientFactors& factors)
      : high_(_mm_set1_epi16(factors.high)),
        low_(_mm_set1_epi16(factors.low)),
        extra_(_mm_cvtsi32_si128(factors.extra)) {}
  __m128i Apply(__m128i v) const {
    const __m128i scaled = _mm_add_epi16(_mm_mullo_epi16(v, high_), _mm_mulhi_epi16(v, low_));
    return _mm_sub_epi16(_mm_sra_epi16(scaled, extra_), _mm_srai_epi16(v, 15));
  }

 private:
  __m128i high_;
  __m128i low_;
  __m128i extra_;
};

// Eight 32-bit lanes (low four, high four) into eight 16-bit lanes,
// saturating: values beyond -32768..32767 become those ends.
inline __m128i Narrow(__m128i low, __m128i high) { return _mm_packs_epi32(low, high); }

// Clamps signed 16-bit lanes to the working scale 0..2047.
inline __m128i ClampLanes(__m128i v) {
  return _mm_min_epi16(_mm_max_epi16(v, _mm_setzero_si128()), _mm_set1_epi16(2047));
}

// StoreWork(d, ClampLanes(v)). For 8-bit samples the clamp comes free: the
// arithmetic shift keeps negative lanes negative and lanes above 2047 above
// 255, and the pack saturates both to the ends, 0 and 255 = 2047 >> 3.
inline void StoreClamped(uint8_t* d, __m128i v) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(d),
                   _mm_packus_epi16(_mm_srai_epi16(v, 3), _mm_setzero_si128()));
}
inline void StoreClamped(uint16_t* d, __m128i v) { StoreWork(d, ClampLanes(v)); }

// The operations of a lane form written once for eight lanes here and four
// in MMX registers at the SSE level (framework/run_mmx.h has the same
// names): what the kernels that carry both forms use. Load and Store take
// 16-byte aligned buffers.
struct EightLanes {
  using V = __m128i;
  static constexpr int32_t kWidth = 8;
  // 32-bit lanes divide by constants here (DivideTruncating32 and kin).
  static constexpr bool kDivides32 = true;

  static V Set(int32_t v) { return _mm_set1_epi16(int16_t(v)); }
  // Eight lanes alternating a, b, for MixWide.
  static V Pairs(int32_t a, int32_t b) { return _mm_set1_epi32(int32_t(uint32_t(b) << 16 | uint16_t(a))); }
  static V Load(const int16_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
  static void Store(int16_t* p, V v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }
  template <class Sample>
  static V LoadWork(const uint8_t* p) {
    return sse2::LoadWork<Sample>(p);
  }
  static void StoreWork(uint16_t* d, V v) { sse2::StoreWork(d, v); }
  // Lanes already in 0..255 (or to be saturated there) as bytes.
  static void StoreBytes(uint8_t* d, V v) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(v, _mm_setzero_si128()));
  }

  static V Add(V a, V b) { return _mm_add_epi16(a, b); }
  static V Sub(V a, V b) { return _mm_sub_epi16(a, b); }
  static V MulHigh(V a, V b) { return _mm_mulhi_epu16(a, b); }  // unsigned
  template <int k>
  static V ShiftLeft(V v) {
    return _mm_slli_epi16(v, k);
  }
  template <int k>
  static V ShiftRight(V v) {  // logical
    return _mm_srli_epi16(v, k);
  }
  template <int k>
  static V DivideTruncating(V v) {
    return sse2::DivideTruncating<k>(v);
  }
  template <int kDivisor>
  static V DivideUnsigned(V v) {
    return DivideUnsigned16<kDivisor>(v);
  }
  static V Magnitude(V v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }

  static V InterleaveLow(V a, V b) { return _mm_unpacklo_epi16(a, b); }
  static V InterleaveHigh(V a, V b) { return _mm_unpackhi_epi16(a, b); }
  // a * wa + b * wb per lane as 32-bit values, the low half of the lanes and
  // the high half: `pairsLow` and `pairsHigh` hold wa, wb alternating.
  static void MixWide(V a, V b, V pairsLow, V pairsHigh, V* low, V* high) {
    *low = _mm_madd_epi16(_mm_unpacklo_epi16(a, b), pairsLow);
    *high = _mm_madd_epi16(_mm_unpackhi_epi16(a, b), pairsHigh);
  }
  // 32-bit lanes, each shifted left by kLeft and right by kRight
  // (arithmetically), narrowed to 16-bit lanes with signed saturation.
  template <int kLeft, int kRight>
  static V Narrow(V low, V high) {
    if constexpr (kLeft > 0) {
      low = _mm_slli_epi32(low, kLeft);
      high = _mm_slli_epi32(high, kLeft);
    }
    return _mm_packs_epi32(_mm_srai_epi32(low, kRight), _mm_srai_epi32(high, kRight));
  }

  static void Gather(const int16_t* table, const int16_t* index, int16_t* out, int32_t count) {
    GatherRun(table, index, out, count);
  }
  static void Gather32(const int32_t* table, const int16_t* index, int32_t* out, int32_t count) {
    GatherRun32(table, index, out, count);
  }
  static void GatherBytes32(const int32_t* table, const uint8_t* bytes, int32_t* out, int32_t count) {
    sse2::GatherBytes32(table, bytes, out, count);
  }
  static void SplitHalves(const int32_t* p, V* low, V* high) { sse2::SplitHalves(p, low, high); }

  // A run through `chunk`, as ChunkedRun.
  template <int32_t kChunk, class Sample, class Chunk>
  static void Run(const uint8_t* s0, const uint8_t* s1, const uint8_t* s2, Sample* d0, Sample* d1, Sample* d2,
                  int32_t n, Chunk&& chunk) {
    ChunkedRun<kChunk>(s0, s1, s2, d0, d1, d2, n, chunk);
  }
};

// v = q d + r with 0 <= r < d (d > 0), for |v / d| within int32.
inline void FloorDivide(int64_t v, int64_t d, int32_t* q, int32_t* r) {
  const int64_t quotient = v >= 0 ? v / d : -((-v + d - 1) / d);
  *q = int32_t(quotient);
  *r = int32_t(v - quotient * d);
}

// Eight lanes for a group of eight consecutive pixels of a run that carries
// from pixel to pixel the dither generator s -> 214013 s + 2531011 and a
// quotient floor(N / d) growing by a fixed step a pixel, kept as quotient
// and remainder so that no lane divides. Advance moves every lane on by
// eight pixels.
class DitherQuotientLanes {
 public:
  // `seed`: the generator's state before the first pixel; `n`: the first
  // pixel's N; the steps of one pixel and of eight as floor quotients and
  // remainders by d. Built in registers: vectors loaded from values just
  // stored one by one would wait for the stores.
  DitherQuotientLanes(uint32_t seed, int64_t n, int64_t d, int32_t pixelQuotient, int32_t pixelRemainder,
                      int32_t groupQuotient, int32_t groupRemainder) {
    uint32_t state[8];
    int32_t quotient[8], remainder[8];
    int32_t q = 0, r = 0;
    FloorDivide(n, d, &q, &r);
    for (int j = 0; j < 8; ++j) {
      seed = seed * 214013u + 2531011u;
      state[j] = seed;
      quotient[j] = q;
      remainder[j] = r;
      q += pixelQuotient;
      r += pixelRemainder;
      if (r >= d) {
        r -= int32_t(d);
        ++q;
      }
    }
    auto lanes4 = [](const auto* v) {
      return _mm_setr_epi32(int32_t(v[0]), int32_t(v[1]), int32_t(v[2]), int32_t(v[3]));
    };
    for (int half = 0; half < 2; ++half) {
      state_[half] = lanes4(state + 4 * half);
      quotient_[half] = lanes4(quotient + 4 * half);
      remainder_[half] = lanes4(remainder + 4 * half);
    }
    last_ = state_[1];
    // Eight generator steps at once: s -> a8 s + c8.
    uint32_t a8 = 1, c8 = 0;
    for (int j = 0; j < 8; ++j) {
      a8 *= 214013u;
      c8 = c8 * 214013u + 2531011u;
    }
    stepA_ = _mm_set1_epi32(int32_t(a8));
    stepC_ = _mm_set1_epi32(int32_t(c8));
    stepQ_ = _mm_set1_epi32(groupQuotient);
    stepR_ = _mm_set1_epi32(groupRemainder);
    divisor_ = _mm_set1_epi32(int32_t(d));
    belowDivisor_ = _mm_set1_epi32(int32_t(d - 1));
  }

  // Lanes 0..3 (half 0) or 4..7 (half 1).
  __m128i State(int half) const { return state_[half]; }
  // trunc(N / d): floor + 1 for negative N that d does not divide.
  __m128i Truncated(int half) const {
    const __m128i negative = _mm_srai_epi32(quotient_[half], 31);
    const __m128i inexact = _mm_andnot_si128(_mm_cmpeq_epi32(remainder_[half], _mm_setzero_si128()), negative);
    return _mm_sub_epi32(quotient_[half], inexact);
  }

  void Advance() {
    last_ = state_[1];
    for (int half = 0; half < 2; ++half) {
      state_[half] = _mm_add_epi32(MultiplyLow32(state_[half], stepA_), stepC_);
      quotient_[half] = _mm_add_epi32(quotient_[half], stepQ_);
      remainder_[half] = _mm_add_epi32(remainder_[half], stepR_);
      const __m128i carry = _mm_cmpgt_epi32(remainder_[half], belowDivisor_);
      remainder_[half] = _mm_sub_epi32(remainder_[half], _mm_and_si128(carry, divisor_));
      quotient_[half] = _mm_sub_epi32(quotient_[half], carry);
    }
  }

  // The generator's state at the last pixel of the group before the last
  // Advance: where a run of whole groups leaves the dither.
  uint32_t LastState() const {
    return uint32_t(_mm_cvtsi128_si32(_mm_shuffle_epi32(last_, _MM_SHUFFLE(3, 3, 3, 3))));
  }

 private:
  __m128i state_[2], quotient_[2], remainder_[2], last_;
  __m128i stepA_, stepC_, stepQ_, stepR_, divisor_, belowDivisor_;
};

}  // namespace sse2
}  // namespace IPM_LEVEL_NAMESPACE
}  // namespace ipm

#endif
