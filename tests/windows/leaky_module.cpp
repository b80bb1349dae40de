// A module built the way the real ones must not be: a second export, the
// export's decorated name beside the plain one, the C++ runtime as a DLL of
// its own, SSE2 code in a function of no SSE code path and in one of the SSE
// path, and an SSE2 path that only moves vectors, as when its lane forms are
// compiled out. The binary check must reject it on every count.
#include <emmintrin.h>

#include <stdexcept>
#include <string>

extern "C" __declspec(dllexport) int __stdcall IPMGETFUNCTIONS() { return 2; }

extern "C" __declspec(dllexport) int ExtraEntry(int value) {
  if (value < 0) throw std::runtime_error("negative: " + std::to_string(value));
  return value;
}

extern "C" __declspec(dllexport) __attribute__((target("sse2"))) void AddVectors(double* a, const double* b) {
  _mm_storeu_pd(a, _mm_add_pd(_mm_loadu_pd(a), _mm_loadu_pd(b)));
}

namespace ipm::level_sse2 {
__attribute__((used, target("sse2"))) void CopyEight(short* to, const short* from) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
}
}  // namespace ipm::level_sse2

namespace ipm::level_sse {
__attribute__((used, target("sse2"))) void AddEight(short* to, const short* from) {
  const __m128i* a = reinterpret_cast<const __m128i*>(from);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_add_epi16(_mm_loadu_si128(a), _mm_loadu_si128(a + 1)));
}
}  // namespace ipm::level_sse
