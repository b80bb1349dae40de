/*
 * Converts rows between interleaved pixels and the separate planes of a HostImage, in both
 * directions. The two public functions choose the sample type from bitsPerSample and hand
 * ForEachRun a copy routine; ForEachRun cuts each row into stretches that are contiguous in every
 * colour plane and calls the routine once for each. Three-band 8-bit stretches go through SSSE3
 * shuffles in groups of 16 pixels where the processor has them, and a plain loop finishes the
 * rest.
 */
#include "plane_copy.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define IPMHOST_SHUFFLES 1
#endif

namespace ipmhost {
namespace {

#if defined(IPMHOST_SHUFFLES)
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
    // Channel 1 of pixel 5 is byte 3 * 5 + 1 = 16, so entry 5 is 0 in the mask for vector 1 and -1
    // in those for vectors 0 and 2.
    const int byte = 3 * pixel + channel;
    mask[pixel] = static_cast<int8_t>(byte / 16 == vector ? byte % 16 : -1);
  }
  return mask;
}

// For interleaved vector v, where each of its bytes comes from in plane c.
constexpr ShuffleMask VectorFromPlane(int vector, int channel) {
  ShuffleMask mask{};
  for (int i = 0; i < 16; ++i) {
    // Byte 4 of vector 1 is byte 20 of the group: 20 % 3 = 2 and 20 / 3 = 6, so it is sample 6 of
    // plane 2, and the masks for planes 0 and 1 hold -1 there.
    const int byte = 16 * vector + i;
    mask[i] = static_cast<int8_t>(byte % 3 == channel ? byte / 3 : -1);
  }
  return mask;
}

// The target attribute permits SSSE3 in these functions without requiring it for the whole file,
// so they may run only once HasShuffles() has returned true.
template <int kChannel, int kVector>
__attribute__((target("ssse3"))) inline __m128i PickForPlane(__m128i v) {
  static constexpr ShuffleMask kMask = PlaneFromVector(kChannel, kVector);
  // An unaligned load, because an array of int8_t has no promise of 16-byte alignment.
  return _mm_shuffle_epi8(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kMask.data())));
}

template <int kVector, int kChannel>
__attribute__((target("ssse3"))) inline __m128i PickForVector(__m128i plane) {
  static constexpr ShuffleMask kMask = VectorFromPlane(kVector, kChannel);
  return _mm_shuffle_epi8(plane, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kMask.data())));
}

template <int kChannel>
__attribute__((target("ssse3"))) inline __m128i Plane(__m128i a, __m128i b, __m128i c) {
  // Each byte of the plane comes from exactly one of the three vectors; the other two shuffles
  // leave 0 there, so OR merges them without a clash.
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
  // Stops before a group that would pass the last pixel: a count of 37 gives two rounds, 32
  // pixels, and leaves 5 to the caller.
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

// The inverse of DeinterleaveRgb8, with the same return value and the same remainder left to the
// caller.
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
  // Initialised once, even when several threads arrive together; later calls only read the stored
  // answer.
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
#if defined(IPMHOST_SHUFFLES)
    // The shuffle routines take uint8_t pointers, so for 16-bit samples this branch has to vanish
    // at compile time or the call would not compile.
    if constexpr (sizeof(Sample) == 1) {
      if (HasShuffles()) {
        x = DeinterleaveRgb8(pixels, count, r, g, b);
        // The routine advanced only its own copy of the pointer. The loop below indexes the planes
        // by x but reads from wherever `pixels` stands, so both must move on together.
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
  // Band counts other than three: grey (1), grey with alpha (2) and RGB with alpha (4).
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
#if defined(IPMHOST_SHUFFLES)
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

// Walks rows [y, y + count) run by run of the host image (a run ends at a
// tile's edge), handing each run's pixels and its plane pointers, alpha last.
template <typename Sample, typename Pixels, typename CopyRun>
void ForEachRun(const ipm::host::HostImage& image, const PixelLayout& layout, Sample* alpha, int y, int count,
                Pixels* rows, std::size_t rowBytes, CopyRun copyRun) {
  const int channels = layout.colourChannels;
  const int bands = layout.Bands();
  const int width = image.Width();
  for (int row = 0; row < count; ++row) {
    // `rows` points at samples while rowBytes counts bytes: 600 bytes a row are 300 samples at 16
    // bits. Row 0 of the buffer is row y of the image.
    Pixels* pixels = rows + static_cast<std::size_t>(row) * (rowBytes / sizeof(Sample));
    for (int x = 0; x < width;) {
      Sample* planes[4] = {nullptr, nullptr, nullptr, nullptr};
      // Starts as the rest of the row and shrinks to the shortest run that a channel offers from
      // x, so one length holds for all planes. With 100 pixels left and runs of 64, this round
      // copies 64 and the next starts there. RunAt must give at least one sample, or x would stand
      // still.
      int run = width - x;
      for (int c = 0; c < channels; ++c) {
        const ipm::host::HostImage::SampleRun samples = image.RunAt(c, x, y + row);
        planes[c] = reinterpret_cast<Sample*>(samples.data);
        run = std::min(run, static_cast<int>(samples.count));
      }
      // Alpha has no tiles: its rows of `width` samples follow one another from image row 0, hence
      // y + row here. Without alpha the pointer is not touched and may be null.
      if (layout.hasAlpha) planes[channels] = alpha + (static_cast<std::size_t>(y + row) * width + x);
      copyRun(pixels + static_cast<std::size_t>(x) * bands, bands, run, planes);
      x += run;
    }
  }
}

}  // namespace

// Any depth other than 8 is handled as 16. The byte pointers are then reinterpreted, so `rows` and
// `alpha` must be aligned for uint16_t, and samples pass in the machine's own byte order.
void RowsToPlanes(const uint8_t* rows, std::size_t rowBytes, int y, int count, const PixelLayout& layout,
                  ipm::host::HostImage& planes, uint8_t* alpha) {
  if (layout.bitsPerSample == 8) {
    ForEachRun(planes, layout, alpha, y, count, rows, rowBytes, Deinterleave<uint8_t>);
  } else {
    ForEachRun(planes, layout, reinterpret_cast<uint16_t*>(alpha), y, count,
               reinterpret_cast<const uint16_t*>(rows), rowBytes, Deinterleave<uint16_t>);
  }
}

void RowsFromPlanes(const ipm::host::HostImage& planes, const uint8_t* alpha, const PixelLayout& layout, int y,
                    int count, uint8_t* rows, std::size_t rowBytes) {
  // The planes are only read; ForEachRun hands them out as the deinterleave needs.
  uint8_t* alphaPlane = const_cast<uint8_t*>(alpha);
  // Interleave takes its planes as pointers to const and writes to the rows alone, so dropping
  // const above changes no alpha sample.
  if (layout.bitsPerSample == 8) {
    ForEachRun(planes, layout, alphaPlane, y, count, rows, rowBytes, Interleave<uint8_t>);
  } else {
    ForEachRun(planes, layout, reinterpret_cast<uint16_t*>(alphaPlane), y, count, reinterpret_cast<uint16_t*>(rows),
               rowBytes, Interleave<uint16_t>);
  }
}

}  // namespace ipmhost
