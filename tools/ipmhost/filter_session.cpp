/*
 * Wraps one filter object: creates it, stores control values in it and reads them back as a
 * record. Settings given as text go through ParseControlSetting and then Apply, which chooses the
 * setter by the control's kind. Record goes the other way and asks the filter itself for each
 * value, so it shows what the filter holds and not what was requested. Failures of the embedding
 * interface leave as CliError, or as bad_alloc where creating or setting runs out of memory.
 */
#include "filter_session.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "cli_error.h"
#include "control_setting.h"

namespace ipmhost {
namespace {

// For display only, since four digits lose precision; Record uses ExactNumber instead. The levels
// are cut, not rounded: 1, 0.92, 0.63 gives "1,0.92,0.63 (#FFEAA0)", as 255 x 0.92 = 234.6 becomes
// 234.
std::string FormatColour(const ipm::embed::Colour& colour) {
  // Levels as the filters take them: trunc(255 × component).
  auto level = [](double component) { return static_cast<int>(std::trunc(255.0 * component)); };
  char text[64];
  std::snprintf(text, sizeof text, "%.4g,%.4g,%.4g (#%02X%02X%02X)", colour.red, colour.green, colour.blue,
                level(colour.red), level(colour.green), level(colour.blue));
  return text;
}

// A refusal of a value the command line already checked: the filter's own
// error, as it says it.
void Check(const ipm::embed::Status& status) {
  if (status.Ok()) return;
  if (status.Kind() == ipm::embed::ErrorKind::kOutOfMemory) throw std::bad_alloc();
  throw CliError(status.Message(), kExitUsage);
}

}  // namespace

// Static because it runs in the constructor's initialiser list, before filter_ exists.
ipm::embed::Filter FilterSession::Create(const FoundFilter& found, bool check) {
  ipm::embed::FilterOptions options;
  options.check = check;
  ipm::embed::Result<ipm::embed::Filter> filter = found.catalog.Create(found.info.identifier, options);
  if (!filter.Ok()) {
    if (filter.Error().Kind() == ipm::embed::ErrorKind::kOutOfMemory) throw std::bad_alloc();
    throw CliError(filter.Error().Message());
  }
  return std::move(filter.Value());
}

FilterSession::FilterSession(const FoundFilter& found, bool check) : filter_(Create(found, check)) {}

void FilterSession::ApplySettings(const std::vector<std::string>& assignments) {
  // Each assignment is stored before the next is parsed, so those ahead of a bad one are already
  // in the filter when the exception leaves.
  for (const std::string& assignment : assignments) Apply(ParseControlSetting(assignment, Ui().controls, DisplayName()));
}

void FilterSession::Apply(const ControlSetting& setting) {
  if (setting.kind == ipm::embed::ControlKind::kColour) {
    Check(filter_.SetColour(setting.name, {setting.colour[0], setting.colour[1], setting.colour[2]}));
  } else {
    Check(filter_.SetValue(setting.name, setting.value));
  }
}

SettingsRecord FilterSession::Record() const {
  SettingsRecord record{DisplayName(), Info().identifier, {}};
  std::vector<NamedValue>& values = record.values;
  for (const ipm::embed::ControlInfo& control : Ui().controls) {
    if (control.kind == ipm::embed::ControlKind::kColour) {
      const ipm::embed::Result<ipm::embed::Colour> colour = filter_.ColourValue(control.name);
      if (!colour.Ok()) throw CliError(colour.Error().Message());
      // The three numbers are joined by commas without blanks, the R,G,B form that
      // ParseControlSetting reads.
      values.push_back({control.name, ExactNumber(colour->red) + "," + ExactNumber(colour->green) + "," +
                                          ExactNumber(colour->blue)});
    } else {
      const ipm::embed::Result<int32_t> value = filter_.Value(control.name);
      if (!value.Ok()) throw CliError(value.Error().Message());
      values.push_back({control.name, std::to_string(*value)});
    }
  }
  return record;
}

std::string FilterSession::DeclaredDefault(const ipm::embed::ControlInfo& control) {
  // A declared colour is tried first, then a number; a default of 0 still prints "0", because the
  // test is for presence and not for value.
  if (control.defaultColour) return FormatColour(*control.defaultColour);
  if (control.defaultValue) return std::to_string(*control.defaultValue);
  return "-";
}

}  // namespace ipmhost
