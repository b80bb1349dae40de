// Copies of one staged run into one destination plane, per code path. The
// partial forms never write past `bytes`; `src` need not be aligned.
#pragma once

#include <cstdint>
#include <cstring>

#include "framework/implementation.h"
#include "framework/kernel_level.h"

namespace ipm {

// The SSE and SSE2 stores are compiled once, in the frame, each for its own
// instruction set: only the code paths of those levels call them.
//
// 64 bytes as eight 8-byte non-temporal stores; a partial run as 8-byte
// copies and byte copies of the rest.
void StoreFullRunSse(uint8_t* dst, const uint8_t* src);
void StorePartialRunSse(uint8_t* dst, const uint8_t* src, int32_t bytes);
// 128 bytes as eight 16-byte non-temporal stores; a partial run as 16-byte
// unaligned stores and a byte copy of the rest.
void StoreFullRunSse2(uint8_t* dst, const uint8_t* src);
void StorePartialRunSse2(uint8_t* dst, const uint8_t* src, int32_t bytes);
// Orders the non-temporal stores before anything that follows (the unlock).
void FenceStoresSse();

inline namespace IPM_LEVEL_NAMESPACE {

// Plain copies.
inline void StoreRunAnsic(uint8_t* dst, const uint8_t* src, int32_t bytes) {
  std::memcpy(dst, src, size_t(bytes));
}

template <class Level>
struct PlaneStore;

template <>
struct PlaneStore<LevelTraits<kLevelAnsic>> {
  static void Full(uint8_t* dst, const uint8_t* src) { StoreRunAnsic(dst, src, 64); }
  static void Partial(uint8_t* dst, const uint8_t* src, int32_t bytes) { StoreRunAnsic(dst, src, bytes); }
  static void Fence() {}
};

template <>
struct PlaneStore<LevelTraits<kLevelSse>> {
  static void Full(uint8_t* dst, const uint8_t* src) { StoreFullRunSse(dst, src); }
  static void Partial(uint8_t* dst, const uint8_t* src, int32_t bytes) { StorePartialRunSse(dst, src, bytes); }
  static void Fence() { FenceStoresSse(); }
};

template <>
struct PlaneStore<LevelTraits<kLevelSse2>> {
  static void Full(uint8_t* dst, const uint8_t* src) { StoreFullRunSse2(dst, src); }
  static void Partial(uint8_t* dst, const uint8_t* src, int32_t bytes) { StorePartialRunSse2(dst, src, bytes); }
  static void Fence() { FenceStoresSse(); }
};

}  // namespace IPM_LEVEL_NAMESPACE
}  // namespace ipm
