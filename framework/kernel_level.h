// The implementation level whose code a translation unit compiles, and the
// namespace that keeps it apart from the other levels' code.
//
// A filter's kernel source is compiled once per level (ipm_add_level_kernels
// in cmake/IpmModule.cmake), each time with that level's instruction set and
// IPM_KERNEL_LEVEL set to the level's number. Everything such a unit defines
// inline in a header (the walk, the tile reader, the plane writer, the lane
// helpers, the filters' pixel operations) lives in the inline namespace
// IPM_LEVEL_NAMESPACE, so each level's copy has names of its own: the linker
// can never take an inline function compiled for SSE2 for the portable one
// of the same name, the usual trap of per-file instruction-set flags. Code
// names them as usual (ipm::WalkPixels, skylight::PixelOp) and gets its own
// unit's level.
//
// Types that cross between units (render settings, tables built in Prepare)
// stay outside the level namespace and carry no code that a kernel unit
// compiles.
//
// Units that are no kernel source (the filter classes, tests, tools) get the
// best level their own instruction set allows: the SSE2 lane forms where the
// compiler targets SSE2 (every x86-64 build), else the portable forms.
#pragma once

#include "framework/implementation.h"

#if defined(IPM_KERNEL_LEVEL)
#if IPM_KERNEL_LEVEL == 1
#define IPM_LEVEL_NAMESPACE level_ansic
#define IPM_UNIT_LEVEL LevelTraits<kLevelAnsic>
#elif IPM_KERNEL_LEVEL == 2
#define IPM_LEVEL_NAMESPACE level_sse
#define IPM_UNIT_LEVEL LevelTraits<kLevelSse>
#elif IPM_KERNEL_LEVEL == 3
#define IPM_LEVEL_NAMESPACE level_sse2
#define IPM_UNIT_LEVEL LevelTraits<kLevelSse2>
#if (defined(__i386__) || defined(__x86_64__)) && !defined(__SSE2__)
#error "an SSE2 kernel unit must be compiled for SSE2"
#endif
#else
#error "IPM_KERNEL_LEVEL must be 1 (ANSIC), 2 (SSE) or 3 (SSE2)"
#endif
#elif defined(__SSE2__)
#define IPM_LEVEL_NAMESPACE level_sse2
#define IPM_UNIT_LEVEL LevelTraits<kLevelSse2>
#else
#define IPM_LEVEL_NAMESPACE level_ansic
#define IPM_UNIT_LEVEL LevelTraits<kLevelAnsic>
#endif

// The eight-lane SSE2 forms exist only in units of the SSE2 level, the
// four-lane MMX forms (with SSE's integer instructions) only in those of the
// SSE level.
#if defined(__SSE2__) && (!defined(IPM_KERNEL_LEVEL) || IPM_KERNEL_LEVEL == 3)
#define IPM_RUN_SSE2 1
#endif
#if defined(__SSE__) && defined(__MMX__) && defined(IPM_KERNEL_LEVEL) && IPM_KERNEL_LEVEL == 2
#define IPM_RUN_MMX 1
#endif
#if defined(IPM_RUN_SSE2) || defined(IPM_RUN_MMX)
#define IPM_RUN_LANES 1  // either: the tables both lane forms read
#endif

namespace ipm {

// The level this unit's kernel code is compiled for.
using UnitLevel = IPM_UNIT_LEVEL;

}  // namespace ipm

// In a kernel source: instantiates its entry point `entry<Level, Sample>`
// for this unit's level at both sample depths; the arguments after the name
// are the entry's parameter types.
#define IPM_LEVEL_ENTRY(entry, ...)                                   \
  template int32_t entry<::ipm::UnitLevel, uint8_t>(__VA_ARGS__); \
  template int32_t entry<::ipm::UnitLevel, uint16_t>(__VA_ARGS__)
