// Rows of a caller's interleaved picture to and from the host's planar
// images: every sample passes here once on the way in and once on the way
// out. Alpha, which no filter sees, waits in a plane of its own (Width x
// Height samples) and goes back beside the filtered colours. The views are
// checked before they come here (view_check.h).
#pragma once

#include <cstdint>

#include "host/embed/filter_host.h"
#include "host/host_image.h"

namespace ipm::embed {

// Rows [y, y + view.height) of the picture from `view` into the colour
// planes of `planes`, and into `alpha` when the format has it.
void ViewToPlanes(const ConstImageView& view, int32_t y, ipm::host::HostImage& planes, uint8_t* alpha);
// Rows [y, y + view.height) of `planes` (and `alpha`) into `view`.
void PlanesToView(const ipm::host::HostImage& planes, const uint8_t* alpha, int32_t y, const ImageView& view);

}  // namespace ipm::embed
