/*
 * Turns the host's filters, pictures and sessions into JSON text for the page. The builders work
 * from the inside out: each small helper returns finished JSON, which goes unquoted into the
 * arrays and objects around it, so plain text must pass through JsonString first, while numbers,
 * null and booleans go in as they are. UiModelJson describes a filter's panel, DisplayJson what
 * the session's latest render left, and both tell through EnabledJson what is usable now. Sessions
 * are only read here, so the caller must keep others from changing them meanwhile.
 */
#include "panel_json.h"

#include <map>

#include "cli_error.h"
#include "host/embed/names.h"
#include "json_text.h"

namespace panel {
namespace {

using ipmhost::JsonArray;
using ipmhost::JsonNumber;
using ipmhost::JsonObject;
using ipmhost::JsonString;

std::string KindName(ipm::embed::ControlKind kind) {
  switch (kind) {
    case ipm::embed::ControlKind::kSlider: return "slider";
    case ipm::embed::ControlKind::kPopup: return "popup";
    case ipm::embed::ControlKind::kColour: return "colour";
  }
  // Reached only by a value outside the enumeration, which is then shown as a slider.
  return "slider";
}

std::string RangeJson(const ipm::embed::IntRange& range) {
  return JsonArray({JsonNumber(range.min), JsonNumber(range.max)}, 0);
}

// Every attribute value of the document that is a text key, with its text.
std::string TextsJson(const std::string& document) {
  // The map keeps a key used several times once, and puts the members in key order.
  std::map<std::string, std::string> texts;
  for (std::size_t start = document.find("\"@"); start != std::string::npos; start = document.find("\"@", start + 1)) {
    // start is the opening quote: from caption="@size" the key taken is @size, its "@" kept. A
    // quote left unclosed ends the scan with the keys found so far.
    const std::size_t end = document.find('"', start + 1);
    if (end == std::string::npos) break;
    const std::string key = document.substr(start + 1, end - start - 1);
    texts.emplace(key, ipm::embed::ShownText(key));
  }
  std::vector<std::pair<std::string, std::string>> members;
  for (const auto& [key, text] : texts) members.emplace_back(key, JsonString(text));
  return JsonObject(members, 0);
}

std::string ControlJson(const ipm::embed::ControlInfo& control, const std::string& value) {
  std::vector<std::string> items;
  for (std::size_t i = 0; i < control.itemPictures.size(); ++i) {
    // itemPictures sets the number of items; where itemNames is shorter, the picture's name serves
    // as the item's name too.
    const std::string name = i < control.itemNames.size() ? control.itemNames[i] : control.itemPictures[i];
    items.push_back(JsonObject({{"name", JsonString(name)}, {"picture", JsonString(control.itemPictures[i])}}, 0));
  }
  // "proposed" and "gradient" are null for a control that has none, so each control has the same
  // members.
  return JsonObject(
      {{"name", JsonString(control.name)},
       {"kind", JsonString(KindName(control.kind))},
       {"caption", JsonString(control.caption)},
       {"alias", JsonString(control.alias)},
       {"help", JsonString(control.help)},
       {"angles", JsonString(control.angles)},
       {"tab", JsonString(control.tab)},
       {"unit", JsonString(control.unit)},
       {"range", RangeJson(control.range)},
       {"proposed", control.proposed ? RangeJson(*control.proposed) : "null"},
       {"gradient", control.gradient ? JsonArray({JsonString(control.gradient->first),
                                                  JsonString(control.gradient->second)}, 0)
                                     : "null"},
       {"items", JsonArray(items, 0)},
       {"default", JsonString(ipmhost::FilterSession::DeclaredDefault(control))},
       {"value", JsonString(value)}},
      0);
}

// Whether each control and statistics label is usable now.
std::string EnabledJson(const ipmhost::FilterSession& session) {
  // Controls and statistics labels share one object, keyed by name. A single name the filter
  // cannot answer for throws, and no part of the object is returned.
  std::vector<std::pair<std::string, std::string>> members;
  auto add = [&](const std::string& name) {
    const ipm::embed::Result<bool> enabled = session.Filter().IsEnabled(name);
    if (!enabled.Ok()) throw ipmhost::CliError(enabled.Error().Message());
    members.emplace_back(name, *enabled ? "true" : "false");
  };
  for (const ipm::embed::ControlInfo& control : session.Ui().controls) add(control.name);
  for (const ipm::embed::StatisticLabel& label : session.Ui().statistics) add(label.label);
  return JsonObject(members, 0);
}

std::string ColourLevels(const ipm::embed::Colour& colour) {
  // The cast drops the fraction, so components of 0..1 map to 0..255: 0.5 gives 127.5 and so 127,
  // and only 1.0 reaches 255.
  auto level = [](double component) { return JsonNumber(int(255 * component)); };
  return JsonArray({level(colour.red), level(colour.green), level(colour.blue)}, 0);
}

}  // namespace

std::string FilterListJson(const std::vector<ipm::embed::FilterInfo>& filters) {
  std::vector<std::string> entries;
  for (std::size_t i = 0; i < filters.size(); ++i) {
    const ipm::embed::FilterInfo& info = filters[i];
    // The index is the filter's place in the list, the number the server's routes take to name a
    // filter.
    entries.push_back(JsonObject({{"index", JsonNumber(double(i))},
                                  {"identifier", JsonString(info.identifier)},
                                  {"name", JsonString(info.displayName)},
                                  {"category", JsonString(info.category)},
                                  {"description", JsonString(info.description)}},
                                 0));
  }
  return JsonArray(entries, 0);
}

std::string PictureListJson(PictureStore& pictures) {
  std::vector<std::string> entries;
  for (std::size_t i = 0; i < pictures.Count(); ++i) {
    const StoredPicture entry = pictures.Entry(i);
    // For an upload, "path" repeats the shown name in place of the path it is stored under.
    entries.push_back(JsonObject({{"index", JsonNumber(double(i))},
                                  {"name", JsonString(entry.shownName)},
                                  {"path", JsonString(entry.uploaded ? entry.shownName : entry.path)},
                                  {"uploaded", entry.uploaded ? "true" : "false"}},
                                 0));
  }
  return JsonArray(entries, 0);
}

std::string UiModelJson(const ipmhost::FilterSession& session) {
  const ipm::embed::UiModel& ui = session.Ui();
  // record.values is read by the controls' index, so Record() must give one value per control in
  // the order of ui.controls.
  const ipmhost::SettingsRecord record = session.Record();
  std::vector<std::string> controls;
  for (std::size_t i = 0; i < ui.controls.size(); ++i) controls.push_back(ControlJson(ui.controls[i], record.values[i].value));
  std::vector<std::string> tabs;
  for (const ipm::embed::TabInfo& tab : ui.tabs) {
    tabs.push_back(JsonObject({{"name", JsonString(tab.name)}, {"caption", JsonString(tab.caption)}}, 0));
  }
  std::vector<std::string> statistics;
  for (const ipm::embed::StatisticLabel& label : ui.statistics) {
    statistics.push_back(JsonObject({{"label", JsonString(label.label)},
                                     {"caption", JsonString(label.caption)},
                                     {"meaning", JsonString(label.meaning)},
                                     {"colour", JsonString(label.colour)}},
                                    0));
  }
  const ipm::embed::FilterInfo& info = session.Info();
  // The document goes out unchanged, with its "@" keys still in it; "texts" holds what each of
  // them stands for.
  return JsonObject({{"identifier", JsonString(info.identifier)},
                     {"name", JsonString(info.displayName)},
                     {"nameKey", JsonString(ipm::embed::NameKey(info.displayName))},
                     {"category", JsonString(info.category)},
                     {"description", JsonString(info.description)},
                     {"document", JsonString(ui.document)},
                     {"texts", TextsJson(ui.document)},
                     {"tabs", JsonArray(tabs, 0)},
                     {"controls", JsonArray(controls, 0)},
                     {"statistics", JsonArray(statistics, 0)},
                     {"histogram", JsonString(ui.histogramName)},
                     {"enabled", EnabledJson(session)}},
                    0);
}

// Call it before the session renders again or is handed to another request, since the statistics
// and histogram are asked of the filter as it stands now.
std::string DisplayJson(const ipmhost::FilterSession& session) {
  std::vector<std::pair<std::string, std::string>> statistics;
  for (const ipm::embed::StatisticText& shown : session.Filter().Statistics()) {
    statistics.emplace_back(shown.label, JsonString(shown.text));
  }
  std::vector<std::string> counts;
  std::vector<std::string> colours;
  const ipm::embed::Result<ipm::embed::Histogram> histogram = session.Filter().ShownHistogram();
  // A filter without a histogram is no error here: both arrays stay empty. With one, they hold 256
  // entries each, level by level.
  if (histogram.Ok()) {
    for (std::size_t level = 0; level < 256; ++level) {
      counts.push_back(JsonNumber(histogram->counts[level]));
      colours.push_back(ColourLevels(histogram->barColours[level]));
    }
  }
  return JsonObject({{"statistics", JsonObject(statistics, 0)},
                     {"histogram", JsonObject({{"counts", JsonArray(counts, 0)}, {"colours", JsonArray(colours, 0)}}, 0)},
                     {"enabled", EnabledJson(session)}},
                    0);
}

std::string ErrorJson(const std::string& message) { return JsonObject({{"error", JsonString(message)}}, 0); }

}  // namespace panel
