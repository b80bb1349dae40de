// The histogram a filter shows on its advanced tab, drawn as a picture: one
// bar per level (0 on the left), as tall as the level's combined count
// relative to the largest, in the colour the filter chose for that level,
// on the white background the UI document asks for; below it the level
// axis with the zones' colours, and a legend naming each zone with its
// levels and the share of the picture in it.
#pragma once

#include <string>
#include <vector>

#include "atomic_output.h"
#include "host/embed/filter_host.h"
#include "vips_support.h"

namespace ipmhost {

// The plot's place in the picture: level L's bar covers columns
// kHistogramLeft + 2L and the next, and rows down to kHistogramTop +
// kHistogramHeight - 1.
constexpr int kHistogramLeft = 16;
constexpr int kHistogramTop = 12;
constexpr int kHistogramHeight = 200;

// Writes the picture to `output`'s temporary file (format by the target's
// extension); the caller commits it.
void WriteHistogramPicture(const ipm::embed::Histogram& histogram,
                           const std::vector<ipm::embed::StatisticText>& statistics, AtomicOutput& output,
                           const SaveOptions& options);

}  // namespace ipmhost
