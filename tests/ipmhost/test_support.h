// What several test files share: the stand-in modules, the filters the build
// made (as `ipmhost list --tsv` reports them), and a folder check.
#pragma once

#include <string>
#include <vector>

#include "program_run.h"
#include "scratch_folder.h"

namespace ipmtest {

struct ListedFilter {
  std::string identifier;
  std::string displayName;
  std::string category;
  std::string module;
};

// Every filter of the build's modules, from the program itself.
std::vector<ListedFilter> BuiltFilters();

inline std::string FakePaintModule() { return FAKE_PAINT_MODULE; }
inline std::string FakeStatusModule() { return FAKE_STATUS_MODULE; }
inline std::string FakeOpenLockModule() { return FAKE_OPENLOCK_MODULE; }
inline std::string FakeInterruptModule() { return FAKE_INTERRUPT_MODULE; }
inline std::string FakeTerminateModule() { return FAKE_TERMINATE_MODULE; }
inline std::string FakeBadVersionModule() { return FAKE_BADVERSION_MODULE; }

// The folder holds exactly `names`: no output and no temporary file beside them.
void ExpectOnlyFiles(const ScratchFolder& folder, const std::vector<std::string>& names);

// One line of text, for messages: "a b c".
std::string Joined(const std::vector<std::string>& words);

}  // namespace ipmtest
