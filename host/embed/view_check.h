// Whether a caller's picture can be read or written as it says: a known
// format, its size, samples where the strides put them, no two samples in
// the same bytes. Checked before any sample is touched.
#pragma once

#include <cstdint>

#include "host/embed/filter_host.h"

namespace ipm::embed {

// Success for 8- or 16-bit grey or RGB, with or without alpha.
Status CheckFormat(const PixelFormat& format);

// Success when `view` holds `width` x `height` pixels of `format` at usable
// strides; else kInvalidArgument naming `role` ("source", "destination").
Status CheckView(const ConstImageView& view, int32_t width, int32_t height, const PixelFormat& format,
                 const char* role);

}  // namespace ipm::embed
