// The walk every kernel shares: rows top to bottom with a cancel check
// before each, the source read through a TileReader (and, for filters that
// need one, a second reader over a work image), each pixel computed by the
// filter's pixel operation on the working scale, and the results staged in
// the level's PlaneWriter.
//
// The pixel operation is the whole of a filter's arithmetic, written once:
//   void BeginRow(int32_t y);                       // per-row constants
//   void Pixel(int32_t c0, int32_t c1, int32_t c2,  // source, working scale
//              [int32_t work2,]                     // work image plane 2, if any
//              int32_t out[3]);                     // results, clamped to 0..2047
// It is called for every pixel in raster order, so it may carry state
// (position along a gradient, a dither generator) from pixel to pixel.
//
// An operation may also offer the whole-run form
//   template <class Sample>
//   void Run(const uint8_t* s0, const uint8_t* s1, const uint8_t* s2,
//            [const uint8_t* work2,]
//            Sample* d0, Sample* d1, Sample* d2, int32_t n);
// for n pixels whose source samples (and work image samples, if any) lie
// one sample apart from s0, s1 and s2 (a run inside one tile), writing the
// n results on the sample scale. The walk prefers it there; it must give
// exactly what n Pixel calls give.
//
// Pixels are walked in runs that share one reader step, so the inner loop
// has no edge tests; the sequence of reads, locks and writes is the same as
// a pixel-by-pixel walk.
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "framework/implementation.h"
#include "framework/kernel_level.h"
#include "framework/plane_writer.h"
#include "framework/sample_scale.h"
#include "framework/tile_reader.h"
#include "module/ipm_records.h"

