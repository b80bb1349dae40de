#include "host/string_table.h"

#include <map>

// The bytes of host/resources/strings_en.txt (made by cmake/embed_strings.cmake).
extern const char kEnglishStrings[];

namespace ipm::host {
namespace {

// KEY = TEXT lines; the build has checked their form, so a line of another
// form is only skipped here.
std::map<std::string, std::string> ReadTable(const std::string& file) {
  std::map<std::string, std::string> table;
  std::size_t start = 0;
  while (start < file.size()) {
    std::size_t end = file.find('\n', start);
    if (end == std::string::npos) end = file.size();
    std::string line = file.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t equals = line.find(" = ");
    if (line.empty() || line[0] != '@' || equals == std::string::npos) continue;
    table.emplace(line.substr(0, equals), line.substr(equals + 3));
  }
  return table;
}

}  // namespace

const std::string* FindText(const std::string& key) {
  static const std::map<std::string, std::string> table = ReadTable(kEnglishStrings);
  const auto found = table.find(key);
  return found == table.end() ? nullptr : &found->second;
}

}  // namespace ipm::host
