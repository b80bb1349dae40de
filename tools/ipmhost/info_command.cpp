// `ipmhost info FILTER [--json]`: what a filter does and how to set each of
// its controls, in the host's words (no text key shows).
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "cli_error.h"
#include "command_options.h"
#include "control_setting.h"
#include "filter_catalog.h"
#include "filter_description.h"
#include "filter_session.h"
#include "host/embed/names.h"
#include "json_text.h"
#include "module_folders.h"

namespace ipmhost {
namespace {

using ipm::embed::ControlInfo;
using ipm::embed::ControlKind;

// The unit follows the range after one space, as in "0..100 %"; a control without a unit gets the
// bare range, with no trailing space.
std::string RangeText(const ipm::embed::IntRange& range, const std::string& unit) {
  return std::to_string(range.min) + ".." + std::to_string(range.max) + (unit.empty() ? "" : " " + unit);
}

// Keeps what follows the last "::", so "A::B::C" gives "C"; an identifier without "::" comes back
// whole.
std::string ClassOf(const std::string& identifier) {
  const std::size_t colons = identifier.rfind("::");
  return colons == std::string::npos ? identifier : identifier.substr(colons + 2);
}

// "slider, 0..100 %, usual 20..90 %, default 90"
std::string ValuesLine(const ControlInfo& control) {
  // Joins kind, range, usual range and default in that fixed order. The usual part appears only
  // when the control has a proposed range.
  std::string line = KindName(control.kind);
  // A colour's range is put in words by DescribeRange; the other kinds print their integer range
  // with the unit.
  if (control.kind == ControlKind::kColour) {
    line += ", " + DescribeRange(control);
  } else {
    line += ", " + RangeText(control.range, control.unit);
  }
  if (control.proposed) line += ", usual " + RangeText(*control.proposed, control.unit);
  line += ", default " + FilterSession::DeclaredDefault(control);
  // -1 stands for "no default declared". It fails the `declared >= 0` test below, which has to
  // come before the cast to size_t, where a negative number would turn into a huge index.
  const int32_t declared = control.defaultValue.value_or(-1);
  // A pop-up's default is an index into its item names, so the name is added after it: default 1
  // of {"None", "Sepia"} adds " (Sepia)". An index outside the list leaves the line without a
  // name.
  if (control.kind == ControlKind::kPopup && declared >= 0 && std::size_t(declared) < control.itemNames.size()) {
    line += " (" + control.itemNames[std::size_t(declared)] + ")";
  }
  return line;
}

// "--set style=sepia --set color-strength=55": a pop-up's last item, a
// slider's usual middle.
std::string ExampleSettings(const std::vector<ControlInfo>& controls) {
  // Each string is filled once, by the first control that fits, and stays empty if none does. The
  // pop-up's setting comes first in the result even when the slider stands earlier in the list.
  std::string popup, slider;
  for (const ControlInfo& control : controls) {
    // The example is written with aliases only, so a control without one is never picked.
    if (control.alias.empty()) continue;
    if (popup.empty() && control.kind == ControlKind::kPopup && !control.itemNames.empty()) {
      // NameKey turns the item's name into the key that JsonControl also prints as the item's
      // alias.
      popup = " --set " + control.alias + "=" + ipm::embed::NameKey(control.itemNames.back());
    }
    if (slider.empty() && control.kind == ControlKind::kSlider) {
      // Without a proposed range the middle is taken from the full range.
      const ipm::embed::IntRange usual = control.proposed.value_or(control.range);
      // Half the width is added to the lower end: 20..90 gives 20 + 70 / 2 = 55. The division
      // drops a remainder, so 0..25 gives 12.
      slider = " --set " + control.alias + "=" + std::to_string(usual.min + (usual.max - usual.min) / 2);
    }
  }
  return popup + slider;
}

// Prints the filter's heading, then a block per control, the statistics if the filter has some,
// and last an example command built from the same controls.
void PrintText(const FilterSession& session) {
  const ipm::embed::FilterInfo& filter = session.Info();
  const ipm::embed::UiModel& ui = session.Ui();
  std::printf("%s (%s)\n", filter.displayName.c_str(), filter.identifier.c_str());
  if (!filter.description.empty()) std::printf("%s\n", filter.description.c_str());
  std::printf("  category: %s\n  module:   %s\n\n", filter.category.c_str(), filter.modulePath.c_str());
  std::printf("Controls (--set CONTROL=VALUE, by the control's name or its alias, in any case):\n");
  for (const ControlInfo& control : ui.controls) {
    // The alias is named only where there is one, so the brackets hold either "name" or "name,
    // alias other".
    std::string names = control.name + (control.alias.empty() ? "" : ", alias " + control.alias);
    std::printf("\n%s (%s; %s tab)\n", control.caption.c_str(), names.c_str(), ui.TabCaption(control.tab).c_str());
    if (!control.help.empty()) std::printf("    %s\n", control.help.c_str());
    std::printf("    %s\n", ValuesLine(control).c_str());
    if (!control.itemNames.empty()) {
      std::string items;
      for (std::size_t i = 0; i < control.itemNames.size(); ++i) {
        // The number shown is the item's position from 0, the same number ValuesLine shows as a
        // pop-up's default. The separator goes before each item but the first: "0 None, 1 Sepia".
        items += (i ? ", " : "") + std::to_string(i) + " " + control.itemNames[i];
      }
      std::printf("    items (by number or name): %s\n", items.c_str());
    }
    if (!control.angles.empty()) std::printf("    angles: %s\n", control.angles.c_str());
  }
  if (!ui.statistics.empty()) {
    std::printf("\nClipping statistics after a render (--stats, --histogram):\n");
    for (const ipm::embed::StatisticLabel& statistic : ui.statistics) {
      // Labels are padded to 15 columns so that the texts line up; a statistic without a meaning
      // shows its caption instead.
      std::printf("    %-15s %s\n", statistic.label.c_str(),
                  statistic.meaning.empty() ? statistic.caption.c_str() : statistic.meaning.c_str());
    }
  }
  // The example line is left out when no control yields a setting. Otherwise the settings begin
  // with a space of their own, which is why OUT and %s stand together in the format below.
  const std::string example = ExampleSettings(ui.controls);
  if (!example.empty()) {
    std::printf("\nExample: ipmhost apply %s IN OUT%s\n", ClassOf(filter.identifier).c_str(), example.c_str());
  }
}

// The indent of 6 is the depth of a control's members: JsonControl's object is indented by 4 and
// puts its members 2 further in. A caller at another depth would get valid JSON with crooked
// lines.
std::string JsonRange(const ipm::embed::IntRange& range) {
  return JsonObject({{"min", std::to_string(range.min)}, {"max", std::to_string(range.max)}}, 6);
}

// A declared colour wins over an integer default and becomes an object of three numbers. With
// neither, the value is a bare null, so a script can tell "no default" from 0.
std::string JsonDefault(const ControlInfo& control) {
  if (control.defaultColour) {
    const ipm::embed::Colour& colour = *control.defaultColour;
    return JsonObject({{"red", JsonNumber(colour.red)},
                       {"green", JsonNumber(colour.green)},
                       {"blue", JsonNumber(colour.blue)}},
                      6);
  }
  return control.defaultValue ? std::to_string(*control.defaultValue) : "null";
}

// Builds one control's object. The values passed to JsonObject must already be JSON, so texts go
// through JsonString while numbers and null are given as they are.
std::string JsonControl(const ControlInfo& control, const ipm::embed::UiModel& ui) {
  std::vector<std::string> items;
  // itemPictures is read at the same index as itemNames, so it must have at least as many entries.
  // "value" is that index, counted from 0.
  for (std::size_t i = 0; i < control.itemNames.size(); ++i) {
    items.push_back(JsonObject({{"value", std::to_string(i)},
                                {"name", JsonString(control.itemNames[i])},
                                {"alias", JsonString(ipm::embed::NameKey(control.itemNames[i]))},
                                {"picture", JsonString(control.itemPictures[i])}},
                               8));
  }
  // A colour reports the range 0..1, which holds for each of its components, in place of
  // control.range.
  const bool colour = control.kind == ControlKind::kColour;
  // Every member is written for every kind of control: a missing usual range or gradient becomes
  // null, and a control without items gets an empty array. Scripts can thus rely on the same keys
  // throughout.
  return JsonObject(
      {{"name", JsonString(control.name)},
       {"alias", JsonString(control.alias)},
       {"caption", JsonString(control.caption)},
       {"kind", JsonString(KindName(control.kind))},
       {"tab", JsonString(control.tab)},
       {"tabCaption", JsonString(ui.TabCaption(control.tab))},
       {"help", JsonString(control.help)},
       {"unit", JsonString(control.unit)},
       {"range", JsonRange(colour ? ipm::embed::IntRange{0, 1} : control.range)},
       {"usual", control.proposed ? JsonRange(*control.proposed) : "null"},
       {"default", JsonDefault(control)},
       {"items", JsonArray(items, 6)},
       {"angles", JsonString(control.angles)},
       {"gradient", control.gradient ? JsonObject({{"from", JsonString(control.gradient->first)},
                                                   {"to", JsonString(control.gradient->second)}},
                                                  6)
                                     : "null"}},
      4);
}

}  // namespace

// Assembles the whole description from the inside out. The indents follow the nesting: the outer
// object is at 0, its arrays at 2, and the objects in them at 4. The text ends without a newline,
// which RunInfo adds.
std::string FilterDescriptionJson(const FilterSession& session) {
  const ipm::embed::FilterInfo& filter = session.Info();
  std::vector<std::string> controls;
  for (const ControlInfo& control : session.Ui().controls) controls.push_back(JsonControl(control, session.Ui()));
  std::vector<std::string> statistics;
  for (const ipm::embed::StatisticLabel& statistic : session.Ui().statistics) {
    statistics.push_back(JsonObject({{"label", JsonString(statistic.label)},
                                     {"caption", JsonString(statistic.caption)},
                                     {"meaning", JsonString(statistic.meaning)}},
                                    4));
  }
  return JsonObject({{"identifier", JsonString(filter.identifier)},
                     {"name", JsonString(filter.displayName)},
                     {"description", JsonString(filter.description)},
                     {"category", JsonString(filter.category)},
                     {"module", JsonString(filter.modulePath)},
                     {"controls", JsonArray(controls, 2)},
                     {"statistics", JsonArray(statistics, 2)}},
                    0);
}

// The filter is found and its session opened before anything is printed here, so an exception from
// either leaves no half-written description on standard output. main flushes the output after the
// return.
int RunInfo(const CommonOptions& common, const std::string& filter, bool json) {
  const FilterSession session(FindFilter(filter, ModuleFolders(common.moduleFolders)), common.check);
  if (json) {
    std::printf("%s\n", FilterDescriptionJson(session).c_str());
  } else {
    PrintText(session);
  }
  return kExitOk;
}

}  // namespace ipmhost
