// The JSON the page is drawn from: the filter list, a filter's UI model
// (its document, the host's texts for the document's keys, its controls
// with their values now) and what a render leaves on the panel.
#pragma once

#include <string>
#include <vector>

#include "filter_session.h"
#include "host/embed/filter_host.h"
#include "picture_store.h"

namespace panel {

std::string FilterListJson(const std::vector<ipm::embed::FilterInfo>& filters);

std::string PictureListJson(PictureStore& pictures);

// The filter's panel: info, document, the shown text of each "@" key the
// document holds, tabs, controls (with each value as --set takes it),
// statistics labels, the histogram's name, and what is enabled now.
std::string UiModelJson(const ipmhost::FilterSession& session);

// After a render: the four statistics, the histogram (counts and bar
// colours as levels 0..255, empty without one) and what is enabled.
std::string DisplayJson(const ipmhost::FilterSession& session);

// {"error": MESSAGE}
std::string ErrorJson(const std::string& message);

}  // namespace panel
