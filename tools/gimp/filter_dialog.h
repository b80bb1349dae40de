// The interactive dialog of a filter, built from its UI document through
// the host's UI model: the logo, a live preview rendered through the
// filter, one notebook page per tab with the sliders (unit and range), the
// swatch pop-ups, the colour button with a screen picker, and on the
// advanced tab the histogram and the clipping statistics of the preview.
#pragma once

#include <libgimp/gimp.h>

#include "filter_settings.h"
#include "host/embed/filter_host.h"

namespace vtgimp {

// Shows the dialog with `settings`; true when the user chose OK, with
// `settings` holding the values chosen. The filter is left set to them.
bool RunFilterDialog(ipm::embed::Filter& filter, gint32 imageId, gint32 drawableId, FilterSettings* settings);

}  // namespace vtgimp
