// Pieces of JSON text for what ipmhost prints for scripts.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace ipmhost {

// `text` as a JSON string, quotes included; bytes from 0x80 up pass as they
// are (the texts are UTF-8).
std::string JsonString(const std::string& text);

// A JSON number that reads back as the same double.
std::string JsonNumber(double value);

// {"key": value, ...} of members already in JSON, indented by `indent`
// spaces; each value may span lines of its own.
std::string JsonObject(const std::vector<std::pair<std::string, std::string>>& members, int indent);

// [value, ...] of values already in JSON, one a line, indented by `indent`.
std::string JsonArray(const std::vector<std::string>& values, int indent);

}  // namespace ipmhost
