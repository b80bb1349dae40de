// One --set CONTROL=VALUE, checked against the filter's controls.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/embed/filter_host.h"
#include "settings_record.h"

namespace ipmhost {

struct ControlSetting {
  std::string name;
  ipm::embed::ControlKind kind = ipm::embed::ControlKind::kSlider;
  int32_t value = 0;               // sliders and the pop-up
  std::array<double, 3> colour{};  // colour controls: red, green, blue, 0..1
};

// `value` in the fewest decimal digits that read back as the same double.
std::string ExactNumber(double value);

// The control `name` names: its name in any case, or its alias in any case
// with blanks or underscores for hyphens. Throws a usage CliError, "ORIGIN
// TEXT: ...", that suggests the nearest names and lists the valid ones for
// an unknown one; `text` is what the user wrote that holds the name.
const ipm::embed::ControlInfo& FindControl(const std::string& name, const std::vector<ipm::embed::ControlInfo>& controls,
                                           const std::string& filterName, const std::string& origin,
                                           const std::string& text);

// Parses "slider1val=40", "popup=2", "advancedColor1=1.0,0.92,0.63" or
// "advancedColor1=#FFEBA0". A control may be named in any case, or by its
// alias ("strength=40", "Light-Direction=120", "white point=#FFEBA0"), and
// a pop-up's item by its name ("style=sepia", "tint=Rose brown"); the
// setting holds the control's own name and the item's number. Throws a
// usage CliError that suggests the nearest names and lists the valid ones
// for an unknown control or item, and gives the range for a value outside
// it; the message starts with `origin` (the option, or "FILE:LINE:" of a
// preset) and the assignment.
ControlSetting ParseControlSetting(const std::string& assignment, const std::vector<ipm::embed::ControlInfo>& controls,
                                   const std::string& filterName, const std::string& origin = "--set");

// "0..100", "0..6 (7 items) or an item's name" or "R,G,B (each 0..1) or
// #RRGGBB", for messages.
std::string DescribeRange(const ipm::embed::ControlInfo& control);

// "slider", "pop-up" or "colour".
const char* KindName(ipm::embed::ControlKind kind);

}  // namespace ipmhost
