#include "host/embed/plane_copy.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define IPM_PLANE_SHUFFLES 1
#endif

namespace ipm::embed {
namespace {

#if defined(IPM_PLANE_SHUFFLES)
// 8-bit RGB in groups of 16 pixels (48 bytes, three vectors) with byte
// shuffles, where the processor has them: a third of the time of the
// sample-by-sample loops, which sit on the decoding and saving threads'
// critical path.
using ShuffleMask = std::array<int8_t, 16>;

// For channel c of pixels 0..15, the bytes of interleaved vector v that hold
// them (-1: none, the shuffle writes 0 there).
constexpr ShuffleMask PlaneFromVector(int channel, int vector) {
  ShuffleMask mask{};
  for (int pixel = 0; pixel < 16; ++pixel) {
    const int byte = 3 * pixel + channel;
    mask[pixel] = static_cast<int8_t>(byte / 16 == vector ? byte % 16 : -1);
  }
  return mask;
}

// For interleaved vector v, where each of its bytes comes from in plane c.
constexpr ShuffleMask VectorFromPlane(int vector, int channel) {
  ShuffleMask mask{};
  for (int i = 0; i < 16; ++i) {
    const int byte = 16 * vector + i;
    mask[i] = static_cast<int8_t>(byte % 3 == channel ? byte / 3 : -1);
  }
  return mask;
}

template <int kChannel, int kVector>
__attribute__((target("ssse3"))) inline __m128i PickForPlane(__m128i v) {
  static constexpr ShuffleMask kMask = PlaneFromVector(kChannel, kVector);
  return _mm_shuffle_epi8(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kMask.data())));
}

template <int kVector, int kChannel>
__attribute__((target("ssse3"))) inline __m128i PickForVector(__m128i plane) {
  static constexpr ShuffleMask kMask = VectorFromPlane(kVector, kChannel);
  return _mm_shuffle_epi8(plane, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kMask.data())));
}

template <int kChannel>
__attribute__((target("ssse3"))) inline __m128i Plane(__m128i a, __m128i b, __m128i c) {
  return _mm_or_si128(_mm_or_si128(PickForPlane<kChannel, 0>(a), PickForPlane<kChannel, 1>(b)),
                      PickForPlane<kChannel, 2>(c));
}

template <int kVector>
__attribute__((target("ssse3"))) inline __m128i Vector(__m128i r, __m128i g, __m128i b) {
  return _mm_or_si128(_mm_or_si128(PickForVector<kVector, 0>(r), PickForVector<kVector, 1>(g)),
                      PickForVector<kVector, 2>(b));
}

// Returns the pixels done: a multiple of 16.
__attribute__((target("ssse3"))) int DeinterleaveRgb8(const uint8_t* pixels, int count, uint8_t* r, uint8_t* g,
                                                      uint8_t* b) {
  int x = 0;
  for (; x + 16 <= count; x += 16, pixels += 48) {
    const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels));
    const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 16));
    const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 32));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(r + x), Plane<0>(v0, v1, v2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(g + x), Plane<1>(v0, v1, v2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(b + x), Plane<2>(v0, v1, v2));
  }
  return x;
}

__attribute__((target("ssse3"))) int InterleaveRgb8(uint8_t* pixels, int count, const uint8_t* r,
                                                    const uint8_t* g, const uint8_t* b) {
  int x = 0;
  for (; x + 16 <= count; x += 16, pixels += 48) {
    const __m128i vr = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + x));
    const __m128i vg = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + x));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels), Vector<0>(vr, vg, vb));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + 16), Vector<1>(vr, vg, vb));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + 32), Vector<2>(vr, vg, vb));
  }
  return x;
}

bool HasShuffles() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}
#endif

// `bands` planes of `count` samples from interleaved pixels; RGB unrolled,
// since it is nearly every photo.
template <typename Sample>
void Deinterleave(const Sample* pixels, int bands, int count, Sample* const* planes) {
  if (bands == 3) {
    Sample* r = planes[0];
    Sample* g = planes[1];
    Sample* b = planes[2];
    int x = 0;
#if defined(IPM_PLANE_SHUFFLES)
    if constexpr (sizeof(Sample) == 1) {
      if (HasShuffles()) {
        x = DeinterleaveRgb8(pixels, count, r, g, b);
        pixels += 3 * x;
      }
    }
#endif
    for (; x < count; ++x, pixels += 3) {
      r[x] = pixels[0];
      g[x] = pixels[1];
      b[x] = pixels[2];
    }
    return;
  }
  for (int x = 0; x < count; ++x, pixels += bands) {
    for (int c = 0; c < bands; ++c) planes[c][x] = pixels[c];
  }
}

template <typename Sample>
void Interleave(Sample* pixels, int bands, int count, const Sample* const* planes) {
  if (bands == 3) {
    const Sample* r = planes[0];
    const Sample* g = planes[1];
    const Sample* b = planes[2];
    int x = 0;
#if defined(IPM_PLANE_SHUFFLES)
    if constexpr (sizeof(Sample) == 1) {
      if (HasShuffles()) {
        x = InterleaveRgb8(pixels, count, r, g, b);
        pixels += 3 * x;
      }
    }
#endif
    for (; x < count; ++x, pixels += 3) {
      pixels[0] = r[x];
      pixels[1] = g[x];
      pixels[2] = b[x];
    }
    return;
  }
  for (int x = 0; x < count; ++x, pixels += bands) {
    for (int c = 0; c < bands; ++c) pixels[c] = planes[c][x];
  }
}

