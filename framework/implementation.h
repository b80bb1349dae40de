// Implementation levels: which code path renders. The level is chosen once
// per module, from "PHOTARIS_IMPLSEL" or else from the processor's features;
// the dispatch then runs no code path the processor cannot execute.
#pragma once

#include <cstdint>

#include "platform/platform.h"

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

// The level whose code runs for a chosen one: a level the processor lacks
// the instructions of (forced by the variable, say) falls to the best it
// has, so that SSE2 code never meets a processor without SSE2, nor SSE code
// one without SSE.
ImplementationLevel RunnableLevel(ImplementationLevel chosen, const platform::CpuFeatures& cpu);

// The processor's features, read once per module from the feature source:
// the processor itself unless a test has put another source in its place.
using FeatureSource = platform::CpuFeatures (*)();
platform::CpuFeatures ProcessorFeatures();
// For tests: answers later calls of ProcessorFeatures (and the level's first
// choice) from `source`; null restores the processor.
void SetFeatureSource(FeatureSource source);

// What the code of each of the three code paths is compiled with, as a
// template argument of the walk, the reader and the writer: LevelTraits<L>
// for the level L. Each level has kernel units of its own, compiled for its
// instruction set (framework/kernel_level.h): ANSIC runs the documented
// per-pixel arithmetic, SSE four-lane MMX forms where a filter has them
// (else the per-pixel arithmetic), SSE2 the eight-lane forms. They differ
// besides in prefetching and in the plane writer's staging block and
// stores; pixels never differ. ALTIVEC has no code of its own: it runs
// ANSIC's.
template <ImplementationLevel L>
struct LevelTraits;
template <>
struct LevelTraits<kLevelAnsic> {
  static constexpr ImplementationLevel kLevel = kLevelAnsic;
  static constexpr int32_t kBlockBytes = 64;
  static constexpr bool kPrefetch = false;
};
template <>
struct LevelTraits<kLevelSse> {
  static constexpr ImplementationLevel kLevel = kLevelSse;
  static constexpr int32_t kBlockBytes = 64;
  static constexpr bool kPrefetch = true;
};
template <>
struct LevelTraits<kLevelSse2> {
  static constexpr ImplementationLevel kLevel = kLevelSse2;
  static constexpr int32_t kBlockBytes = 128;
  static constexpr bool kPrefetch = true;
};

}  // namespace ipm
