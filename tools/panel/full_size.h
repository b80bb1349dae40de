// "Save full size": the whole photo at full resolution through the same
// pipeline as `ipmhost apply` (its reading, render, metadata and atomic
// writing), written beside the photo or handed to the browser.
#pragma once

#include <string>

#include "filter_session.h"
#include "picture_store.h"

namespace panel {

// Beside the photo: NAME-FILTER.EXT, or NAME-FILTER-2.EXT and on when that
// is taken; never the photo itself or any file already there.
std::string NameBeside(const std::string& photo, const std::string& filterName);

// Renders and writes the photo beside itself; answers the file written.
// Throws CliError naming the file at fault.
std::string SaveBeside(ipmhost::FilterSession& session, const StoredPicture& photo);

struct Download {
  std::string name;   // NAME-FILTER.EXT, of letters, digits, '-', '_' and '.' alone
  std::string bytes;  // the file as apply would write it
};

// Renders the photo into a temporary file, which goes once read.
Download RenderForDownload(ipmhost::FilterSession& session, const StoredPicture& photo);

}  // namespace panel
