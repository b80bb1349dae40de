/*
 * Asks ipmhost itself which filters there are, so that tests need no list of their own, and
 * compares a folder's contents with the names a test expects.
 */
#include "test_support.h"

#include <gtest/gtest.h>

#include <sstream>

namespace ipmtest {

std::vector<ListedFilter> BuiltFilters() {
  const ProgramRun run = RunIpmhost({"list", "--tsv"});
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<ListedFilter> filters;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
    // Lines with any other number of fields are passed over; the columns are taken in the order of
    // ListedFilter's members.
    if (fields.size() == 4) filters.push_back({fields[0], fields[1], fields[2], fields[3]});
  }
  return filters;
}

void ExpectOnlyFiles(const ScratchFolder& folder, const std::vector<std::string>& names) {
  // Names() is sorted, so sorting a copy lets callers give their names in any order.
  std::vector<std::string> sorted = names;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(folder.Names(), sorted);
}

std::string Joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

}  // namespace ipmtest
