// One filter object created on the reference host, with its settings panel
// read from its UI document and the controls set from the command line.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "control_setting.h"
#include "filter_catalog.h"
#include "host/filter_instance.h"
#include "host/reference_host.h"
#include "ui_controls.h"

namespace ipmhost {

class FilterSession {
 public:
  // Creates the filter object and reads its UI document; throws CliError
  // when the module refuses to create it or the document is unusable.
  explicit FilterSession(const FoundFilter& filter);

  const FoundFilter& Filter() const { return filter_; }
  const std::string& DisplayName() const { return filter_.description.displayName; }
  const UiDescription& Ui() const { return ui_; }
  ipm::host::Host& Host() { return *host_; }
  const ipm::host::Host& Host() const { return *host_; }
  ipm::host::FilterInstance& Instance() { return *instance_; }

  // Parses and stores every CONTROL=VALUE; throws on the first bad one.
  void ApplySettings(const std::vector<std::string>& assignments);

  // The default the filter declared for `name`, as info shows it; "-" when
  // the filter never declared the control.
  std::string DeclaredDefault(const std::string& name) const;

 private:
  FoundFilter filter_;
  std::unique_ptr<ipm::host::Host> host_;  // outlives the instance
  std::unique_ptr<ipm::host::FilterInstance> instance_;
  UiDescription ui_;
};

}  // namespace ipmhost
