/*
 * Runs a filter over a numpy array's memory through views, without converting the samples.
 * ApplyToArray checks the arguments, derives the pixel format from type and shape, copies the
 * source only if its layout can't be read directly, and then renders with the GIL released.
 * Everything that touches Python objects or raises their exceptions happens before that release;
 * the render itself sees only native views and reports by a Failure value.
 */
#include "array_render.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vivetone {
namespace {

constexpr int kMaxThreads = 1024;

// Sets a Python exception, so it may be called only with the GIL held, not from the render's
// lambda.
[[noreturn]] void Refuse(const std::string& message) { Raise({FailureKind::kUsage, message}); }

// Written as Python prints a tuple: "(480, 640, 3)", and "(5,)" for one axis. ApplyToArray also
// compares these texts to tell whether two shapes are equal.
std::string ShapeText(const py::array& array) {
  std::string text = "(";
  for (py::ssize_t axis = 0; axis < array.ndim(); ++axis) {
    text += (axis > 0 ? ", " : "") + std::to_string(array.shape(axis));
  }
  return text + (array.ndim() == 1 ? ",)" : ")");
}

// The pixel format an array holds, or a UsageError saying what it takes.
ipm::embed::PixelFormat FormatOf(const py::array& array, const std::string& who) {
  // numpy's "str" attribute includes the byte order ("<u2" or ">u2"), so comparing it with the
  // native form refuses 16-bit samples in swapped order.
  const std::string type = py::str(array.dtype().attr("str"));
  const std::string native16 = py::str(py::dtype::of<uint16_t>().attr("str"));
  ipm::embed::PixelFormat format;
  if (type == "|u1") {
    format.bitsPerSample = 8;
  } else if (type == native16) {
    format.bitsPerSample = 16;
  } else {
    Refuse(who + " has samples of type " + std::string(py::str(array.dtype())) +
           "; the filters take uint8 or uint16 (in the machine's byte order)");
  }
  // Two axes mean one channel; any number of axes but 2 or 3 gives 0 and is refused below. Four
  // channels become 3 colour channels plus alpha.
  const py::ssize_t channels = array.ndim() == 3 ? array.shape(2) : array.ndim() == 2 ? 1 : 0;
  if (channels < 1 || channels > 4) {
    Refuse(who + " has the shape " + ShapeText(array) +
           "; the filters take H x W (grey) or H x W x C with C 1 or 2 (grey, with alpha) or 3 or 4 (RGB, with alpha)");
  }
  format.colourChannels = channels <= 2 ? 1 : 3;
  format.alpha = channels == 2 || channels == 4;
  // ViewOf narrows both sizes to int32_t, which would cut larger ones.
  if (array.shape(0) > INT32_MAX || array.shape(1) > INT32_MAX) Refuse(who + " is too large: " + ShapeText(array));
  return format;
}

// A stride the interface reads as given: 0 there stands for "packed", so
// an axis of one element (whose stride numpy leaves to chance) gets 0.
std::ptrdiff_t StrideOf(const py::array& array, py::ssize_t axis) {
  // The first test lets ViewOf ask for axis 2 of an H x W array, which has none.
  if (axis >= array.ndim() || array.shape(axis) <= 1) return 0;
  return static_cast<std::ptrdiff_t>(array.strides(axis));
}

// A broadcast array repeats samples along an axis of stride 0, which the
// interface cannot take as a source; misaligned samples neither. Such a
// source is copied first.
bool NeedsCopy(const py::array& array) {
  for (py::ssize_t axis = 0; axis < array.ndim(); ++axis) {
    // Only axes longer than one element count; for the others StrideOf passes 0 anyway.
    if (array.shape(axis) > 1 && array.strides(axis) == 0) return true;
  }
  return !array.attr("flags").attr("aligned").cast<bool>();
}

// numpy puts rows first while the view takes the width first, hence shape(1) before shape(0). The
// array must have passed FormatOf, which guarantees at least two axes and sizes that fit.
template <class View, class Data>
View ViewOf(const py::array& array, Data data, const ipm::embed::PixelFormat& format) {
  return View(data, static_cast<int32_t>(array.shape(1)), static_cast<int32_t>(array.shape(0)), format,
              StrideOf(array, 0), StrideOf(array, 1), StrideOf(array, 2));
}

}  // namespace

py::array ApplyToArray(FilterHandle& filter, const py::array& source, int threads, const CancelToken* cancel,
                       const std::optional<py::array>& out) {
  if (threads < 0 || threads > kMaxThreads) {
    Refuse("threads=" + std::to_string(threads) + ": takes 0 (one per core) to " + std::to_string(kMaxThreads));
  }
  const ipm::embed::PixelFormat format = FormatOf(source, "the array");
  // `input` keeps the source or its copy alive until the function returns, as the view below holds
  // only a raw pointer into it.
  const py::array input =
      NeedsCopy(source) ? py::array(py::module_::import("numpy").attr("array")(source, py::arg("order") = "C")) : source;
  py::array output;
  if (out) {
    output = *out;
    // Called for its refusals alone, which then name "out"; the format is the source's, since type
    // and shape must be equal.
    FormatOf(output, "out");
    if (!output.dtype().equal(source.dtype()) || ShapeText(output) != ShapeText(source)) {
      Refuse("out has the shape " + ShapeText(output) + " and type " + std::string(py::str(output.dtype())) +
             ", not those of the array: " + ShapeText(source) + " " + std::string(py::str(source.dtype())));
    }
    // Checked before mutable_data below, which throws an exception of pybind11's own for a
    // read-only array.
    if (!output.writeable()) Refuse("out is read-only");
  } else {
    std::vector<py::ssize_t> shape(source.shape(), source.shape() + source.ndim());
    output = py::array(source.dtype(), shape);
  }
  const auto in = ViewOf<ipm::embed::ConstImageView>(input, input.data(), format);
  const auto to = ViewOf<ipm::embed::ImageView>(output, output.mutable_data(), format);

  // The render options keep a pointer to this flag, so it must outlive the render.
  std::atomic<bool> stop{false};
  ipm::embed::RenderOptions options;
  options.threads = threads;
  options.cancel = &stop;
  RunWithoutGil(
      [&] {
        // Taken after the GIL is released, so that waiting for another render of this filter holds
        // up only this thread and not the whole interpreter.
        const std::lock_guard<std::mutex> lock(filter.Lock());
        const ipm::embed::Status rendered = filter.Session().Filter().Render(in, to, options);
        return FailureOf(rendered, "filter \"" + filter.Session().DisplayName() + "\"");
      },
      cancel, stop);
  return output;
}

}  // namespace vivetone
