/*
 * Draws a histogram with cairo in a plain GTK drawing area. The widget keeps only a pointer to the
 * caller's optional and reads it afresh at each expose, so an empty one gives a white, framed box.
 */
#include "histogram_view.h"

#include <algorithm>

namespace vtgimp {
namespace {

// Both the number of bars and the requested width; the counts and colours must hold this many
// entries.
constexpr int kLevels = 256;

gboolean DrawHistogram(GtkWidget* widget, GdkEventExpose*, gpointer data) {
  const auto* histogram = static_cast<const std::optional<ipm::embed::Histogram>*>(data);
  GtkAllocation area;
  gtk_widget_get_allocation(widget, &area);
  cairo_t* cairo = gdk_cairo_create(gtk_widget_get_window(widget));
  cairo_set_source_rgb(cairo, 1, 1, 1);
  cairo_paint(cairo);
  if (histogram->has_value()) {
    const ipm::embed::Histogram& shown = **histogram;
    const double tallest = *std::max_element(shown.counts.begin(), shown.counts.end());
    const double barWidth = double(area.width) / kLevels;
    // Testing the tallest bar avoids a division by zero when all counts are 0.
    for (int level = 0; level < kLevels && tallest > 0; ++level) {
      const ipm::embed::Colour& colour = shown.barColours[std::size_t(level)];
      const double height = shown.counts[std::size_t(level)] / tallest * area.height;
      cairo_set_source_rgb(cairo, colour.red, colour.green, colour.blue);
      // Cairo's y grows downwards: a count of 50 against 200, in a height of 100, starts at 75.
      // The extra half pixel covers seams between bars.
      cairo_rectangle(cairo, level * barWidth, area.height - height, barWidth + 0.5, height);
      cairo_fill(cairo);
    }
  }
  cairo_set_source_rgb(cairo, 0.6, 0.6, 0.6);
  cairo_set_line_width(cairo, 1);
  // Half-pixel offsets put the one-pixel line exactly on whole pixels.
  cairo_rectangle(cairo, 0.5, 0.5, area.width - 1, area.height - 1);
  cairo_stroke(cairo);
  cairo_destroy(cairo);
  return TRUE;
}

}  // namespace

GtkWidget* NewHistogramView(const std::optional<ipm::embed::Histogram>* histogram) {
  GtkWidget* view = gtk_drawing_area_new();
  gtk_widget_set_size_request(view, kLevels, 100);
  g_signal_connect(view, "expose-event", G_CALLBACK(DrawHistogram), const_cast<std::optional<ipm::embed::Histogram>*>(histogram));
  return view;
}

}  // namespace vtgimp
