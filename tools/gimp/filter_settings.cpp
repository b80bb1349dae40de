/*
 * Carries a filter's control values between their declared defaults, the filter itself and a
 * stored text. DefaultSettings fixes the order of the entries, which the other functions keep.
 * SettingsText and ReadSettingsText must agree on the form of a line, and what is read back passes
 * the same CheckValue and CheckColour that callers can use for their own input.
 */
#include "filter_settings.h"

#include <locale>
#include <cstdlib>
#include <sstream>

namespace vtgimp {
namespace {

using ipm::embed::ControlInfo;
using ipm::embed::ControlKind;

// Adds the caption only if there is one that differs from its key: "slider1val (Strength)", else
// just "slider1val".
std::string Named(const ControlInfo& control) {
  return control.caption.empty() || control.caption == control.captionKey ? control.name
                                                                          : control.name + " (" + control.caption + ")";
}

// Also refuses NaN, for which both comparisons are false.
bool InUnitRange(double component) { return component >= 0.0 && component <= 1.0; }

// Numbers are written and read in the "C" locale's form whatever the
// editor's locale says (a decimal comma would not read back).
std::string ExactText(double value) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  // Seventeen significant digits are enough to read any double back unchanged; 0.1 is written as
  // 0.10000000000000001.
  out.precision(17);
  out << value;
  return out.str();
}

bool ReadColour(const std::string& text, ipm::embed::Colour* colour) {
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  double red = 0, green = 0, blue = 0;
  if (!(in >> red >> green >> blue)) return false;
  in >> std::ws;
  // Only white space may follow the third number, so "1 1 1 x" is refused and `*colour` stays as
  // it was.
  if (!in.eof()) return false;
  *colour = {red, green, blue};
  return true;
}

bool ReadWhole(const std::string& text, int64_t* value) {
  // Twelve characters at most keep the number far within 64 bits, so strtoll cannot overflow.
  if (text.empty() || text.size() > 12) return false;
  char* end = nullptr;
  const long long read = std::strtoll(text.c_str(), &end, 10);
  // Refuses text after the digits: for "12x" the parse stops at "x".
  if (*end != '\0') return false;
  *value = read;
  return true;
}

}  // namespace

FilterSettings DefaultSettings(const ipm::embed::UiModel& ui) {
  FilterSettings settings;
  for (const ControlInfo& control : ui.controls) {
    ControlValue value{control.name, control.kind, control.defaultValue.value_or(control.range.min),
                       control.defaultColour.value_or(ipm::embed::Colour{1, 1, 1})};
    settings.push_back(value);
  }
  return settings;
}

std::string CheckValue(const ControlInfo& control, int64_t value) {
  if (control.kind == ControlKind::kColour) return Named(control) + " takes a colour, not a number";
  if (control.range.Contains(value)) return "";
  return Named(control) + " " + std::to_string(value) + " is outside " + std::to_string(control.range.min) + ".." +
         std::to_string(control.range.max);
}

std::string CheckColour(const ControlInfo& control, const ipm::embed::Colour& colour) {
  if (control.kind != ControlKind::kColour) return Named(control) + " takes a number, not a colour";
  if (InUnitRange(colour.red) && InUnitRange(colour.green) && InUnitRange(colour.blue)) return "";
  return Named(control) + " has a colour component outside 0..1";
}

ipm::embed::Status ApplySettings(ipm::embed::Filter& filter, const FilterSettings& settings) {
  for (const ControlValue& value : settings) {
    const ipm::embed::Status set = value.kind == ControlKind::kColour ? filter.SetColour(value.name, value.colour)
                                                                      : filter.SetValue(value.name, value.value);
    // Values set before the refused one stay set on the filter.
    if (!set.Ok()) return set;
  }
  return {};
}

std::string SettingsText(const FilterSettings& settings) {
  std::string text;
  for (const ControlValue& value : settings) {
    text += value.name + "=";
    if (value.kind == ControlKind::kColour) {
      text += ExactText(value.colour.red) + " " + ExactText(value.colour.green) + " " + ExactText(value.colour.blue);
    } else {
      text += std::to_string(value.value);
    }
    text += "\n";
  }
  return text;
}

FilterSettings ReadSettingsText(const std::string& text, const ipm::embed::UiModel& ui) {
  FilterSettings settings = DefaultSettings(ui);
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t equals = line.find('=');
    // Passes over a line without "="; otherwise the first "=" ends the name.
    if (equals == std::string::npos) continue;
    const std::string name = line.substr(0, equals);
    const std::string given = line.substr(equals + 1);
    const ControlInfo* control = ui.Find(name);
    if (control == nullptr) continue;
    // Assigns in place, so the order stays the model's, and of two valid lines for one control the
    // later wins.
    for (ControlValue& value : settings) {
      if (value.name != name) continue;
      ipm::embed::Colour colour;
      int64_t number = 0;
      if (control->kind == ControlKind::kColour) {
        if (ReadColour(given, &colour) && CheckColour(*control, colour).empty()) value.colour = colour;
      } else if (ReadWhole(given, &number) && CheckValue(*control, number).empty()) {
        // The range was checked in 64 bits before this narrowing; 4294967297 would otherwise
        // arrive as 1.
        value.value = static_cast<int32_t>(number);
      }
    }
  }
  return settings;
}

}  // namespace vtgimp
