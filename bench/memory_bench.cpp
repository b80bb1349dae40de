// The physical-limit proxy and the host's blur.
//
// Memcpy: the three source planes read and the three destination planes
// written, as a point filter must at the least, split into bands of rows
// among the threads. The planes are the host images' own memory.
//
// BlurImage: the reference host's blur of the whole picture, one thread, at
// several radii (its cost per pixel should not depend on the radius).
#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_context.h"
#include "host/blur.h"

namespace ipmbench {
namespace {

// A plane of a host image as plain memory, through a lock the copy returns.
struct LockedPlanes {
  ipm::host::HostImage& image;
  ipmTileSet set{};
  explicit LockedPlanes(ipm::host::HostImage& i) : image(i) {
    const ipmRect all{0, 0, image.Width(), image.Height()};
    image.LockRegion(&all, ipmLockRead, &set);
  }
  ~LockedPlanes() { image.UnlockRegion(&set); }
  const ipmTile& Tile() const { return set.tiles[0]; }
};

void CopyRows(const ipmTile& from, const ipmTile& to, int32_t rowBytes, int32_t first,
              int32_t end) {
  for (int plane = 0; plane < 3; ++plane) {
    for (int32_t y = first; y < end; ++y) {
      std::memcpy(to.data + int64_t(plane) * to.planeStride + int64_t(y) * to.rowStride,
                  from.data + int64_t(plane) * from.planeStride + int64_t(y) * from.rowStride,
                  size_t(rowBytes));
    }
  }
}

void BM_Memcpy(benchmark::State& state, Context* context, int depth, int threads) {
  ipm::host::HostImage& source = *context->source[depth];
  ipm::host::HostImage& destination = *context->destination[depth];
  const int32_t height = source.Height();
  const int32_t rowBytes = source.Width() * source.SampleBytes();
  // Read locks lend the images' own blocks; the copy writes the
  // destination's block directly, as a host's fastest write would.
  LockedPlanes from(source), to(destination);
  const double rate = TimeMegapixels(state, context->Pixels(), depth, threads, [&] {
    if (threads == 1) {
      CopyRows(from.Tile(), to.Tile(), rowBytes, 0, height);
      return true;
    }
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t) {
      const int32_t first = int32_t(int64_t(height) * t / threads);
      const int32_t end = int32_t(int64_t(height) * (t + 1) / threads);
      running.emplace_back([&, first, end] { CopyRows(from.Tile(), to.Tile(), rowBytes, first, end); });
    }
    for (auto& thread : running) thread.join();
    return true;
  });
  CopyRates()[{depth, threads}] = rate;
}

void BM_Blur(benchmark::State& state, Context* context, int depth, double radius) {
  ipm::host::HostImage& source = *context->source[depth];
  auto work = ipm::host::HostImage::CreateWork(source, ipmRect{0, 0, source.Width(), source.Height()});
  const ipmRect all{0, 0, source.Width(), source.Height()};
  TimeMegapixels(state, context->Pixels(), depth, 1,
                 [&] { return ipm::host::BlurImage(source, *work, radius, all) == 0; });
}

}  // namespace

void RegisterMemoryBenchmarks(Context& context) {
  for (int depth = 0; depth < 2; ++depth) {
    for (int threads : context.threadCounts) {
      const std::string name =
          std::string("Memcpy/copy/-/") + DepthName(depth) + "/t" + std::to_string(threads);
      Configure(benchmark::RegisterBenchmark(name.c_str(), BM_Memcpy, &context, depth, threads),
                context);
    }
  }
  for (int depth = 0; depth < 2; ++depth) {
    for (int radius : {5, 20, 80}) {
      const std::string name =
          "Blur/r" + std::to_string(radius) + "/-/" + DepthName(depth) + "/t1";
      Configure(benchmark::RegisterBenchmark(name.c_str(), BM_Blur, &context, depth,
                                             double(radius)),
                context);
    }
  }
}

}  // namespace ipmbench
