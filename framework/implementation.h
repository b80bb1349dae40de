// Implementation levels: which code path renders. The level is chosen once
// per module, from "PHOTARIS_IMPLSEL" or else from the processor's features.
#pragma once

#include <cstdint>

namespace ipm {

enum ImplementationLevel : int32_t {
  kLevelAnsic = 1,
  kLevelSse = 2,
  kLevelSse2 = 3,
  kLevelAltivec = 4,
};

// The module-wide level, computed on first use; concurrent first calls agree.
ImplementationLevel SelectImplementation();

// The level a value of "PHOTARIS_IMPLSEL" forces, or 0 when it names none.
int32_t LevelFromName(const char* name);
// The level the processor's features give.
ImplementationLevel LevelFromProcessor(bool sse, bool sse2);

// Compile-time descriptions of the three code paths. They differ only in
// prefetching and in the plane writer's staging block; pixels never differ.
struct LevelAnsic {
  static constexpr ImplementationLevel kLevel = kLevelAnsic;
  static constexpr int32_t kBlockBytes = 64;
  static constexpr bool kPrefetch = false;
};
struct LevelSse {
  static constexpr ImplementationLevel kLevel = kLevelSse;
  static constexpr int32_t kBlockBytes = 64;
  static constexpr bool kPrefetch = true;
};
struct LevelSse2 {
  static constexpr ImplementationLevel kLevel = kLevelSse2;
  static constexpr int32_t kBlockBytes = 128;
  static constexpr bool kPrefetch = true;
};

// A non-temporal prefetch hint; only reached on processors that have it.
inline void PrefetchNonTemporal(const void* address) {
#if defined(__i386__) || defined(__x86_64__)
  // Inline assembly so that 32-bit builds without SSE code generation still
  // emit the hint for the SSE code paths.
  __asm__ __volatile__("prefetchnta %0" : : "m"(*static_cast<const char*>(address)));
#else
  (void)address;
#endif
}

}  // namespace ipm
