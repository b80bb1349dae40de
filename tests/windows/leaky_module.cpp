// A module built the way the real ones must not be: a second export, the
// export's decorated name beside the plain one, the C++ runtime as a DLL of
// its own, and SSE2 code in a function of no SSE code path. The binary check
// must reject it on every count.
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
