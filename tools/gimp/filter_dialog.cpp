/*
 * Lets the user set a filter's values while watching them rendered on the layer. RunFilterDialog
 * reads the layer once, builds widgets from the filter's UI model and gives the control handlers a
 * Binding, which leads to one entry of the caller's settings. A handler writes that entry and
 * invalidates the preview; DrawPreview then renders the layer if the settings text has changed,
 * and draws the visible part. Handlers hold raw pointers into DialogState and the bindings, so the
 * widgets must be destroyed before those go out of scope.
 */
#include "filter_dialog.h"

#include <libgimp/gimpui.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "histogram_view.h"
#include "layer_pixels.h"
#include "panel_pictures.h"
#include "procedure_names.h"
#include "slider_strip.h"

namespace vtgimp {
namespace {

using ipm::embed::ControlInfo;
using ipm::embed::ControlKind;

constexpr char kRole[] = "oru-vivetone";

// Lives on RunFilterDialog's stack for the length of one dialog; the signal handlers and the
// histogram view point into it, so it must not be moved or copied once widgets exist.
struct DialogState {
  ipm::embed::Filter* filter = nullptr;
  FilterSettings* settings = nullptr;
  LayerPixels source;
  LayerPixels rendered;
  std::optional<std::string> renderedFor;  // the settings `rendered` shows
  // Empty until a render yields a histogram. The view keeps this member's address, so new data is
  // put in place here and followed by a redraw.
  std::optional<ipm::embed::Histogram> histogram;
  GtkWidget* histogramView = nullptr;
  std::vector<std::pair<std::string, GtkWidget*>> statistics;  // label name, its value widget
  GtkWidget* message = nullptr;  // a failed preview render says why here
  GtkWidget* preview = nullptr;
};

// What a control's signal handler needs: the dialog and which value it sets.
struct Binding {
  DialogState* state;
  // Position in both the UI model's controls and the settings, which works because DefaultSettings
  // makes one entry per control in the same order.
  std::size_t index;
  // Const because it changes the settings and not the binding; the handlers hold their binding
  // through a const pointer.
  ControlValue& Value() const { return (*state->settings)[index]; }
};

// Names the babl format with the same channels as `format` but 8 bits each. The prime marks ask
// for perceptual samples. The channel count must stay that of `format`, since DrawPreview sizes
// its rows by it.
const char* Eight(const ipm::embed::PixelFormat& format) {
  if (format.colourChannels == 1) return format.alpha ? "Y'A u8" : "Y' u8";
  return format.alpha ? "R'G'B'A u8" : "R'G'B' u8";
}

// Matches the filter's figures to the value widgets by label name, so a figure without a widget is
// passed over. It reads what the filter holds at the moment, hence the call after the render.
void ShowStatistics(DialogState* state) {
  for (const ipm::embed::StatisticText& shown : state->filter->Statistics()) {
    for (auto& [label, widget] : state->statistics) {
      if (label == shown.label) gtk_label_set_text(GTK_LABEL(widget), shown.text.c_str());
    }
  }
  const ipm::embed::Result<ipm::embed::Histogram> histogram = state->filter->ShownHistogram();
  // Cleared first, so that a filter with no histogram to give leaves an empty view and not the
  // bars of an earlier render.
  state->histogram.reset();
  if (histogram.Ok()) state->histogram = *histogram;
  // Null when the filter names no histogram, because AddStatistics was then not called.
  if (state->histogramView != nullptr) gtk_widget_queue_draw(state->histogramView);
}

// Renders the whole layer with the dialog's values once per change of
// them; scrolling the preview only draws again.
void RenderForPreview(DialogState* state) {
  // The text serves as the cache key: colours are written with enough digits that any change of a
  // value changes it.
  const std::string wanted = SettingsText(*state->settings);
  if (state->renderedFor == wanted) return;
  // Rendering happens in place, so each one starts again from the untouched source; otherwise the
  // effect would pile up with every change.
  state->rendered.samples = state->source.samples;
  ipm::embed::Status status = ApplySettings(*state->filter, *state->settings);
  if (status.Ok()) status = RenderLayer(*state->filter, &state->rendered, false);
  gtk_label_set_text(GTK_LABEL(state->message), status.Ok() ? "" : status.Message().c_str());
  // A failed or partial render may have altered the samples, so the preview goes back to the
  // unfiltered layer beside the message.
  if (!status.Ok()) state->rendered.samples = state->source.samples;
  // Recorded after a failure too: scrolling then does not repeat a render that failed, and the
  // next change of a value tries again.
  state->renderedFor = wanted;
  ShowStatistics(state);
}

// Answers the preview's "invalidated" signal, sent after a scroll as well as after a change.
// RenderForPreview must come first, since the rest copies from its result.
void DrawPreview(GimpPreview* preview, gpointer data) {
  auto* state = static_cast<DialogState*>(data);
  RenderForPreview(state);
  gint x = 0, y = 0, width = 0, height = 0;
  gimp_preview_get_position(preview, &x, &y);
  gimp_preview_get_size(preview, &width, &height);
  // The position is held inside the layer first, then the size is cut to what remains. In a layer
  // 500 wide, x = 300 with a preview 320 wide leaves 200 columns.
  x = CLAMP(x, 0, state->rendered.width);
  y = CLAMP(y, 0, state->rendered.height);
  width = MIN(width, state->rendered.width - x);
  height = MIN(height, state->rendered.height - y);
  if (width <= 0 || height <= 0) return;
  // The preview shows 8-bit samples in the drawable's layout.
  const ipm::embed::PixelFormat& format = state->rendered.format;
  // Source and shown pixels differ in size for 16-bit layers: three channels take 6 bytes in
  // `rendered` but 3 in `shown`, so the two strides are kept apart.
  const std::size_t pixelBytes = std::size_t(format.Channels() * format.BytesPerSample());
  const std::size_t shownRow = std::size_t(width) * std::size_t(format.Channels());
  std::vector<guchar> shown(shownRow * std::size_t(height));
  const Babl* fish = babl_fish(state->rendered.babl, babl_format(Eight(format)));
  for (gint row = 0; row < height; ++row) {
    // Skips whole rows, then pixels within the row: at 6 bytes a pixel, x = 10 starts 60 bytes
    // into it.
    const uint8_t* from = state->rendered.samples.data() + std::size_t(y + row) * std::size_t(state->rendered.RowBytes()) +
                          std::size_t(x) * pixelBytes;
    babl_process(fish, from, shown.data() + std::size_t(row) * shownRow, width);
  }
  gimp_preview_draw_buffer(preview, shown.data(), static_cast<gint>(shownRow));
}

// Only marks the preview as out of date. The render follows from the "invalidated" signal after a
// short delay, so a quick drag does not render at every step.
void Changed(DialogState* state) { gimp_preview_invalidate(GIMP_PREVIEW(state->preview)); }

// The adjustment holds a double while the filter takes whole numbers, so the value is rounded to
// the nearest and not cut off.
void SliderMoved(GtkAdjustment* adjustment, gpointer data) {
  const auto* binding = static_cast<Binding*>(data);
  binding->Value().value = static_cast<int32_t>(RINT(gtk_adjustment_get_value(adjustment)));
  Changed(binding->state);
}

void ItemChosen(GtkComboBox* box, gpointer data) {
  const auto* binding = static_cast<Binding*>(data);
  const gint item = gtk_combo_box_get_active(box);
  // GTK answers -1 when no item is active; the earlier value is then kept. Otherwise the
  // zero-based position in the list is itself the control's value.
  if (item < 0) return;
  binding->Value().value = item;
  Changed(binding->state);
}

void ColourChanged(GimpColorButton* button, gpointer data) {
  const auto* binding = static_cast<Binding*>(data);
  GimpRGB rgb;
  gimp_color_button_get_color(button, &rgb);
  // Held to 0..1 because CheckColour refuses anything outside, and a stored colour that fails it
  // is dropped when read back. The button's alpha is not used.
  binding->Value().colour = {CLAMP(rgb.r, 0.0, 1.0), CLAMP(rgb.g, 0.0, 1.0), CLAMP(rgb.b, 0.0, 1.0)};
  Changed(binding->state);
}

// The screen picker hands its colour to the colour button, which then
// reports the change.
void ColourPicked(GimpPickButton*, const GimpRGB* rgb, gpointer button) {
  gimp_color_button_set_color(GIMP_COLOR_BUTTON(button), rgb);
}

// Keeps a control without a caption recognisable by showing its name instead.
std::string Caption(const ControlInfo& control) { return control.caption.empty() ? control.name : control.caption; }

// What the slider's tooltip adds to the control's help: its usual range
// and, for an angle, what the angles mean.
std::string Tooltip(const ControlInfo& control) {
  std::string tip = control.help;
  if (control.proposed) {
    // Each part starts a new line only if text precedes it. With a proposed range of 10 to 50 and
    // the unit "%", it reads "Usual range 10..50%".
    tip += (tip.empty() ? "" : "\n") + std::string("Usual range ") + std::to_string(control.proposed->min) + ".." +
           std::to_string(control.proposed->max) + control.unit;
  }
  if (!control.angles.empty()) tip += (tip.empty() ? "" : "\n") + control.angles;
  return tip;
}

GtkWidget* LeftLabel(const std::string& text) {
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_misc_set_alignment(GTK_MISC(label), 0.0f, 0.5f);
  return label;
}

// Takes one row of the table, two when a strip shows its gradient or usual
// range underneath; answers the rows taken.
guint AddSlider(GtkTable* table, guint row, const ControlInfo& control, Binding* binding) {
  const ControlValue& value = binding->Value();
  const std::string tip = Tooltip(control);
  // The scale entry fills columns 0 to 2 with label, slider and number field, leaving column 3 for
  // the unit. Steps are 1 and 10 with no decimals, and typed numbers are held to the range as
  // well.
  GtkObject* adjustment = gimp_scale_entry_new(
      table, 0, static_cast<gint>(row), (Caption(control) + ":").c_str(), 200, 4, value.value, control.range.min,
      control.range.max, 1, 10, 0, TRUE, 0, 0, tip.empty() ? nullptr : tip.c_str(), nullptr);
  // Connected after the starting value is in place, so that building the dialog does not count as
  // a change.
  g_signal_connect(adjustment, "value-changed", G_CALLBACK(SliderMoved), binding);
  gtk_table_attach(table, LeftLabel(control.unit), 3, 4, row, row + 1, GTK_FILL, GTK_FILL, 0, 0);
  GtkWidget* strip = NewSliderStrip(control);
  // No strip means nothing to show underneath, so the next control may use the very next row.
  if (strip == nullptr) return 1;
  gtk_table_attach(table, strip, 1, 2, row + 1, row + 2, GtkAttachOptions(GTK_EXPAND | GTK_FILL), GTK_FILL, 0, 0);
  return 2;
}

// Builds a list of picture and name. The order of the items must stay that of the control's item
// names, since the chosen position becomes the value.
void AddPopup(GtkTable* table, guint row, const ControlInfo& control, Binding* binding) {
  GtkListStore* items = gtk_list_store_new(2, GDK_TYPE_PIXBUF, G_TYPE_STRING);
  for (std::size_t item = 0; item < control.itemNames.size(); ++item) {
    // There may be fewer pictures than names, and a picture may fail to load; such an item shows
    // its name alone.
    GdkPixbuf* swatch =
        item < control.itemPictures.size() ? PanelPixbuf(*binding->state->filter, control.itemPictures[item]) : nullptr;
    GtkTreeIter at;
    gtk_list_store_append(items, &at);
    gtk_list_store_set(items, &at, 0, swatch, 1, control.itemNames[item].c_str(), -1);
    // The list store holds its own reference to the picture, so the one held here is given up.
    if (swatch != nullptr) g_object_unref(swatch);
  }
  GtkWidget* box = gtk_combo_box_new_with_model(GTK_TREE_MODEL(items));
  // From here the combo box keeps the list alive, and the list goes when the box is destroyed.
  g_object_unref(items);
  GtkCellRenderer* picture = gtk_cell_renderer_pixbuf_new();
  gtk_cell_layout_pack_start(GTK_CELL_LAYOUT(box), picture, FALSE);
  gtk_cell_layout_add_attribute(GTK_CELL_LAYOUT(box), picture, "pixbuf", 0);
  GtkCellRenderer* text = gtk_cell_renderer_text_new();
  gtk_cell_layout_pack_start(GTK_CELL_LAYOUT(box), text, TRUE);
  gtk_cell_layout_add_attribute(GTK_CELL_LAYOUT(box), text, "text", 1);
  // Set before the handler is connected, so showing the starting item does not invalidate the
  // preview.
  gtk_combo_box_set_active(GTK_COMBO_BOX(box), binding->Value().value);
  g_signal_connect(box, "changed", G_CALLBACK(ItemChosen), binding);
  gtk_table_attach(table, LeftLabel(Caption(control) + ":"), 0, 1, row, row + 1, GTK_FILL, GTK_FILL, 0, 0);
  gtk_table_attach(table, box, 1, 3, row, row + 1, GTK_FILL, GTK_FILL, 0, 0);
}

void AddColour(GtkTable* table, guint row, const ControlInfo& control, Binding* binding) {
  const ipm::embed::Colour& colour = binding->Value().colour;
  GimpRGB rgb;
  gimp_rgba_set(&rgb, colour.red, colour.green, colour.blue, 1.0);
  GtkWidget* button = gimp_color_button_new(Caption(control).c_str(), 60, 24, &rgb, GIMP_COLOR_AREA_FLAT);
  g_signal_connect(button, "color-changed", G_CALLBACK(ColourChanged), binding);
  GtkWidget* picker = gimp_pick_button_new();
  // The picker gets the button as its data, not the binding: a picked colour takes the same path
  // as one chosen by hand, clamping included.
  g_signal_connect(picker, "color-picked", G_CALLBACK(ColourPicked), button);
  GtkWidget* pair = gtk_hbox_new(FALSE, 6);
  gtk_box_pack_start(GTK_BOX(pair), button, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(pair), picker, FALSE, FALSE, 0);
  gtk_table_attach(table, LeftLabel(Caption(control) + ":"), 0, 1, row, row + 1, GTK_FILL, GTK_FILL, 0, 0);
  gtk_table_attach(table, pair, 1, 3, row, row + 1, GTK_FILL, GTK_FILL, 0, 0);
}

// The histogram and the four statistics, above the tab's sliders.
void AddStatistics(GtkBox* page, const ipm::embed::UiModel& ui, DialogState* state) {
  // Passes the address of the optional, not its content, which is still empty here and is filled
  // by ShowStatistics.
  state->histogramView = NewHistogramView(&state->histogram);
  gtk_box_pack_start(page, state->histogramView, FALSE, FALSE, 0);
  GtkWidget* figures = gtk_table_new(guint(ui.statistics.size()), 2, FALSE);
  gtk_table_set_col_spacings(GTK_TABLE(figures), 12);
  for (std::size_t i = 0; i < ui.statistics.size(); ++i) {
    const ipm::embed::StatisticLabel& statistic = ui.statistics[i];
    GtkWidget* value = gtk_label_new("");
    gtk_misc_set_alignment(GTK_MISC(value), 1.0f, 0.5f);
    GdkColor colour;
    // The model gives the colour without its leading "#". If it cannot be parsed, the label keeps
    // the theme's colour.
    if (gdk_color_parse(("#" + statistic.colour).c_str(), &colour)) gtk_widget_modify_fg(value, GTK_STATE_NORMAL, &colour);
    gtk_widget_set_tooltip_text(value, statistic.meaning.c_str());
    const guint row = guint(i);
    gtk_table_attach(GTK_TABLE(figures), LeftLabel(statistic.caption), 0, 1, row, row + 1, GTK_FILL, GTK_FILL, 0, 0);
    gtk_table_attach(GTK_TABLE(figures), value, 1, 2, row, row + 1, GTK_FILL, GTK_FILL, 0, 0);
    // The key is the statistic's label, by which ShowStatistics finds the widget, and not the
    // caption the user sees.
    state->statistics.emplace_back(statistic.label, value);
  }
  gtk_box_pack_start(page, figures, FALSE, FALSE, 0);
}

// Builds one tab's page and appends a binding for each of its controls. `bindings` must outlive
// the page, whose handlers point into it.
GtkWidget* NewPage(const std::string& tab, const ipm::embed::UiModel& ui, bool withStatistics, DialogState* state,
                   std::vector<std::unique_ptr<Binding>>* bindings) {
  GtkWidget* page = gtk_vbox_new(FALSE, 12);
  gtk_container_set_border_width(GTK_CONTAINER(page), 12);
  if (withStatistics) AddStatistics(GTK_BOX(page), ui, state);
  // The table starts with one row and grows as controls are attached further down.
  GtkWidget* table = gtk_table_new(1, 4, FALSE);
  gtk_table_set_col_spacings(GTK_TABLE(table), 6);
  gtk_table_set_row_spacings(GTK_TABLE(table), 6);
  guint row = 0;
  for (std::size_t i = 0; i < ui.controls.size(); ++i) {
    const ControlInfo& control = ui.controls[i];
    if (control.tab != tab) continue;
    // `i` counts over all controls and not just this tab's, as the settings do. Each binding has
    // its own allocation, so its address holds when the vector grows.
    bindings->push_back(std::make_unique<Binding>(Binding{state, i}));
    Binding* binding = bindings->back().get();
    switch (control.kind) {
      // A slider with a strip at row 0 also fills row 1, so the next control starts at row 2.
      case ControlKind::kSlider: row += AddSlider(GTK_TABLE(table), row, control, binding); break;
      case ControlKind::kPopup: AddPopup(GTK_TABLE(table), row++, control, binding); break;
      case ControlKind::kColour: AddColour(GTK_TABLE(table), row++, control, binding); break;
    }
  }
  gtk_box_pack_start(GTK_BOX(page), table, FALSE, FALSE, 0);
  return page;
}

// Null when the filter has no such picture; the caller then leaves the logo out.
GtkWidget* Logo(const ipm::embed::Filter& filter) {
  GdkPixbuf* logo = PanelPixbuf(filter, "oruvtplogo");
  if (logo == nullptr) return nullptr;
  GtkWidget* image = gtk_image_new_from_pixbuf(logo);
  g_object_unref(logo);
  gtk_misc_set_alignment(GTK_MISC(image), 1.0f, 0.5f);
  return image;
}

}  // namespace

bool RunFilterDialog(ipm::embed::Filter& filter, gint32 imageId, gint32 drawableId, FilterSettings* settings) {
  const ipm::embed::UiModel& ui = filter.Ui();
  DialogState state;
  state.filter = &filter;
  state.settings = settings;
  state.source = ReadLayer(imageId, drawableId);
  // Copies format and size along with the samples; RenderForPreview later replaces the samples
  // alone.
  state.rendered = state.source;
  std::vector<std::unique_ptr<Binding>> bindings;

  const std::string procedure = ProcedureName(filter.Info().identifier);
  GtkWidget* dialog = gimp_dialog_new(filter.Info().displayName.c_str(), kRole, nullptr, GtkDialogFlags(0),
                                      gimp_standard_help_func, procedure.c_str(), "_Cancel", GTK_RESPONSE_CANCEL,
                                      "_OK", GTK_RESPONSE_OK, nullptr);
  gtk_dialog_set_alternative_button_order(GTK_DIALOG(dialog), GTK_RESPONSE_OK, GTK_RESPONSE_CANCEL, -1);
  gimp_window_set_transient(GTK_WINDOW(dialog));

  GtkWidget* columns = gtk_hbox_new(FALSE, 12);
  gtk_container_set_border_width(GTK_CONTAINER(columns), 12);
  gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), columns, TRUE, TRUE, 0);

  // Larger than the editor's usual preview (the preview's "size" style):
  // the filters' effects are gradients and falloffs across the picture.
  gtk_rc_parse_string("style \"oru-vivetone-preview\" { GimpPreview::size = 320 }\n"
                      "widget \"*.oru-vivetone-preview\" style \"oru-vivetone-preview\"");
  state.preview = gimp_drawable_preview_new_from_drawable_id(drawableId);
  // The style rule above matches on this widget name; without it the preview keeps its usual size.
  gtk_widget_set_name(state.preview, "oru-vivetone-preview");
  gtk_box_pack_start(GTK_BOX(columns), state.preview, TRUE, TRUE, 0);
  g_signal_connect(state.preview, "invalidated", G_CALLBACK(DrawPreview), &state);

  GtkWidget* side = gtk_vbox_new(FALSE, 6);
  gtk_box_pack_start(GTK_BOX(columns), side, FALSE, FALSE, 0);
  if (GtkWidget* logo = Logo(filter)) gtk_box_pack_start(GTK_BOX(side), logo, FALSE, FALSE, 0);
  GtkWidget* title = gtk_label_new(nullptr);
  // The name is escaped, so an "&" or "<" in it is shown and not read as markup.
  gchar* markup = g_markup_printf_escaped("<b>%s</b>", filter.Info().displayName.c_str());
  gtk_label_set_markup(GTK_LABEL(title), markup);
  g_free(markup);
  gtk_misc_set_alignment(GTK_MISC(title), 0.0f, 0.5f);
  gtk_box_pack_start(GTK_BOX(side), title, FALSE, FALSE, 0);

  GtkWidget* notebook = gtk_notebook_new();
  gtk_box_pack_start(GTK_BOX(side), notebook, TRUE, TRUE, 0);
  const bool anyTab = !ui.tabs.empty();
  // A filter without tabs still gets one page, so the loop below serves both cases.
  const std::vector<ipm::embed::TabInfo> tabs = anyTab ? ui.tabs : std::vector<ipm::embed::TabInfo>{{"", "", "Settings"}};
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    // The statistics belong on the last tab: the advanced one in every
    // filter that shows them.
    const bool withStatistics = !ui.histogramName.empty() && i + 1 == tabs.size();
    GtkWidget* page = NewPage(tabs[i].name, ui, withStatistics, &state, &bindings);
    gtk_notebook_append_page(GTK_NOTEBOOK(notebook), page, gtk_label_new(tabs[i].caption.c_str()));
  }
  // RenderForPreview writes to this label, so it has to exist before the dialog is shown and the
  // first render runs.
  state.message = gtk_label_new("");
  gtk_label_set_line_wrap(GTK_LABEL(state.message), TRUE);
  gtk_box_pack_start(GTK_BOX(side), state.message, FALSE, FALSE, 0);

  gtk_widget_show_all(dialog);
  const bool chosen = gimp_dialog_run(GIMP_DIALOG(dialog)) == GTK_RESPONSE_OK;
  // The handlers edited `*settings` directly, so after a cancel it may hold changed values too;
  // the result tells the caller whether to use them.
  gtk_widget_destroy(dialog);
  return chosen;
}

}  // namespace vtgimp
