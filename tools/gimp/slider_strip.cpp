/*
 * Makes a low drawing area for a slider and paints it anew at each expose event. NewSliderStrip
 * hands DrawStrip the control's address, not a copy, so every redraw reads the control itself. A
 * gradient takes precedence when a control has a usual range as well.
 */
#include "slider_strip.h"

#include <cstdlib>
#include <string>

namespace vtgimp {
namespace {

constexpr int kStripHeight = 5;

struct Rgb {
  double red, green, blue;
};

// "RRGGBB" as three components 0..1; black when it is not six hex digits.
Rgb ParseHex(const std::string& text) {
  // Checked first because strtoul would also take a sign, leading spaces or a 0x prefix.
  if (text.size() != 6 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return {0, 0, 0};
  const unsigned long value = std::strtoul(text.c_str(), nullptr, 16);
  // "FF8000" gives 255, 128 and 0, so 1, about 0.502 and 0.
  return {double((value >> 16) & 0xFF) / 255, double((value >> 8) & 0xFF) / 255, double(value & 0xFF) / 255};
}

gboolean DrawStrip(GtkWidget* widget, GdkEventExpose*, gpointer data) {
  const auto* control = static_cast<const ipm::embed::ControlInfo*>(data);
  GtkAllocation area;
  gtk_widget_get_allocation(widget, &area);
  cairo_t* cairo = gdk_cairo_create(gtk_widget_get_window(widget));
  if (control->gradient) {
    const Rgb from = ParseHex(control->gradient->first);
    const Rgb to = ParseHex(control->gradient->second);
    cairo_pattern_t* colours = cairo_pattern_create_linear(0, 0, area.width, 0);
    cairo_pattern_add_color_stop_rgb(colours, 0, from.red, from.green, from.blue);
    cairo_pattern_add_color_stop_rgb(colours, 1, to.red, to.green, to.blue);
    cairo_set_source(cairo, colours);
    cairo_paint(cairo);
    cairo_pattern_destroy(colours);
  } else if (control->proposed && control->range.max > control->range.min) {
    // The condition above keeps the span positive, so nothing divides by zero. A range of
    // -100..100 with a usual -25..50 on 200 pixels is marked from 75 to 150.
    const double span = control->range.max - control->range.min;
    const double start = (control->proposed->min - control->range.min) / span * area.width;
    const double end = (control->proposed->max - control->range.min) / span * area.width;
    cairo_set_source_rgb(cairo, 0.45, 0.45, 0.45);
    cairo_paint(cairo);
    cairo_set_source_rgb(cairo, 0.35, 0.65, 0.95);
    cairo_rectangle(cairo, start, 0, end - start, area.height);
    cairo_fill(cairo);
  }
  cairo_destroy(cairo);
  // TRUE ends the event here, so no later handler draws over the strip.
  return TRUE;
}

}  // namespace

GtkWidget* NewSliderStrip(const ipm::embed::ControlInfo& control) {
  if (!control.gradient && !control.proposed) return nullptr;
  GtkWidget* strip = gtk_drawing_area_new();
  // The -1 leaves the width to the layout; only the height is asked for.
  gtk_widget_set_size_request(strip, -1, kStripHeight);
  g_signal_connect(strip, "expose-event", G_CALLBACK(DrawStrip), const_cast<ipm::embed::ControlInfo*>(&control));
  gtk_widget_set_tooltip_text(strip, control.gradient ? "The colours along the slider"
                                                      : "The usual range, marked");
  return strip;
}

}  // namespace vtgimp