namespace ipm {
inline namespace IPM_LEVEL_NAMESPACE {
namespace walk_detail {

// A non-temporal prefetch hint; only the SSE and SSE2 levels prefetch.
inline void PrefetchNonTemporal(const void* address) {
#if defined(__i386__) || defined(__x86_64__)
  // Inline assembly so that 32-bit builds without SSE code generation still
  // emit the hint for the SSE code paths.
  __asm__ __volatile__("prefetchnta %0" : : "m"(*static_cast<const char*>(address)));
#else
  (void)address;
#endif
}

template <class Level>
inline void PrefetchRun(const TileReader& reader) {
  if constexpr (Level::kPrefetch) {
    const uint8_t* p = reader.Plane0();
    const int32_t stride = reader.PlaneStride();
    for (int plane = 0; plane < 3; ++plane) {
      const uint8_t* q = p + plane * int64_t(stride);
      PrefetchNonTemporal(q);
      PrefetchNonTemporal(q + Level::kBlockBytes);
    }
  }
}

// Prefetches for a run of n pixels from the reader's cursor: the next block
// of each plane at every block boundary the run reaches (prefetching levels
// only). These are the prefetches a walk that stopped at each boundary
// would make there, issued at the start of the run, which then need not be
// cut at the boundaries.
template <class Level>
inline void PrefetchBoundaries(const TileReader& reader, int32_t n, int32_t sampleBytes) {
  if constexpr (Level::kPrefetch) {
    if (reader.Step() == 0) return;
    constexpr uintptr_t kBlock = uintptr_t(Level::kBlockBytes);
    const auto start = reinterpret_cast<uintptr_t>(reader.Plane0());
    const uintptr_t end = start + uintptr_t(n) * uintptr_t(sampleBytes);
    const int64_t stride = reader.PlaneStride();
    for (uintptr_t b = (start / kBlock + 1) * kBlock; b < end; b += kBlock) {
      const uint8_t* next = reader.Plane0() + (b - start) + kBlock;
      for (int plane = 0; plane < 3; ++plane) PrefetchNonTemporal(next + plane * stride);
    }
  } else {
    (void)reader;
    (void)n;
    (void)sampleBytes;
  }
}

template <class Op, class Sample, class = void>
struct HasRun : std::false_type {};
template <class Op, class Sample>
struct HasRun<Op, Sample,
              std::void_t<decltype(std::declval<Op&>().Run(
                  std::declval<const uint8_t*>(), std::declval<const uint8_t*>(),
                  std::declval<const uint8_t*>(), std::declval<Sample*>(),
                  std::declval<Sample*>(), std::declval<Sample*>(), int32_t{}))>>
    : std::true_type {};

template <class Op, class Sample, class = void>
struct HasRunWithWork : std::false_type {};
template <class Op, class Sample>
struct HasRunWithWork<Op, Sample,
                      std::void_t<decltype(std::declval<Op&>().Run(
                          std::declval<const uint8_t*>(), std::declval<const uint8_t*>(),
                          std::declval<const uint8_t*>(), std::declval<const uint8_t*>(),
                          std::declval<Sample*>(), std::declval<Sample*>(),
                          std::declval<Sample*>(), int32_t{}))>>
    : std::true_type {};

template <class Sample, int kSourceStep, int kWorkStep, bool kWithWork, class Op>
inline void RunPixels(Op& op, const uint8_t* source, int32_t sourcePlaneStride,
                      const uint8_t* work2, Sample* d0, Sample* d1, Sample* d2, int32_t n) {
  using Scale = SampleScale<Sample>;
  constexpr int32_t kBytes = int32_t(sizeof(Sample));
  const uint8_t* s0 = source;
  const uint8_t* s1 = source + sourcePlaneStride;
  const uint8_t* s2 = source + 2 * int64_t(sourcePlaneStride);
  for (int32_t i = 0; i < n; ++i) {
    const int64_t at = int64_t(i) * kSourceStep * kBytes;
    int32_t out[3];
    if constexpr (kWithWork) {
      op.Pixel(Scale::In(s0 + at), Scale::In(s1 + at), Scale::In(s2 + at),
               Scale::In(work2 + int64_t(i) * kWorkStep * kBytes), out);
    } else {
      (void)work2;
      op.Pixel(Scale::In(s0 + at), Scale::In(s1 + at), Scale::In(s2 + at), out);
    }
    d0[i] = Scale::Out(out[0]);
    d1[i] = Scale::Out(out[1]);
    d2[i] = Scale::Out(out[2]);
  }
}

template <class Sample, bool kWithWork, class Op>
inline void RunDispatch(Op& op, const TileReader& source, const TileReader* work, Sample* d0,
                        Sample* d1, Sample* d2, int32_t n) {
  const bool sourceMoves = source.Step() != 0;
  const uint8_t* work2 = nullptr;
  bool workMoves = false;
  if constexpr (kWithWork) {
    work2 = work->Plane0() + 2 * int64_t(work->PlaneStride());
    workMoves = work->Step() != 0;
  }
  const uint8_t* s = source.Plane0();
  const int32_t ps = source.PlaneStride();
  if constexpr (!kWithWork && HasRun<Op, Sample>::value) {
    if (sourceMoves) {
      op.Run(s, s + ps, s + 2 * int64_t(ps), d0, d1, d2, n);
      return;
    }
  }
  if constexpr (kWithWork && HasRunWithWork<Op, Sample>::value) {
    if (sourceMoves && workMoves) {
      op.Run(s, s + ps, s + 2 * int64_t(ps), work2, d0, d1, d2, n);
      return;
    }
  }
  if (sourceMoves) {
    if (workMoves) {
      RunPixels<Sample, 1, 1, kWithWork>(op, s, ps, work2, d0, d1, d2, n);
    } else {
      RunPixels<Sample, 1, 0, kWithWork>(op, s, ps, work2, d0, d1, d2, n);
    }
  } else if (workMoves) {
    RunPixels<Sample, 0, 1, kWithWork>(op, s, ps, work2, d0, d1, d2, n);
  } else {
    RunPixels<Sample, 0, 0, kWithWork>(op, s, ps, work2, d0, d1, d2, n);
  }
}

// Pixels per call of a run form: runs are computed into a buffer of this
// many pixels and then handed to the writer, whose blocks (32 to 128
// samples) would otherwise cut them short. The writer sees exactly the Put
// calls of a pixel-by-pixel walk.
constexpr int32_t kBatchPixels = 256;

template <class Level, class Sample, bool kWithWork, class Op>
int32_t Walk(ipmHost* host, const ipmRenderRequest& request, ipmImage* workImage, Op& op) {
  constexpr int32_t kBytes = int32_t(sizeof(Sample));
  alignas(16) Sample batch[3][kBatchPixels];
  const ipmRect rect = request.rect;
  TileReader source(request.source, rect, kBytes);
  PlaneWriter<Level, Sample> writer(request.destination, rect);
  TileReader work(kWithWork ? workImage : nullptr, rect, kBytes);

  // An empty rectangle, or one the destination cannot take, renders nothing.
  const bool anything = rect.width > 0 && rect.height > 0 && writer.Writable();
  const int64_t end = int64_t(rect.y) + (anything ? rect.height : 0);
  for (int64_t y64 = rect.y; y64 < end; ++y64) {
    if (host != nullptr && host->IsCancelled != nullptr && host->IsCancelled(host) != 0) break;
    const auto y = int32_t(y64);
    source.BeginRow(y, rect.x);
    writer.BeginRow(y, rect.x);
    if constexpr (kWithWork) work.BeginRow(y, rect.x);
    op.BeginRow(y);

    int32_t left = rect.width;
    bool freshTile = true;  // at the row's start or just into a new tile
    while (left > 0) {
      if (freshTile) {
        walk_detail::PrefetchRun<Level>(source);
        if constexpr (kWithWork) walk_detail::PrefetchRun<Level>(work);
      }
      const int32_t tileRun = source.RunLength(left);
      int32_t n = std::min(tileRun, kBatchPixels);
      if constexpr (kWithWork) n = work.RunLength(n);
      walk_detail::PrefetchBoundaries<Level>(source, n, kBytes);
      if constexpr (kWithWork) walk_detail::PrefetchBoundaries<Level>(work, n, kBytes);
      walk_detail::RunDispatch<Sample, kWithWork>(op, source, &work, batch[0], batch[1], batch[2], n);
      source.AdvanceBy(n);
      if constexpr (kWithWork) work.AdvanceBy(n);
      writer.PutRun(batch[0], batch[1], batch[2], n);
      left -= n;
      // A run that ends where the source's step ends moves into the next
      // tile (or a margin): prefetch there anew.
      freshTile = n == tileRun;
    }
  }

  work.Release();
  writer.Finish();
  source.Release();
  return 0;
}

}  // namespace walk_detail

// A kernel over the source alone.
template <class Level, class Sample, class Op>
int32_t WalkPixels(ipmHost* host, const ipmRenderRequest& request, Op& op) {
  return walk_detail::Walk<Level, Sample, false>(host, request, nullptr, op);
}


// A kernel that also reads plane 2 of a work image covering the rectangle.
template <class Level, class Sample, class Op>
int32_t WalkPixelsWithWorkImage(ipmHost* host, const ipmRenderRequest& request,
                                ipmImage* workImage, Op& op) {
  return walk_detail::Walk<Level, Sample, true>(host, request, workImage, op);
}

}  // namespace IPM_LEVEL_NAMESPACE
}  // namespace ipm

// In the kernel source of a filter whose pixel operation `PixelOp` is made
// from its `RenderSettings` alone: defines the filter's entry
// ns::Render<Level, Sample>(host, request, settings) as the walk with this
// unit's PixelOp, and instantiates it for the unit's level.
#define IPM_WALK_KERNEL(ns)                                                                          \
  namespace ns {                                                                                     \
  template <class Level, class Sample>                                                               \
  int32_t Render(ipmHost* host, const ipmRenderRequest& request, const RenderSettings& settings) {   \
    PixelOp op{settings};                                                                            \
    return ::ipm::WalkPixels<Level, Sample>(host, request, op);                                      \
  }                                                                                                  \
  IPM_LEVEL_ENTRY(Render, ipmHost*, const ipmRenderRequest&, const RenderSettings&);                 \
  }                                                                                                  \
  static_assert(true, "")
