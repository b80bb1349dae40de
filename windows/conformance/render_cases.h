// Renders the fixed set of test images through a module's filter with the
// reference host, one checksum line per image, setting and tile layout.
#pragma once

#include <string>

#include "module/ipm_records.h"
#include "report.h"

namespace conformance {

void RenderModule(const ipmModuleFunctions& functions, const std::string& identifier,
                  const std::string& module, const std::string& level, Report& report);

}  // namespace conformance
