// `ipmhost list` and `ipmhost info FILTER`.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cli_error.h"
#include "command_options.h"
#include "control_setting.h"
#include "filter_catalog.h"
#include "filter_session.h"
#include "module_folders.h"

namespace ipmhost {
namespace {

// Characters, not bytes: the documents' degree sign takes two bytes.
std::size_t DisplayWidth(const std::string& text) {
  // Counts the bytes that start a character: continuation bytes, 10xxxxxx in UTF-8, are left out,
  // so "90°" is 3 wide though it has 4 bytes.
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Columns padded to their widest cell; the last column is not padded.
void PrintTable(const std::vector<std::vector<std::string>>& rows) {
  // All rows must be known before the first is printed, since a late wide cell moves the columns
  // of every row. The heading is a row like the others and counts too.
  std::vector<std::size_t> widths;
  for (const auto& row : rows) {
    widths.resize(std::max(widths.size(), row.size()));
    for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], DisplayWidth(row[i]));
  }
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t i = 0; i < row.size(); ++i) {
      line += row[i];
      // Fills the cell up to its column's width and adds a gap of two spaces. Padding by
      // DisplayWidth, not by size(), keeps later columns aligned after a multi-byte character.
      if (i + 1 < row.size()) line += std::string(widths[i] - DisplayWidth(row[i]) + 2, ' ');
    }
    std::printf("%s\n", line.c_str());
  }
}

// The unit is left out here because the table gives it a column of its own.
std::string RangeText(const ipm::embed::IntRange& range) {
  return std::to_string(range.min) + ".." + std::to_string(range.max);
}

}  // namespace

// An empty catalogue is no failure here: the table form prints a hint to standard error, the
// tab-separated form prints nothing, and both return kExitOk.
int RunList(const CommonOptions& common, bool tabSeparated) {
  const ipm::embed::Catalog catalog = DiscoverFilters(ModuleFolders(common.moduleFolders));
  WarnAboutSkippedModules(catalog);
  std::vector<std::vector<std::string>> rows;
  if (!tabSeparated) rows.push_back({"IDENTIFIER", "NAME", "CATEGORY", "MODULE"});
  for (const ipm::embed::FilterInfo& f : catalog.Filters()) rows.push_back({f.identifier, f.displayName, f.category, f.modulePath});
  if (tabSeparated) {
    // Reads exactly four cells, so a row built above must keep its four columns in this order.
    for (const auto& row : rows) std::printf("%s\t%s\t%s\t%s\n", row[0].c_str(), row[1].c_str(), row[2].c_str(), row[3].c_str());
  } else if (catalog.Filters().empty()) {
    std::fprintf(stderr, "ipmhost: no filter modules found (add a folder with --modules or IPM_MODULE_PATH)\n");
  } else {
    PrintTable(rows);
  }
  return kExitOk;
}

// Prints a heading, then one table row per control. Details too long for a cell are gathered as
// notes while the rows are built and printed under the table.
int RunInfo(const CommonOptions& common, const std::string& filter) {
  const FilterSession session(FindFilter(filter, ModuleFolders(common.moduleFolders)), common.check);
  const ipm::embed::FilterInfo& d = session.Info();
  std::printf("%s (%s)\n  category: %s\n  module:   %s\n\n", d.displayName.c_str(), d.identifier.c_str(),
              d.category.c_str(), d.modulePath.c_str());
  std::vector<std::vector<std::string>> rows{
      {"CONTROL", "KIND", "TAB", "CAPTION KEY", "UNIT", "RANGE", "PROPOSED", "DEFAULT"}};
  std::vector<std::string> notes;
  for (const ipm::embed::ControlInfo& control : session.Ui().controls) {
    // A colour has no single integer range to show, so its cell says what holds for each
    // component.
    const bool colour = control.kind == ipm::embed::ControlKind::kColour;
    // The cells must keep the order of the heading row. Missing values become "-", so that a gap
    // in the table is not taken for a lost column.
    rows.push_back({control.name, KindName(control.kind), control.tab,
                    control.captionKey.empty() ? "-" : control.captionKey, control.unit.empty() ? "-" : control.unit,
                    colour ? "0..1 per component" : RangeText(control.range),
                    control.proposed ? RangeText(*control.proposed) : "-", FilterSession::DeclaredDefault(control)});
    if (!control.itemPictures.empty()) {
      std::string items;
      for (std::size_t i = 0; i < control.itemPictures.size(); ++i) {
        // Each picture is listed with its index, counted from 0: "0 first, 1 second".
        items += (i ? ", " : "") + std::to_string(i) + " " + control.itemPictures[i];
      }
      notes.push_back(control.name + " items: " + items);
    }
    if (control.gradient) notes.push_back(control.name + " gradient: " + control.gradient->first + "-" + control.gradient->second);
  }
  PrintTable(rows);
  // The blank line sets the notes apart from the table and is left out when there are none.
  if (!notes.empty()) std::printf("\n");
  for (const std::string& note : notes) std::printf("%s\n", note.c_str());
  return kExitOk;
}

}  // namespace ipmhost
