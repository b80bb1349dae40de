// Every filter module loaded once per implementation level. A module fixes
// its level at its first render, from "PHOTARIS_IMPLSEL", for as long as it
// stays loaded; a library loaded twice under one name is one load, so each
// level gets its own copy of the file under a name of its own, and renders
// once with the variable set before the next copy is loaded.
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
