#include "plane_copy.h"

#include <algorithm>
#include <cstring>

namespace ipmcli {
namespace {

// `bands` planes of `count` samples from interleaved pixels; RGB unrolled,
// since it is nearly every photo.
template <typename Sample>
void Deinterleave(const Sample* pixels, int bands, int count, Sample* const* planes) {
  if (bands == 3) {
    Sample* r = planes[0];
    Sample* g = planes[1];
    Sample* b = planes[2];
    for (int x = 0; x < count; ++x, pixels += 3) {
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
    for (int x = 0; x < count; ++x, pixels += 3) {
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
void ForEachRun(const ipmhost::HostImage& image, const PixelLayout& layout, Sample* alpha, int y, int count,
                Pixels* rows, std::size_t rowBytes, CopyRun copyRun) {
  const int channels = layout.colourChannels;
  const int bands = layout.Bands();
  const int width = image.Width();
  for (int row = 0; row < count; ++row) {
    Pixels* pixels = rows + static_cast<std::size_t>(row) * (rowBytes / sizeof(Sample));
    for (int x = 0; x < width;) {
      Sample* planes[4] = {nullptr, nullptr, nullptr, nullptr};
      int run = width - x;
      for (int c = 0; c < channels; ++c) {
        const ipmhost::HostImage::SampleRun samples = image.RunAt(c, x, y + row);
        planes[c] = reinterpret_cast<Sample*>(samples.data);
        run = std::min(run, static_cast<int>(samples.count));
      }
      if (layout.hasAlpha) planes[channels] = alpha + (static_cast<std::size_t>(y + row) * width + x);
      copyRun(pixels + static_cast<std::size_t>(x) * bands, bands, run, planes);
      x += run;
    }
  }
}

}  // namespace

void RowsToPlanes(const uint8_t* rows, std::size_t rowBytes, int y, int count, const PixelLayout& layout,
                  ipmhost::HostImage& planes, uint8_t* alpha) {
  if (layout.bitsPerSample == 8) {
    ForEachRun(planes, layout, alpha, y, count, rows, rowBytes, Deinterleave<uint8_t>);
  } else {
    ForEachRun(planes, layout, reinterpret_cast<uint16_t*>(alpha), y, count,
               reinterpret_cast<const uint16_t*>(rows), rowBytes, Deinterleave<uint16_t>);
  }
}

void RowsFromPlanes(const ipmhost::HostImage& planes, const uint8_t* alpha, const PixelLayout& layout, int y,
                    int count, uint8_t* rows, std::size_t rowBytes) {
  // The planes are only read; ForEachRun hands them out as the deinterleave needs.
  uint8_t* alphaPlane = const_cast<uint8_t*>(alpha);
  if (layout.bitsPerSample == 8) {
    ForEachRun(planes, layout, alphaPlane, y, count, rows, rowBytes, Interleave<uint8_t>);
  } else {
    ForEachRun(planes, layout, reinterpret_cast<uint16_t*>(alphaPlane), y, count, reinterpret_cast<uint16_t*>(rows),
               rowBytes, Interleave<uint16_t>);
  }
}

}  // namespace ipmcli
