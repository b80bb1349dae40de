// The settings of a run as presets and the output's XMP keep them: the
// filter, and every control's value as --set takes it back.
#pragma once

#include <string>
#include <vector>

namespace ipmhost {

// A control's name and its value as an assignment takes it ("40",
// "1,0.92,0.63").
struct NamedValue {
  std::string name;
  std::string value;
};

struct SettingsRecord {
  std::string filterName;  // "Photo Styler", for people
  std::string identifier;  // "vt2::PhotoStyler", what is checked on reading
  std::vector<NamedValue> values;
};

}  // namespace ipmhost
