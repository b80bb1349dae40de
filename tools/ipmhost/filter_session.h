// One filter object made through the embedding interface, with its controls
// set from the command line.
#pragma once

#include <string>
#include <vector>

#include "control_setting.h"
#include "filter_catalog.h"
#include "host/embed/filter_host.h"

namespace ipmhost {

class FilterSession {
 public:
  // Creates the filter object and reads its UI document; throws CliError
  // when the module refuses to create it or the document is unusable.
  // `check`: the host's checking layer (--check).
  FilterSession(const FoundFilter& found, bool check);

  const ipm::embed::FilterInfo& Info() const { return filter_.Info(); }
  const std::string& DisplayName() const { return filter_.Info().displayName; }
  const ipm::embed::UiModel& Ui() const { return filter_.Ui(); }
  ipm::embed::Filter& Filter() { return filter_; }
  const ipm::embed::Filter& Filter() const { return filter_; }

  // Parses and stores every CONTROL=VALUE; throws on the first bad one.
  void ApplySettings(const std::vector<std::string>& assignments);
  // Stores one checked setting.
  void Apply(const ControlSetting& setting);

  // The filter and what it reads now: every control by its own name, in
  // document order, each value as --set takes it back exactly.
  SettingsRecord Record() const;

  // The default the filter declared for `control`, as info shows it; "-"
  // when the filter never declared it.
  static std::string DeclaredDefault(const ipm::embed::ControlInfo& control);

 private:
  static ipm::embed::Filter Create(const FoundFilter& found, bool check);
  ipm::embed::Filter filter_;
};

}  // namespace ipmhost
