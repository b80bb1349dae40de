/*
 * Turns a filter's identifier, category and display name into the procedure name, menu path and
 * label the editor uses. A filter is registered under the name ProcedureName gives and found by it
 * again at run time, so changing its rules renames the procedures that scripts call.
 */
#include "procedure_names.h"

#include <cctype>

namespace vtgimp {
namespace {

// The <cctype> functions are undefined for most negative values, which a plain char can hold,
// hence the casts.
bool IsLower(char c) { return std::islower(static_cast<unsigned char>(c)) != 0; }
bool IsUpper(char c) { return std::isupper(static_cast<unsigned char>(c)) != 0; }
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Never puts two hyphens in a row: the "::" of an identifier adds one, not two.
void AppendHyphen(std::string* name) {
  if (!name->empty() && name->back() != '-') name->push_back('-');
}

// Underscores mark mnemonics in menu labels: doubled, they show as one. In
// a menu path a slash would open a level, so it becomes a bar there.
std::string LiteralMenuText(const std::string& text, bool inPath) {
  std::string shown;
  for (char c : text) {
    if (c == '_') shown.push_back('_');
    shown.push_back(inPath && c == '/' ? '|' : c);
  }
  return shown;
}

}  // namespace

std::string ProcedureName(const std::string& identifier) {
  std::string name = "plug-in-";
  for (std::size_t i = 0; i < identifier.size(); ++i) {
    const char c = identifier[i];
    if (IsUpper(c)) {
      // "HDRGlow2Soft" gives "hdr-glow2-soft": G starts a word because R before it is upper case
      // and l after it lower case, S because it follows a digit.
      const bool afterWord = i > 0 && (IsLower(identifier[i - 1]) || IsDigit(identifier[i - 1]));
      const bool acronymEnds = i > 0 && IsUpper(identifier[i - 1]) && i + 1 < identifier.size() &&
                               IsLower(identifier[i + 1]);
      if (afterWord || acronymEnds) AppendHyphen(&name);
      name.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    } else if (IsLower(c) || IsDigit(c)) {
      name.push_back(c);
    } else {
      AppendHyphen(&name);
    }
  }
  while (name.back() == '-') name.pop_back();
  return name;
}

std::string MenuPath(const std::string& category) {
  std::string path = "<Image>/Filters";
  std::size_t start = 0;
  while (start < category.size()) {
    std::size_t end = category.find(':', start);
    if (end == std::string::npos) end = category.size();
    std::string part = category.substr(start, end - start);
    // Only spaces at the ends are cut, and a blank part adds no level: "A:: B" gives /A/B.
    const std::size_t first = part.find_first_not_of(' ');
    const std::size_t last = part.find_last_not_of(' ');
    if (first != std::string::npos) path += "/" + LiteralMenuText(part.substr(first, last - first + 1), true);
    start = end + 1;
  }
  return path;
}

std::string MenuLabel(const std::string& displayName) { return LiteralMenuText(displayName, false) + "..."; }

}  // namespace vtgimp
