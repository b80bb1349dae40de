#include "framework/implementation.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace ipm {
namespace {

// The only state shared by all filter objects of a module. Relaxed atomics:
// two threads choosing at once compute the same value, so either store wins.
std::atomic<int32_t> g_level{0};
// The processor's features as bits (1 SSE, 2 SSE2), or -1 until first read.
std::atomic<int32_t> g_features{-1};
std::atomic<FeatureSource> g_featureSource{&platform::QueryCpuFeatures};

}  // namespace

int32_t LevelFromName(const char* name) {
  if (name == nullptr) return 0;
  // Each comparison covers the terminating zero: only exact names count.
  static const char* const kNames[] = {"ANSIC", "SSE", "SSE2", "ALTIVEC"};
  for (int32_t i = 0; i < 4; ++i) {
    if (std::strcmp(name, kNames[i]) == 0) return i + 1;
  }
  return 0;
}

ImplementationLevel LevelFromProcessor(bool sse, bool sse2) {
  if (sse2) return kLevelSse2;
  if (sse) return kLevelSse;
  return kLevelAnsic;
}

ImplementationLevel RunnableLevel(ImplementationLevel chosen, const platform::CpuFeatures& cpu) {
  if (chosen == kLevelSse2 && !cpu.sse2) return cpu.sse ? kLevelSse : kLevelAnsic;
  if (chosen == kLevelSse && !cpu.sse) return kLevelAnsic;
  return chosen;
}

platform::CpuFeatures ProcessorFeatures() {
  int32_t bits = g_features.load(std::memory_order_relaxed);
  if (bits < 0) {
    const platform::CpuFeatures cpu = g_featureSource.load(std::memory_order_relaxed)();
    bits = (cpu.sse ? 1 : 0) | (cpu.sse2 ? 2 : 0);
    g_features.store(bits, std::memory_order_relaxed);
  }
  platform::CpuFeatures cpu;
  cpu.sse = (bits & 1) != 0;
  cpu.sse2 = (bits & 2) != 0;
  return cpu;
}

void SetFeatureSource(FeatureSource source) {
  g_featureSource.store(source != nullptr ? source : &platform::QueryCpuFeatures,
                        std::memory_order_relaxed);
  g_features.store(-1, std::memory_order_relaxed);
}

ImplementationLevel SelectImplementation() {
  int32_t level = g_level.load(std::memory_order_relaxed);
  if (level != 0) return ImplementationLevel(level);
  level = LevelFromName(std::getenv("PHOTARIS_IMPLSEL"));
  if (level == 0) {
    const platform::CpuFeatures cpu = ProcessorFeatures();
    level = LevelFromProcessor(cpu.sse, cpu.sse2);
  }
  g_level.store(level, std::memory_order_relaxed);
  return ImplementationLevel(level);
}

}  // namespace ipm
