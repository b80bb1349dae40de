// The histogram a filter shows on its advanced tab, drawn as a picture: one
// bar per level (0 on the left), as tall as the level's combined count
// relative to the largest, in the colour the filter chose for that level,
// on the white background the UI document asks for.
#pragma once

#include <string>

#include "atomic_output.h"
#include "host/embed/filter_host.h"
#include "vips_support.h"

namespace ipmhost {

// Writes the picture to `output`'s temporary file (format by the target's
// extension); the caller commits it.
void WriteHistogramPicture(const ipm::embed::Histogram& histogram, AtomicOutput& output, const SaveOptions& options);

}  // namespace ipmhost
