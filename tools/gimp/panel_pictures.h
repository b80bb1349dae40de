// The pictures a filter hands over for its panel (the logo, the swatches of
// a pop-up's items) as GTK pixbufs.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <string>

#include "host/embed/filter_host.h"

namespace vtgimp {

// A new pixbuf (the caller unrefs it), or nullptr when the filter handed
// over no picture `name`.
GdkPixbuf* PanelPixbuf(const ipm::embed::Filter& filter, const std::string& name);

}  // namespace vtgimp
