// The thin strip under a slider that shows what the panel document says
// about its range beyond the numbers: the colours drawn along it (a
// gradient from the minimum to the maximum) or the usual sub-range,
// marked on a plain track.
#pragma once

#include <gtk/gtk.h>

#include "host/embed/filter_host.h"

namespace vtgimp {

// A strip for `control`, or nullptr when it has neither a gradient nor a
// usual range. The control must outlive the widget.
GtkWidget* NewSliderStrip(const ipm::embed::ControlInfo& control);

}  // namespace vtgimp
