// A filter's procedure in the editor's procedure database: run mode, image
// and drawable, then one parameter per value-carrying control of the
// filter's UI document, in document order (a colour control as a colour).
#pragma once

#include <libgimp/gimp.h>

#include <string>

#include "filter_settings.h"
#include "host/embed/filter_host.h"

namespace vtgimp {

constexpr int kLeadingParameters = 3;  // run mode, image, drawable

// Registers the procedure of `info` with the parameters `ui` names, under
// the filter's category in the Filters menu.
void InstallProcedure(const ipm::embed::FilterInfo& info, const ipm::embed::UiModel& ui);

// The settings a non-interactive call gives, checked against the
// controls' ranges; "" or one line saying which parameter is wrong.
std::string SettingsFromParameters(const ipm::embed::UiModel& ui, const GimpParam* parameters, int count,
                                   FilterSettings* settings);

// One line about the parameter of `control`: its caption, range, unit,
// default, what it does, and the items of a pop-up.
std::string ParameterDescription(const ipm::embed::ControlInfo& control);

}  // namespace vtgimp
