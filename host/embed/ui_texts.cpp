#include "host/embed/ui_texts.h"

#include <map>

#include "host/embed/names.h"
#include "host/string_table.h"

namespace ipm::embed {
namespace {

// Every key of the filters' own texts starts so; the host's own keys about
// a filter follow the same pattern (host/resources/strings_en.txt).
const std::string kKeyPrefix = "@oruVT.";

std::string TextOr(const std::string& key, const std::string& otherwise) {
  const std::string* text = ipm::host::FindText(key);
  return text != nullptr ? *text : otherwise;
}

// What the host says about a control: the filter's own line for it first,
// else the line of its caption key.
std::string ControlText(const std::string& scope, const ControlInfo& control, const std::string& what) {
  if (const std::string* own = ipm::host::FindText(scope + "." + control.name + "." + what)) return *own;
  return control.captionKey.empty() ? "" : TextOr(control.captionKey + "." + what, "");
}

// Aliases from the captions that have a text; one that two controls would
// share, or that is another control's name, goes to neither.
void AddAliases(std::vector<ControlInfo>& controls) {
  std::map<std::string, int> uses;
  for (ControlInfo& control : controls) {
    const bool hasText = !control.captionKey.empty() && control.caption != control.captionKey;
    control.alias = hasText ? NameKey(control.caption) : "";
    ++uses[control.alias];
    ++uses[NameKey(control.name)];
  }
  for (ControlInfo& control : controls) {
    if (!control.alias.empty() && uses[control.alias] > 1) control.alias.clear();
  }
}

}  // namespace

std::string ShownText(const std::string& text) {
  return !text.empty() && text[0] == '@' ? TextOr(text, text) : text;
}

std::string ClassName(const std::string& identifier) {
  const std::size_t colons = identifier.rfind("::");
  return colons == std::string::npos ? identifier : identifier.substr(colons + 2);
}

void AddTexts(UiModel& ui, const std::string& filterClass) {
  const std::string scope = kKeyPrefix + filterClass;
  for (TabInfo& tab : ui.tabs) tab.caption = tab.captionKey.empty() ? tab.name : ShownText(tab.captionKey);
  for (ControlInfo& control : ui.controls) {
    control.caption = control.captionKey.empty() ? control.name : ShownText(control.captionKey);
    control.help = ControlText(scope, control, "help");
    control.angles = ControlText(scope, control, "angles");
    control.itemNames.clear();
    for (const std::string& picture : control.itemPictures) {
      control.itemNames.push_back(TextOr(scope + "." + picture, picture));
    }
  }
  AddAliases(ui.controls);
  for (StatisticLabel& statistic : ui.statistics) {
    statistic.caption = statistic.captionKey.empty() ? statistic.label : ShownText(statistic.captionKey);
    statistic.meaning = StatisticMeaning(statistic.label);
  }
}

std::string FilterDescription(const std::string& filterClass) {
  return TextOr(kKeyPrefix + filterClass + ".description", "");
}

std::string StatisticMeaning(const std::string& label) { return TextOr(kKeyPrefix + "Statistics." + label, ""); }

}  // namespace ipm::embed
