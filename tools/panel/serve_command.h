// `ipmhost serve`: each filter's settings panel in the browser, with a
// live preview of the named photos.
#pragma once

#include "command_options.h"

namespace panel {

int RunServe(const ipmhost::CommonOptions& common, const ipmhost::ServeOptions& options);

}  // namespace panel
