/*
 * Moves a layer's pixels between the editor and a filter. FormatFor picks a sample format the
 * filters take, ReadLayer fetches the layer in it, RenderLayer filters those samples in place, and
 * WriteSelection hands an area back. GEGL and babl convert on the way in and out, so the image
 * keeps its own precision.
 */
#include "layer_pixels.h"

#include <chrono>
#include <future>
#include <mutex>
#include <thread>

namespace vtgimp {
namespace {

bool IsEightBit(GimpPrecision precision) {
  return precision == GIMP_PRECISION_U8_LINEAR || precision == GIMP_PRECISION_U8_GAMMA;
}
bool IsSixteenBit(GimpPrecision precision) {
  return precision == GIMP_PRECISION_U16_LINEAR || precision == GIMP_PRECISION_U16_GAMMA;
}
bool IsLinear(GimpPrecision precision) {
  switch (precision) {
    case GIMP_PRECISION_U8_LINEAR:
    case GIMP_PRECISION_U16_LINEAR:
    case GIMP_PRECISION_U32_LINEAR:
    case GIMP_PRECISION_HALF_LINEAR:
    case GIMP_PRECISION_FLOAT_LINEAR:
    case GIMP_PRECISION_DOUBLE_LINEAR:
      return true;
    default:
      return false;
  }
}

// Progress the render reports from its threads, read by the editor's thread.
struct SharedProgress {
  // Atomic because the render threads write while the calling thread reads.
  std::atomic<int64_t> done{0};
  std::atomic<int64_t> total{0};
};

}  // namespace

// Keeps 8-bit images at 8 bits and takes every other precision as 16. The babl name is built from
// the same fields as `format`, so an RGB layer with alpha at 16 bits gives "R'G'B'A u16"; the two
// must stay in step.
LayerFormat FormatFor(gint32 imageId, gint32 drawableId) {
  const GimpPrecision precision = gimp_image_get_precision(imageId);
  LayerFormat chosen;
  chosen.format.colourChannels = gimp_drawable_is_gray(drawableId) ? 1 : 3;
  chosen.format.alpha = gimp_drawable_has_alpha(drawableId) != FALSE;
  chosen.format.bitsPerSample = IsEightBit(precision) ? 8 : 16;
  std::string name = chosen.format.colourChannels == 1 ? "Y'" : "R'G'B'";
  if (chosen.format.alpha) name += "A";
  name += chosen.format.bitsPerSample == 8 ? " u8" : " u16";
  chosen.babl = babl_format(name.c_str());
  if (!IsEightBit(precision) && !IsSixteenBit(precision)) {
    chosen.note = "The filters take 8- or 16-bit samples: this image's samples are filtered in 16 bits and converted back.";
  } else if (IsLinear(precision)) {
    chosen.note = "The filters work on perceptual samples: this linear image is filtered in perceptual " +
                  std::to_string(chosen.format.bitsPerSample) + "-bit samples and converted back.";
  }
  return chosen;
}

LayerPixels ReadLayer(gint32 imageId, gint32 drawableId) {
  const LayerFormat chosen = FormatFor(imageId, drawableId);
  LayerPixels pixels;
  pixels.format = chosen.format;
  pixels.babl = chosen.babl;
  GeglBuffer* buffer = gimp_drawable_get_buffer(drawableId);
  pixels.width = gegl_buffer_get_width(buffer);
  pixels.height = gegl_buffer_get_height(buffer);
  // Sized before the read, since GEGL writes straight into this memory, one row every RowBytes().
  pixels.samples.resize(static_cast<std::size_t>(pixels.RowBytes()) * static_cast<std::size_t>(pixels.height));
  const GeglRectangle whole{0, 0, pixels.width, pixels.height};
  gegl_buffer_get(buffer, &whole, 1.0, pixels.babl, pixels.samples.data(), static_cast<gint>(pixels.RowBytes()),
                  GEGL_ABYSS_NONE);
  g_object_unref(buffer);
  return pixels;
}

// `area` is in layer coordinates and must lie inside the layer, because it is used unchecked to
// find the first sample.
void WriteSelection(gint32 drawableId, const LayerPixels& pixels, const GeglRectangle& area) {
  GeglBuffer* shadow = gimp_drawable_get_shadow_buffer(drawableId);
  const std::size_t pixelBytes = static_cast<std::size_t>(pixels.format.Channels() * pixels.format.BytesPerSample());
  const uint8_t* first = pixels.samples.data() + static_cast<std::size_t>(area.y) * pixels.RowBytes() +
                         static_cast<std::size_t>(area.x) * pixelBytes;
  // The stride is that of the whole layer, so each step down skips the pixels outside the area.
  gegl_buffer_set(shadow, &area, 0, pixels.babl, first, static_cast<gint>(pixels.RowBytes()));
  g_object_unref(shadow);  // flushes the shadow to the editor
  // Comes after the flush, or the editor would merge stale pixels; TRUE makes the change an undo
  // step.
  gimp_drawable_merge_shadow(drawableId, TRUE);
  gimp_drawable_update(drawableId, area.x, area.y, area.width, area.height);
}

ipm::embed::Status RenderLayer(ipm::embed::Filter& filter, LayerPixels* pixels, bool showProgress,
                               const std::atomic<bool>* cancel) {
  std::atomic<bool> stop{false};
  SharedProgress progress;
  ipm::embed::RenderOptions options;
  // One flag gathers both ways to stop, the caller's `cancel` and a failed progress update.
  options.cancel = &stop;
  options.progress = [&progress](int64_t done, int64_t total) {
    progress.total = total;
    progress.done = done;
  };
  const ipm::embed::ImageView view = pixels->View();
  // libgimp talks to the editor from this thread only: the render runs
  // beside it, and this thread forwards its progress and the cancel.
  std::future<ipm::embed::Status> rendered =
      std::async(std::launch::async, [&filter, &view, &options] { return filter.Render(view, view, options); });
  while (rendered.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
    // Only asks the render to stop. The loop still waits for it to end, because the thread uses
    // locals of this function.
    if (cancel != nullptr && cancel->load()) stop = true;
    const int64_t total = progress.total;
    // The total is 0 until the first report, so it is tested before dividing.
    if (showProgress && total > 0 && !gimp_progress_update(double(progress.done) / double(total))) stop = true;
  }
  if (showProgress) gimp_progress_update(1.0);
  // Hands on the filter's status, or rethrows what the render threw.
  return rendered.get();
}

}  // namespace vtgimp
