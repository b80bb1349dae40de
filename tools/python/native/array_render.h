// A filter over a numpy array: H x W (grey), H x W x C with C 1 (grey),
// 2 (grey and alpha), 3 (RGB) or 4 (RGB and alpha), uint8 or uint16, with
// any strides; alpha goes through untouched.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <optional>

#include "filter_handle.h"
#include "without_gil.h"

namespace vivetone {

namespace py = pybind11;

// Renders `source` into `out` (another array of its shape and type, which
// may be `source` itself), else into a new C-ordered array, and returns it.
// `threads`: 0 for one per core, else at most that many (1..1024).
py::array ApplyToArray(FilterHandle& filter, const py::array& source, int threads, const CancelToken* cancel,
                       const std::optional<py::array>& out);

}  // namespace vivetone
