// `ipmhost list`.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cli_error.h"
#include "command_options.h"
#include "filter_catalog.h"
#include "module_folders.h"

namespace ipmhost {
namespace {

// Characters, not bytes: the documents' degree sign takes two bytes.
std::size_t DisplayWidth(const std::string& text) {
  // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so the degree sign (C2 B0)
  // counts as one.
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Columns padded to their widest cell; the last column is not padded.
void PrintTable(const std::vector<std::vector<std::string>>& rows) {
  // The first pass finds the widths, the second prints. Rows may differ in length: the resize
  // never shrinks the list and starts new columns at 0.
  std::vector<std::size_t> widths;
  for (const auto& row : rows) {
    widths.resize(std::max(widths.size(), row.size()));
    for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], DisplayWidth(row[i]));
  }
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t i = 0; i < row.size(); ++i) {
      line += row[i];
      // Two spaces separate the columns: in a column 10 wide, a cell of 4 characters is followed
      // by 8 spaces.
      if (i + 1 < row.size()) line += std::string(widths[i] - DisplayWidth(row[i]) + 2, ' ');
    }
    std::printf("%s\n", line.c_str());
  }
}

}  // namespace

int RunList(const CommonOptions& common, bool tabSeparated) {
  // Kept in a variable because the error below names the folders that were searched.
  const std::vector<std::string> folders = ModuleFolders(common.moduleFolders);
  const ipm::embed::Catalog catalog = DiscoverFilters(folders);
  WarnAboutSkippedModules(catalog);
  // Thrown before a row is printed; main turns it into a message on standard error and the error's
  // exit status.
  if (catalog.Filters().empty()) throw CliError(NoModulesFound(folders));
  std::vector<std::vector<std::string>> rows;
  // Only the table has a heading; the tab-separated form is data from its first line, one filter a
  // line.
  if (!tabSeparated) rows.push_back({"IDENTIFIER", "NAME", "CATEGORY", "MODULE"});
  for (const ipm::embed::FilterInfo& f : catalog.Filters()) rows.push_back({f.identifier, f.displayName, f.category, f.modulePath});
  if (tabSeparated) {
    for (const auto& row : rows) std::printf("%s\t%s\t%s\t%s\n", row[0].c_str(), row[1].c_str(), row[2].c_str(), row[3].c_str());
  } else {
    PrintTable(rows);
  }
  return kExitOk;
}

}  // namespace ipmhost
