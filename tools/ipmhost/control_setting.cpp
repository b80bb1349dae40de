/*
 * Turns a CONTROL=VALUE text into a typed setting for one of a filter's controls, or throws a
 * usage error that says what would have been accepted. ParseControlSetting splits the text, has
 * FindControl look the name up, and reads the value by the control's kind: a colour, a whole
 * number or a pop-up item's name. Nothing is kept between calls; the control descriptions belong
 * to the caller, and FindControl returns a reference into them.
 */
#include "control_setting.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "cli_error.h"
#include "host/embed/names.h"

namespace ipmhost {

using ipm::embed::ControlInfo;
using ipm::embed::ControlKind;

namespace {

// [[noreturn]] is relied on: FindControl dereferences its pointer after the null branch, which
// ends in this call.
[[noreturn]] void Refuse(const std::string& origin, const std::string& assignment, const std::string& why) {
  throw CliError(origin + " " + assignment + ": " + why, kExitUsage);
}

// "slider1val (strength), popup (style)".
std::string ControlNames(const std::vector<ControlInfo>& controls) {
  std::string names;
  for (const ControlInfo& control : controls) {
    names += (names.empty() ? "" : ", ") + control.name + (control.alias.empty() ? "" : " (" + control.alias + ")");
  }
  return names.empty() ? std::string("none") : names;
}

bool SameLetters(const std::string& a, const std::string& b) {
  // The size test comes first because std::equal reads as many characters of b as a has. The casts
  // are needed since tolower is undefined for a negative char.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The control a user named: its name in any case, or its alias in any
// case, with blanks or underscores for hyphens.
const ControlInfo* FindNamedControl(const std::string& typed, const std::vector<ControlInfo>& controls) {
  // Exact names get a pass of their own, so a control's own name wins over an earlier control
  // whose alias, or name in another case, also matches.
  for (const ControlInfo& control : controls) {
    if (control.name == typed) return &control;
  }
  const std::string key = ipm::embed::NameKey(typed);
  for (const ControlInfo& control : controls) {
    // The alias is compared as it stands with the typed key, so it must already be in NameKey's
    // form.
    if (SameLetters(control.name, typed) || (!control.alias.empty() && control.alias == key)) return &control;
  }
  return nullptr;
}

// The pop-up item a user named, as NameKey matches it; -1 for none.
int FindItem(const std::string& typed, const ControlInfo& control) {
  const std::string key = ipm::embed::NameKey(typed);
  for (std::size_t i = 0; i < control.itemNames.size(); ++i) {
    if (!key.empty() && ipm::embed::NameKey(control.itemNames[i]) == key) return static_cast<int>(i);
  }
  return -1;
}

std::string ItemNames(const ControlInfo& control) {
  std::string names;
  for (std::size_t i = 0; i < control.itemNames.size(); ++i) {
    names += (i == 0 ? "" : ", ") + std::to_string(i) + " " + ipm::embed::NameKey(control.itemNames[i]);
  }
  return names;
}

bool ParseDouble(const std::string& text, double* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  // strtod sets errno on failure and does not clear it on success, so an old error would refuse a
  // good number.
  errno = 0;
  *value = std::strtod(text.c_str(), &end);
  // The whole text must be used up: "0.5x" stops at x. errno catches overflow such as 1e999, and
  // isfinite refuses the "inf" and "nan" that strtod accepts. *value is written even when the
  // result is false.
  return *end == '\0' && errno == 0 && std::isfinite(*value);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "#RRGGBB": each level becomes level/255, which trunc(255 × component)
// turns back into the same level.
bool ParseHexColour(const std::string& text, std::array<double, 3>* colour) {
  // The length test keeps the indexes below in bounds. "#FFEBA0" gives 255, 235 and 160, stored as
  // 1.0, about 0.922 and about 0.627.
  if (text.size() != 7 || text[0] != '#') return false;
  for (int c = 0; c < 3; ++c) {
    const int high = HexDigit(text[1 + 2 * c]);
    const int low = HexDigit(text[2 + 2 * c]);
    if (high < 0 || low < 0) return false;
    (*colour)[c] = (high * 16 + low) / 255.0;
  }
  return true;
}

bool ParseComponents(const std::string& text, std::array<double, 3>* colour) {
  std::size_t start = 0;
  for (int c = 0; c < 3; ++c) {
    const std::size_t comma = text.find(',', start);
    // The first two parts must end in a comma and the third must not: "1,0.5" fails on the second
    // pass, "1,0.5,0,1" on the third.
    if ((c < 2) != (comma != std::string::npos)) return false;
    const std::string part = text.substr(start, c < 2 ? comma - start : std::string::npos);
    if (!ParseDouble(part, &(*colour)[c]) || (*colour)[c] < 0.0 || (*colour)[c] > 1.0) return false;
    start = comma + 1;
  }
  return true;
}

}  // namespace

std::string DescribeRange(const ControlInfo& control) {
  switch (control.kind) {
    case ControlKind::kColour:
      return "R,G,B (each 0..1) or #RRGGBB";
    case ControlKind::kPopup:
      return std::to_string(control.range.min) + ".." + std::to_string(control.range.max) + " (" +
             std::to_string(control.itemPictures.size()) + " items) or an item's name";
    case ControlKind::kSlider:
      break;
  }
  return std::to_string(control.range.min) + ".." + std::to_string(control.range.max);
}

const ControlInfo& FindControl(const std::string& name, const std::vector<ControlInfo>& controls,
                               const std::string& filterName, const std::string& origin, const std::string& text) {
  const ControlInfo* control = FindNamedControl(name, controls);
  if (control == nullptr) {
    // Names and aliases are both offered to DidYouMean, so a slip in either can bring a
    // suggestion.
    std::vector<std::string> candidates;
    for (const ControlInfo& candidate : controls) {
      candidates.push_back(candidate.name);
      if (!candidate.alias.empty()) candidates.push_back(candidate.alias);
    }
    Refuse(origin, text, "\"" + filterName + "\" has no control \"" + name + "\"" +
                             ipm::embed::DidYouMean(name, candidates) + "; its controls are " + ControlNames(controls));
  }
  return *control;
}

ControlSetting ParseControlSetting(const std::string& assignment, const std::vector<ControlInfo>& controls,
                                   const std::string& filterName, const std::string& origin) {
  // Splits at the first "=", so a later one stays in the value. An empty value passes this test
  // and is left to the parsing by kind.
  const std::size_t equals = assignment.find('=');
  if (equals == std::string::npos || equals == 0) Refuse(origin, assignment, "expected CONTROL=VALUE");
  const std::string name = assignment.substr(0, equals);
  const std::string text = assignment.substr(equals + 1);
  const ControlInfo* control = &FindControl(name, controls, filterName, origin, assignment);
  ControlSetting setting;
  setting.name = control->name;
  setting.kind = control->kind;
  const std::string expected = control->name + " takes " + DescribeRange(*control);
  if (control->kind == ControlKind::kColour) {
    if (!ParseHexColour(text, &setting.colour) && !ParseComponents(text, &setting.colour)) {
      Refuse(origin, assignment, "not a colour; " + expected);
    }
    return setting;
  }
  // Decimal digits with an optional minus, nothing else (no blanks, no
  // "0x"); a number too long for any range is out of range, not malformed.
  const std::size_t first = text.size() > 1 && text[0] == '-' ? 1 : 0;
  // "-" alone and the empty text are no numbers: the minus is skipped only when something follows
  // it.
  const bool number = first < text.size() && text.find_first_not_of("0123456789", first) == std::string::npos;
  // Digits are read as a number before names are tried, so an item whose name is all digits is not
  // found by that name.
  if (!number && control->kind == ControlKind::kPopup) {
    setting.value = FindItem(text, *control);
    if (setting.value >= 0) return setting;
    std::vector<std::string> items;
    for (const std::string& item : control->itemNames) items.push_back(ipm::embed::NameKey(item));
    const std::string alias = control->alias.empty() ? "" : " (" + control->alias + ")";
    Refuse(origin, assignment,
           control->name + alias + " has no item \"" + text + "\"" + ipm::embed::DidYouMean(text, items) +
               "; its items are " + ItemNames(*control));
  }
  if (!number) Refuse(origin, assignment, "not a whole number; " + expected);
  int64_t magnitude = 0;
  // Stops once the magnitude passes 2147483648, so it stays at or below 21474836489 and a long
  // digit string cannot overflow int64_t. The extra 1 lets -2147483648 through.
  for (std::size_t i = first; i < text.size() && magnitude <= INT32_MAX + int64_t(1); ++i) {
    magnitude = magnitude * 10 + (text[i] - '0');
  }
  const int64_t value = first == 1 ? -magnitude : magnitude;
  // The 32-bit limits are tested before the cast, which would turn 4294967297 into 1.
  if (value < INT32_MIN || value > INT32_MAX || !control->range.Contains(static_cast<int32_t>(value))) {
    Refuse(origin, assignment, "out of range; " + expected);
  }
  setting.value = static_cast<int32_t>(value);
  return setting;
}

std::string ExactNumber(double value) {
  char text[40];
  // Takes the fewest digits that read back as the same double: 0.92 fails as "0.9" and stops at
  // "0.92". 17 digits are enough for any finite double.
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    if (std::strtod(text, nullptr) == value) break;
  }
  return text;
}

const char* KindName(ControlKind kind) {
  switch (kind) {
    case ControlKind::kSlider: return "slider";
    case ControlKind::kPopup: return "pop-up";
    case ControlKind::kColour: return "colour";
  }
  return "?";
}

}  // namespace ipmhost
