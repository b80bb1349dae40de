// Every module of a folder, once per implementation level. A module fixes
// its level at its first render from "PHOTARIS_IMPLSEL", so each level gets
// its own copy of the module file (a separate load with its own level),
// rendered once while the variable names that level.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/filter_instance.h"
#include "host/module_loader.h"
#include "host/reference_host.h"
#include "tests/support/level_copies.h"
#include "tests/support/test_host.h"

namespace ipmbench {

struct LevelFilter {
  std::string name;   // the filter's class name, e.g. "SkylightFilter"
  std::string level;  // "ANSIC", "SSE" or "SSE2"
  std::unique_ptr<ipm::host::Module> module;
  std::unique_ptr<ipmtest::TestHost> host;
  std::unique_ptr<ipm::host::FilterInstance> filter;
};

// The level names of a comma-separated list ("ANSIC,SSE2").
std::vector<std::string> LevelNames(const std::string& list);

class LevelModules {
 public:
  // Loads every *.ipm of `folder` (in name order) at each of `levels`, its
  // copies in a fresh temporary folder (tests/support/level_copies.h). Modules
  // that fail to load are reported on stderr and left out.
  LevelModules(const std::string& folder, const std::vector<std::string>& levels);
  ~LevelModules();
  LevelModules(const LevelModules&) = delete;
  LevelModules& operator=(const LevelModules&) = delete;

  std::vector<LevelFilter>& Filters() { return filters_; }

 private:
  ipmtest::LevelCopies copies_;
  std::vector<LevelFilter> filters_;
};

}  // namespace ipmbench
