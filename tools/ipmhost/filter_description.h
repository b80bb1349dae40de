// A filter and its controls as one JSON object, as `ipmhost info --json`
// prints it (the README lists its members), for every way of use that
// describes filters to scripts.
#pragma once

#include <string>

#include "filter_session.h"

namespace ipmhost {

std::string FilterDescriptionJson(const FilterSession& session);

}  // namespace ipmhost
