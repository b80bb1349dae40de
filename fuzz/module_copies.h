// Every filter module loaded once per implementation level, each from a
// copy of its own (tests/support/level_copies.h).
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "host/module_loader.h"

namespace ipmfuzz {

// ANSIC, SSE, SSE2, ALTIVEC: the four values "PHOTARIS_IMPLSEL" knows.
constexpr int kLevels = 4;
extern const char* const kLevelNames[kLevels];

struct LoadedFilter {
  std::string identifier;
  std::array<std::unique_ptr<ipm::host::Module>, kLevels> atLevel;
};

// The filters of the modules named (file names in `folder`), in that order.
// Loaded on first use, kept for the process's life; a module that cannot be
// loaded ends the process with a message, as nothing could be tested.
const std::vector<LoadedFilter>& LoadAtEveryLevel(const std::string& folder,
                                                  const std::vector<std::string>& files);

}  // namespace ipmfuzz
