// The host's texts for the text keys of the filters' UI documents and for
// what the host itself says about the filters (host/resources/strings_en.txt,
// compiled in at build time).
#pragma once

#include <string>

namespace ipm::host {

// The text of `key` ("@oruVT.Tab.Basic"), or null when the table has none.
const std::string* FindText(const std::string& key);

}  // namespace ipm::host
