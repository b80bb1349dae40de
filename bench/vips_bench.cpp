// libvips on the same picture, in memory, as the comparison baseline: a
// look-up table per channel ("maplut3", the cheapest tone operation, which the
// filters' targets refer to; "maplut" with one table for all three runs faster
// still), a 3 x 3 colour matrix (recomb, cast back to the sample type) and a
// Gaussian blur at sigma 20. The result is written into a buffer made once, as the
// filters write into the host's destination. Operation caching is off.
#include <vips/vips.h>

#include <string>
#include <vector>

#include "bench/bench_context.h"

namespace ipmbench {
namespace {

enum class Operation { kMapLut, kMapLut3, kRecomb, kGaussBlur };

const char* OperationName(Operation operation) {
  switch (operation) {
    case Operation::kMapLut:
      return "maplut";
    case Operation::kMapLut3:
      return "maplut3";
    case Operation::kRecomb:
      return "recomb";
    default:
      return "gaussblur20";
  }
}

// Images made once per depth: the input, the per-channel table and the
// matrix.
struct VipsInputs {
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> output;
  VipsImage* input = nullptr;
  VipsImage* lut = nullptr;   // one table for every channel
  VipsImage* lut3 = nullptr;  // a table per channel
  VipsImage* matrix = nullptr;
};

VipsInputs& Inputs(const Context& context, int depth) {
  static VipsInputs inputs[2];
  VipsInputs& in = inputs[depth];
  if (in.input != nullptr) return in;
  const bool wide = depth == 1;
  in.pixels = ipmtest::Interleaved(context.picture, wide);
  in.output.assign(in.pixels.size(), 0);
  in.input = vips_image_new_from_memory(in.pixels.data(), in.pixels.size(), context.picture.width,
                                        context.picture.height, 3,
                                        wide ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR);
  // Three bands of a slightly different curve each: one table per channel.
  VipsImage* identity = nullptr;
  vips_identity(&identity, "ushort", wide ? TRUE : FALSE, nullptr);
  VipsImage* bands[3] = {nullptr, nullptr, nullptr};
  for (int c = 0; c < 3; ++c) {
    VipsImage* scaled = nullptr;
    vips_linear1(identity, &scaled, 0.9 + 0.05 * c, 0.0, nullptr);
    vips_cast(scaled, &bands[c], wide ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR, nullptr);
    g_object_unref(scaled);
  }
  vips_bandjoin(bands, &in.lut3, 3, nullptr);
  in.lut = bands[0];
  for (VipsImage* band : {bands[1], bands[2]}) g_object_unref(band);
  g_object_unref(identity);
  const double m[9] = {0.9, 0.08, 0.02, 0.05, 0.9, 0.05, 0.02, 0.08, 0.9};
  in.matrix = vips_image_new_matrix_from_array(3, 3, m, 9);
  return in;
}

bool RunOnce(VipsInputs& in, Operation operation, bool wide) {
  VipsImage* result = nullptr;
  int failed = 0;
  switch (operation) {
    case Operation::kMapLut:
      failed = vips_maplut(in.input, &result, in.lut, nullptr);
      break;
    case Operation::kMapLut3:
      failed = vips_maplut(in.input, &result, in.lut3, nullptr);
      break;
    case Operation::kRecomb: {
      VipsImage* mixed = nullptr;
      failed = vips_recomb(in.input, &mixed, in.matrix, nullptr);
      if (failed == 0) {
        failed = vips_cast(mixed, &result, wide ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR, nullptr);
        g_object_unref(mixed);
      }
      break;
    }
    case Operation::kGaussBlur:
      failed = vips_gaussblur(in.input, &result, 20.0, nullptr);
      break;
  }
  if (failed != 0) return false;
  VipsImage* out = vips_image_new_from_memory(in.output.data(), in.output.size(), result->Xsize,
                                              result->Ysize, result->Bands, result->BandFmt);
  failed = out == nullptr ? -1 : vips_image_write(result, out);
  if (out != nullptr) g_object_unref(out);
  g_object_unref(result);
  return failed == 0;
}

void BM_Vips(benchmark::State& state, Context* context, Operation operation, int depth,
             int threads) {
  VipsInputs& in = Inputs(*context, depth);
  if (in.input == nullptr || in.lut == nullptr || in.lut3 == nullptr || in.matrix == nullptr) {
    state.SkipWithError(vips_error_buffer());
    return;
  }
  vips_concurrency_set(threads);
  TimeMegapixels(state, context->Pixels(), depth, threads,
                 [&] { return RunOnce(in, operation, depth == 1); });
  if (state.error_occurred()) state.SkipWithError(vips_error_buffer());
}

}  // namespace

void RegisterVipsBenchmarks(Context& context) {
  vips_cache_set_max(0);
  const int all = context.threadCounts.back();
  for (Operation operation :
       {Operation::kMapLut, Operation::kMapLut3, Operation::kRecomb, Operation::kGaussBlur}) {
    for (int depth = 0; depth < 2; ++depth) {
      for (int threads : {1, all}) {
        const std::string name = std::string("Vips/") + OperationName(operation) + "/-/" +
                                 DepthName(depth) + "/t" + std::to_string(threads);
        auto* b = Configure(benchmark::RegisterBenchmark(name.c_str(), BM_Vips, &context,
                                                         operation, depth, threads),
                            context);
        // A 24-megapixel blur at sigma 20 takes seconds: once is enough.
        if (operation == Operation::kGaussBlur && !context.smoke) b->Iterations(1);
        if (all == 1) break;
      }
    }
  }
}

}  // namespace ipmbench
