// Preset files: a filter's control values, as text or as JSON. A file whose
// first character other than a blank is "{" is JSON.
//
// Text, one item a line; blank lines and lines starting with "#" are left
// out, blanks around names and values too:
//   filter: vt2::PhotoStyler     the filter the values are for (optional)
//   slider1val = 40              CONTROL=VALUE, as --set takes it
//   advancedColor1 = #FFEBA0
// JSON, "filter" optional; a value is a number, a string as --set takes it,
// or three numbers for a colour:
//   {"filter": "vt2::PhotoStyler",
//    "controls": {"slider1val": 40, "popup": 2, "advancedColor1": [1, 0.92, 0.63]}}
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/embed/filter_host.h"
#include "settings_record.h"

namespace ipmhost {

// The most bytes a preset file may hold.
constexpr uint64_t kMaxPresetBytes = uint64_t(1) << 20;

struct PresetEntry {
  int line = 0;
  std::string assignment;  // "CONTROL=VALUE"
};

struct Preset {
  std::string filter;  // empty when the file names none
  int filterLine = 0;
  std::vector<PresetEntry> entries;  // in the file's order; a later one wins
};

// Reads the form of `text` alone (the controls are checked when applied).
// Throws a usage CliError "FILE:LINE: ..." naming `file`.
Preset ParsePreset(const std::string& text, const std::string& file);

// True when a preset's "filter" names `info`: its identifier, or its
// display name in any case.
bool PresetNamesFilter(const std::string& filter, const ipm::embed::FilterInfo& info);

// `record` as a preset file: JSON when `json`, else text.
std::string FormatPreset(const SettingsRecord& record, bool json);

// True for a preset file name that asks for JSON ("look.json").
bool WantsJsonPreset(const std::string& path);

}  // namespace ipmhost
