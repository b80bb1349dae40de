// The advanced tab's histogram: one bar per level, its height the level's
// share of the tallest, its colour the one the filter gave it (the clipping
// zones coloured, the rest black), on white.
#pragma once

#include <gtk/gtk.h>

#include <optional>

#include "host/embed/filter_host.h"

namespace vtgimp {

// A drawing area that shows `*histogram` whenever it is drawn; the caller
// keeps the histogram alive while the widget lives and queues a redraw
// after changing it.
GtkWidget* NewHistogramView(const std::optional<ipm::embed::Histogram>* histogram);

}  // namespace vtgimp
