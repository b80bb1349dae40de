// The values of a filter's controls as the plug-in carries them between the
// procedure's parameters, the dialog, the filter and the editor's stored
// data of the last run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/embed/filter_host.h"

namespace vtgimp {

struct ControlValue {
  std::string name;  // "slider1val", "popup", "advancedColor1"
  ipm::embed::ControlKind kind = ipm::embed::ControlKind::kSlider;
  int32_t value = 0;          // sliders and the pop-up
  ipm::embed::Colour colour;  // colour controls
};

// One value per value-carrying control of the filter, in document order.
using FilterSettings = std::vector<ControlValue>;

// The defaults the filter declared (a control without one starts at the
// low end of its range, a colour without one at white).
FilterSettings DefaultSettings(const ipm::embed::UiModel& ui);

// "" when `value` suits `control`, else one line naming the control and its
// range: "slider1val (Strength) 101 is outside 0..100".
std::string CheckValue(const ipm::embed::ControlInfo& control, int64_t value);
std::string CheckColour(const ipm::embed::ControlInfo& control, const ipm::embed::Colour& colour);

// Sets every value on the filter; the first refusal is the answer.
ipm::embed::Status ApplySettings(ipm::embed::Filter& filter, const FilterSettings& settings);

// The stored form of the last run's values: one "name=value" line each,
// colours as three numbers that read back as the same doubles.
std::string SettingsText(const FilterSettings& settings);

// The values `text` holds, over the defaults: a line naming no control of
// the filter, of the wrong kind or out of range is passed over, so that data
// stored by another version of a module never reaches the filter unchecked.
FilterSettings ReadSettingsText(const std::string& text, const ipm::embed::UiModel& ui);

}  // namespace vtgimp
