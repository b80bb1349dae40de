// Where a run's control values come from, applied in this order so that
// the later wins: the settings an earlier output recorded
// (--settings-from PICTURE), a preset file (--preset FILE), then each
// --set on the command line.
#pragma once

#include <string>
#include <vector>

#include "filter_session.h"

namespace ipmhost {

struct SettingsOptions {
  std::vector<std::string> settings;  // --set CONTROL=VALUE
  std::string preset;                 // --preset FILE
  std::string settingsFrom;           // --settings-from PICTURE
};

// Throws a usage CliError naming the file (and line) or option at fault:
// a preset or picture for another filter, a picture that records no
// settings, a value the control does not take.
void ApplySettingsOptions(FilterSession& session, const SettingsOptions& options);

// The values of a preset file's text (preset_file.h) stored in `session`;
// throws as ApplySettingsOptions does, naming `file`.
void ApplyPresetText(FilterSession& session, const std::string& text, const std::string& file);

// Writes `session`'s settings as a preset (JSON for a ".json" name) into
// `temporaryPath`, the temporary file of `shownPath`. Throws CliError
// naming `shownPath`.
void WritePresetFile(const FilterSession& session, const std::string& temporaryPath, const std::string& shownPath);

}  // namespace ipmhost
