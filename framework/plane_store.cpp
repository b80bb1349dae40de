#include "framework/plane_store.h"

#if defined(__i386__) || defined(__x86_64__)
#include <emmintrin.h>
#include <mmintrin.h>
#include <xmmintrin.h>
#define IPM_X86 1
#endif

namespace ipm {

#if IPM_X86
// Compiled for their instruction sets on their own, so the rest of a 32-bit
// build keeps the baseline instruction set; only the SSE code paths call them.
__attribute__((target("mmx,sse"))) void StoreFullRunSse(uint8_t* dst, const uint8_t* src) {
  for (int i = 0; i < 64; i += 8) {
    __m64 v;
    std::memcpy(&v, src + i, 8);
    _mm_stream_pi(reinterpret_cast<__m64*>(dst + i), v);
  }
  _mm_empty();
}

// The last bytes (fewer than 8) go as plain byte stores, not as one masked
// 8-byte store: maskmovq is a non-temporal store that evicts its line and
// takes tens of cycles, twice a row for every plane, for the same bytes.
__attribute__((target("mmx,sse"))) void StorePartialRunSse(uint8_t* dst, const uint8_t* src,
                                                           int32_t bytes) {
  int32_t i = 0;
  for (; i + 8 <= bytes; i += 8) std::memcpy(dst + i, src + i, 8);
  for (; i < bytes; ++i) dst[i] = src[i];
}

__attribute__((target("sse2"))) void StoreFullRunSse2(uint8_t* dst, const uint8_t* src) {
  const bool aligned = (reinterpret_cast<uintptr_t>(dst) & 15) == 0;
  for (int i = 0; i < 128; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    if (aligned) {
      _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i), v);
    } else {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), v);
    }
  }
}

__attribute__((target("sse2"))) void StorePartialRunSse2(uint8_t* dst, const uint8_t* src,
                                                         int32_t bytes) {
  int32_t i = 0;
  for (; i + 16 <= bytes; i += 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
  }
  for (; i < bytes; ++i) dst[i] = src[i];
}

__attribute__((target("sse"))) void FenceStoresSse() { _mm_sfence(); }

#else
void StoreFullRunSse(uint8_t* dst, const uint8_t* src) { StoreRunAnsic(dst, src, 64); }
void StorePartialRunSse(uint8_t* dst, const uint8_t* src, int32_t bytes) { StoreRunAnsic(dst, src, bytes); }
void StoreFullRunSse2(uint8_t* dst, const uint8_t* src) { StoreRunAnsic(dst, src, 128); }
void StorePartialRunSse2(uint8_t* dst, const uint8_t* src, int32_t bytes) { StoreRunAnsic(dst, src, bytes); }
void FenceStoresSse() {}
#endif

}  // namespace ipm
