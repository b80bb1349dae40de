/*
 * Describes a filter's controls to the procedure database and reads a call's arguments back into
 * settings. Both directions share one layout: the leading parameters, then the controls in
 * document order, so control i sits at index kLeadingParameters + i. InstallProcedure and
 * SettingsFromParameters count on that position, not on names, and have to change together.
 */
#include "procedure_parameters.h"

#include <vector>

#include "procedure_names.h"

namespace vtgimp {
namespace {

using ipm::embed::ControlInfo;
using ipm::embed::ControlKind;

// GimpParamDef takes non-const pointers. The cast copies nothing, so the string must outlive the
// definition made from it.
gchar* Text(const std::string& text) { return const_cast<gchar*>(text.c_str()); }
gchar* Text(const char* text) { return const_cast<gchar*>(text); }

std::string ShownCaption(const ControlInfo& control) {
  return control.caption.empty() ? control.name : control.caption;
}

}  // namespace

// A pop-up captioned Mode with the items Soft and Hard gives "Mode: 0 Soft, 1 Hard"; the number is
// the item's position. A default is tested for being there, so a default of 0 is shown too.
std::string ParameterDescription(const ControlInfo& control) {
  std::string line = ShownCaption(control);
  switch (control.kind) {
    case ControlKind::kSlider:
      line += ", " + std::to_string(control.range.min) + ".." + std::to_string(control.range.max) + control.unit;
      if (control.defaultValue) line += ", default " + std::to_string(*control.defaultValue);
      break;
    case ControlKind::kPopup:
      line += ":";
      for (std::size_t item = 0; item < control.itemNames.size(); ++item) {
        line += (item == 0 ? " " : ", ") + std::to_string(item) + " " + control.itemNames[item];
      }
      if (control.defaultValue) line += "; default " + std::to_string(*control.defaultValue);
      break;
    case ControlKind::kColour:
      line += ", a colour";
      break;
  }
  if (!control.help.empty()) line += ". " + control.help;
  if (!control.angles.empty()) line += " (" + control.angles + ")";
  return line;
}

void InstallProcedure(const ipm::embed::FilterInfo& info, const ipm::embed::UiModel& ui) {
  // The database copies every text at installation: these only have to
  // outlive the call.
  std::vector<std::string> descriptions;
  descriptions.reserve(ui.controls.size());
  // All descriptions are in place before any pointer to them is taken; one added later could move
  // the strings and leave the definitions pointing at freed memory.
  for (const ControlInfo& control : ui.controls) descriptions.push_back(ParameterDescription(control));
  std::vector<GimpParamDef> parameters = {
      {GIMP_PDB_INT32, Text("run-mode"), Text("The run mode { RUN-INTERACTIVE (0), RUN-NONINTERACTIVE (1) }")},
      {GIMP_PDB_IMAGE, Text("image"), Text("Input image")},
      {GIMP_PDB_DRAWABLE, Text("drawable"), Text("Input drawable")},
  };
  for (std::size_t i = 0; i < ui.controls.size(); ++i) {
    const ControlInfo& control = ui.controls[i];
    // Sliders and pop-ups both go as integers; SettingsFromParameters expects the same types.
    parameters.push_back({control.kind == ControlKind::kColour ? GIMP_PDB_COLOR : GIMP_PDB_INT32, Text(control.name),
                          Text(descriptions[i])});
  }
  const std::string name = ProcedureName(info.identifier);
  const std::string blurb = info.description.empty() ? info.displayName : info.description;
  const std::string help = blurb + " Renders the whole layer through the filter module " + info.modulePath +
                           " and keeps the result inside the selection.";
  const std::string label = MenuLabel(info.displayName);
  gimp_install_procedure(name.c_str(), blurb.c_str(), help.c_str(), "Oru Vivetone filter modules",
                         "Oru Vivetone filter modules", "2026", label.c_str(), "RGB*, GRAY*", GIMP_PLUGIN,
                         static_cast<gint>(parameters.size()), 0, parameters.data(), nullptr);
  // The database has to know the procedure before a menu entry can be attached to it.
  gimp_plugin_menu_register(name.c_str(), MenuPath(info.category).c_str());
}

// A wrong count returns before `settings` is touched; a wrong parameter returns with the values up
// to and including it already filled in, so the caller must not use them after an error.
std::string SettingsFromParameters(const ipm::embed::UiModel& ui, const GimpParam* parameters, int count,
                                   FilterSettings* settings) {
  const int expected = kLeadingParameters + static_cast<int>(ui.controls.size());
  if (count != expected) {
    return "the procedure takes " + std::to_string(expected) + " parameters, " + std::to_string(count) + " given";
  }
  *settings = DefaultSettings(ui);
  for (std::size_t i = 0; i < ui.controls.size(); ++i) {
    const ControlInfo& control = ui.controls[i];
    const GimpParam& given = parameters[kLeadingParameters + static_cast<int>(i)];
    ControlValue& value = (*settings)[i];
    std::string problem;
    if (control.kind == ControlKind::kColour) {
      const GimpRGB& rgb = given.data.d_color;
      value.colour = {rgb.r, rgb.g, rgb.b};
      problem = given.type == GIMP_PDB_COLOR ? CheckColour(control, value.colour) : control.name + " takes a colour";
    } else {
      value.value = given.data.d_int32;
      problem = given.type == GIMP_PDB_INT32 ? CheckValue(control, given.data.d_int32) : control.name + " takes a number";
    }
    // Counted from 1 with the leading three: the first control, i = 0, is reported as parameter 4.
    if (!problem.empty()) return "parameter " + std::to_string(kLeadingParameters + i + 1) + ": " + problem;
  }
  return "";
}

}  // namespace vtgimp