// How a view's samples lie, in samples: the step to the next pixel and to
// the next channel, and whether its pixels are Channels() samples side by
// side (the loops above).
struct Steps {
  std::ptrdiff_t pixel;
  std::ptrdiff_t channel;
  bool packed;
};

Steps StepsOf(const PixelFormat& format, std::ptrdiff_t pixelStride, std::ptrdiff_t channelStride) {
  const std::ptrdiff_t bytes = format.BytesPerSample();
  const std::ptrdiff_t channel = channelStride != 0 ? channelStride / bytes : 1;
  const std::ptrdiff_t pixel = pixelStride != 0 ? pixelStride / bytes : format.Channels() * channel;
  return {pixel, channel, channel == 1 && pixel == format.Channels()};
}

// Strided pixels to planes and back, one sample at a time: for views that
// are not packed (a channel-reversed or column-major array).
template <typename Sample>
void GatherRun(const Sample* pixels, const Steps& steps, int bands, int count, Sample* const* planes) {
  for (int x = 0; x < count; ++x, pixels += steps.pixel) {
    for (int c = 0; c < bands; ++c) planes[c][x] = pixels[c * steps.channel];
  }
}

template <typename Sample>
void ScatterRun(Sample* pixels, const Steps& steps, int bands, int count, const Sample* const* planes) {
  for (int x = 0; x < count; ++x, pixels += steps.pixel) {
    for (int c = 0; c < bands; ++c) pixels[c * steps.channel] = planes[c][x];
  }
}

// Walks rows [y, y + count) run by run of the host image (a run ends at a
// tile's edge), handing each run's first pixel (of `rows`, `rowStride`
// bytes apart, pixels `pixelStep` samples apart) and its plane pointers,
// alpha last.
template <typename Sample, typename Pixel, typename CopyRun>
void ForEachRun(const ipm::host::HostImage& image, const PixelFormat& format, Sample* alpha, int32_t y,
                int32_t count, Pixel* rows, std::ptrdiff_t rowStride, std::ptrdiff_t pixelStep, CopyRun copyRun) {
  const int channels = format.colourChannels;
  const int width = image.Width();
  for (int32_t row = 0; row < count; ++row) {
    // Rows are rowStride bytes apart, which need not be whole pixels.
    using Byte = std::conditional_t<std::is_const_v<Pixel>, const uint8_t, uint8_t>;
    Pixel* pixels = reinterpret_cast<Pixel*>(reinterpret_cast<Byte*>(rows) + row * rowStride);
    for (int x = 0; x < width;) {
      Sample* planes[4] = {nullptr, nullptr, nullptr, nullptr};
      int run = width - x;
      for (int c = 0; c < channels; ++c) {
        const ipm::host::HostImage::SampleRun samples = image.RunAt(c, x, y + row);
        planes[c] = reinterpret_cast<Sample*>(samples.data);
        run = std::min(run, static_cast<int>(samples.count));
      }
      if (format.alpha) planes[channels] = alpha + (static_cast<std::size_t>(y + row) * width + x);
      copyRun(pixels + x * pixelStep, run, planes);
      x += run;
    }
  }
}

template <typename Sample>
void ToPlanes(const ConstImageView& view, int32_t y, ipm::host::HostImage& planes, uint8_t* alpha) {
  const Steps steps = StepsOf(view.format, view.pixelStride, view.channelStride);
  const int bands = view.format.Channels();
  ForEachRun(planes, view.format, reinterpret_cast<Sample*>(alpha), y, view.height,
             static_cast<const Sample*>(view.data), view.rowStride, steps.pixel,
             [&](const Sample* pixels, int run, Sample* const* into) {
               if (steps.packed) {
                 Deinterleave<Sample>(pixels, bands, run, into);
               } else {
                 GatherRun<Sample>(pixels, steps, bands, run, into);
               }
             });
}

template <typename Sample>
void FromPlanes(const ipm::host::HostImage& planes, const uint8_t* alpha, int32_t y, const ImageView& view) {
  const Steps steps = StepsOf(view.format, view.pixelStride, view.channelStride);
  const int bands = view.format.Channels();
  // The planes are only read; ForEachRun hands them out as the copy into them needs.
  ForEachRun(planes, view.format, reinterpret_cast<Sample*>(const_cast<uint8_t*>(alpha)), y, view.height,
             static_cast<Sample*>(view.data), view.rowStride, steps.pixel,
             [&](Sample* pixels, int run, Sample* const* from) {
               if (steps.packed) {
                 Interleave<Sample>(pixels, bands, run, from);
               } else {
                 ScatterRun<Sample>(pixels, steps, bands, run, from);
               }
             });
}

}  // namespace

void ViewToPlanes(const ConstImageView& view, int32_t y, ipm::host::HostImage& planes, uint8_t* alpha) {
  if (view.format.bitsPerSample == 8) {
    ToPlanes<uint8_t>(view, y, planes, alpha);
  } else {
    ToPlanes<uint16_t>(view, y, planes, alpha);
  }
}

void PlanesToView(const ipm::host::HostImage& planes, const uint8_t* alpha, int32_t y, const ImageView& view) {
  if (view.format.bitsPerSample == 8) {
    FromPlanes<uint8_t>(planes, alpha, y, view);
  } else {
    FromPlanes<uint16_t>(planes, alpha, y, view);
  }
}

}  // namespace ipm::embed
