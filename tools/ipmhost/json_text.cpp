/*
 * Builds JSON text by joining strings. JsonString and JsonNumber make single values; JsonObject
 * and JsonArray wrap values that are already JSON, so a caller works from the innermost piece
 * outwards.
 */
#include "json_text.h"

#include <cstdio>
#include <utility>

namespace ipmhost {

std::string JsonString(const std::string& text) {
  std::string json = "\"";
  for (const char c : text) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the test for control
    // characters below; as unsigned they do not.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else if (byte < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      json += escape;
    } else {
      json += c;
    }
  }
  return json + "\"";
}

std::string JsonNumber(double value) {
  char text[32];
  // 17 significant digits are enough to tell any two doubles apart; 0.1 prints as
  // 0.10000000000000001.
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

std::string JsonObject(const std::vector<std::pair<std::string, std::string>>& members, int indent) {
  if (members.empty()) return "{}";
  // Members stand two spaces further in than the closing brace. The opening brace gets no indent,
  // since it follows a key or an indent already written.
  const std::string inside(static_cast<std::size_t>(indent) + 2, ' ');
  std::string json = "{\n";
  for (std::size_t i = 0; i < members.size(); ++i) {
    json += inside + JsonString(members[i].first) + ": " + members[i].second + (i + 1 < members.size() ? ",\n" : "\n");
  }
  return json + std::string(static_cast<std::size_t>(indent), ' ') + "}";
}

// As in JsonObject, the last value gets no comma, and an empty list stays on one line.
std::string JsonArray(const std::vector<std::string>& values, int indent) {
  if (values.empty()) return "[]";
  const std::string inside(static_cast<std::size_t>(indent) + 2, ' ');
  std::string json = "[\n";
  for (std::size_t i = 0; i < values.size(); ++i) json += inside + values[i] + (i + 1 < values.size() ? ",\n" : "\n");
  return json + std::string(static_cast<std::size_t>(indent), ' ') + "]";
}

}  // namespace ipmhost
