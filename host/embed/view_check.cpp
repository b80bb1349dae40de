/*
 * Decides from the numbers alone whether a caller's picture fits what is expected, without reading
 * a sample. CheckView first puts the view's own format through CheckFormat, then compares format
 * and size, and works on the strides last. The first mismatch ends the check, and the messages of
 * CheckView start with the role.
 */
#include "host/embed/view_check.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace ipm::embed {
namespace {

Status Refuse(const std::string& what) { return Status::Error(ErrorKind::kInvalidArgument, what); }

std::string Describe(const PixelFormat& format) {
  std::string text = std::to_string(format.bitsPerSample) + "-bit " + (format.colourChannels == 1 ? "grey" : "RGB");
  return format.alpha ? text + " with alpha" : text;
}

}  // namespace

Status CheckFormat(const PixelFormat& format) {
  if (format.colourChannels != 1 && format.colourChannels != 3) {
    return Refuse(std::to_string(format.colourChannels) + " colour channels (the filters take 1, grey, or 3, RGB)");
  }
  if (format.bitsPerSample != 8 && format.bitsPerSample != 16) {
    return Refuse(std::to_string(format.bitsPerSample) + " bits a sample (the filters take 8 or 16)");
  }
  return {};
}

Status CheckView(const ConstImageView& view, int32_t width, int32_t height, const PixelFormat& format,
                 const char* role) {
  const std::string who = role;
  const Status known = CheckFormat(view.format);
  if (!known.Ok()) return Refuse(who + ": " + known.Message());
  if (view.format.colourChannels != format.colourChannels || view.format.bitsPerSample != format.bitsPerSample ||
      view.format.alpha != format.alpha) {
    return Refuse(who + " is " + Describe(view.format) + ", not " + Describe(format));
  }
  if (view.width != width || view.height != height) {
    return Refuse(who + " is " + std::to_string(view.width) + " x " + std::to_string(view.height) + ", not " +
                  std::to_string(width) + " x " + std::to_string(height));
  }
  if (view.data == nullptr) return Refuse(who + " has no pixels (a null data pointer)");
  const int64_t bytes = format.BytesPerSample();
  // A stride of 0 stands for tight packing: 16-bit RGB without alpha gives channel 2 and pixel 6.
  // The row stride has no such default, so 0 is refused as soon as there are two rows.
  const int64_t channel = view.channelStride != 0 ? view.channelStride : bytes;
  const int64_t pixel = view.pixelStride != 0 ? view.pixelStride : format.Channels() * channel;
  const int64_t row = view.rowStride;
  const auto address = reinterpret_cast<uintptr_t>(view.data);
  if (bytes == 2 && (address % 2 != 0 || channel % 2 != 0 || pixel % 2 != 0 || row % 2 != 0)) {
    return Refuse(who + ": 16-bit samples must lie on even addresses (data and every stride even)");
  }
  // No two samples share a byte: with the steps ordered by size, each
  // reaches past all the samples the smaller ones span (steps over a single
  // sample, pixel or row are never taken).
  struct Step {
    int64_t stride;
    int64_t count;
  };
  // Absolute values admit negative strides, such as rows stored bottom-up. Sorting lets one rule
  // cover interleaved and planar layouts.
  Step steps[3] = {{std::llabs(channel), format.Channels()}, {std::llabs(pixel), width}, {std::llabs(row), height}};
  std::sort(std::begin(steps), std::end(steps), [](const Step& a, const Step& b) { return a.stride < b.stride; });
  int64_t spanned = bytes;  // bytes one sample, then one run of the smaller steps, takes
  for (const Step& step : steps) {
    if (step.count <= 1) continue;
    // For packed 8-bit RGB, 100 pixels wide, the channels span 3 bytes and the pixels 3 * 99 + 3 =
    // 300, so a row stride of 299 is refused and 300 passes.
    if (step.stride < spanned) {
      return Refuse(who + ": the strides (row " + std::to_string(row) + ", pixel " + std::to_string(pixel) +
                    ", channel " + std::to_string(channel) + " bytes) put two samples in the same bytes");
    }
    // Dividing keeps the test itself from overflowing. As spanned is at most the stride here, the
    // new span stays within stride * count, thus within 2^47.
    if (step.stride > (int64_t(1) << 47) / step.count) return Refuse(who + ": the strides reach too far");
    spanned = step.stride * (step.count - 1) + spanned;
  }
  return {};
}

}  // namespace ipm::embed
