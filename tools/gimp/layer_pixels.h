// A drawable's pixels as the filters take them: the whole layer in one
// interleaved buffer of 8- or 16-bit perceptual samples, grey or RGB, with
// the alpha channel carried along. The whole layer, not only the
// selection's bounding box, goes through the filter: the gradients, the
// falloff and the dither are laid out over the picture, and the filters
// with margins read around every pixel, so only then are the pixels inside
// a selection those of the picture filtered as a whole.
#pragma once

#include <babl/babl.h>
#include <libgimp/gimp.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "host/embed/filter_host.h"

namespace vtgimp {

struct LayerPixels {
  int32_t width = 0;
  int32_t height = 0;
  ipm::embed::PixelFormat format;
  const Babl* babl = nullptr;  // the format of `samples` ("R'G'B'A u16", "Y' u8" ...)
  std::vector<uint8_t> samples;

  std::ptrdiff_t RowBytes() const { return std::ptrdiff_t(width) * format.Channels() * format.BytesPerSample(); }
  ipm::embed::ImageView View() { return {samples.data(), width, height, format, RowBytes()}; }
};

// The editor's sample formats the filters do not take (32-bit integers,
// half, float and double) go to 16 bits and back; `note` then says so, for
// the user. Linear precisions are read as perceptual samples, which is
// what the filters' arithmetic is laid out for.
struct LayerFormat {
  ipm::embed::PixelFormat format;
  const Babl* babl = nullptr;
  std::string note;  // "" when the drawable's own samples go through unchanged
};
LayerFormat FormatFor(gint32 imageId, gint32 drawableId);

// Reads the whole drawable.
LayerPixels ReadLayer(gint32 imageId, gint32 drawableId);

// Writes the rectangle of `pixels` into the drawable's shadow buffer and
// merges it (through the selection mask, as one undo step), then updates
// the display of that rectangle.
void WriteSelection(gint32 drawableId, const LayerPixels& pixels, const GeglRectangle& area);

// Renders `pixels` in place on the host's threads. The editor's progress
// bar moves from this (the calling) thread while the render runs; the
// render stops when the editor refuses a progress update (the user
// cancelled) or `cancel` turns true.
ipm::embed::Status RenderLayer(ipm::embed::Filter& filter, LayerPixels* pixels, bool showProgress,
                               const std::atomic<bool>* cancel = nullptr);

}  // namespace vtgimp
