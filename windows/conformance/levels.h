// Selecting a module's implementation level from outside: the variable the
// module reads at its first render, set in this process before the module
// is loaded.
#pragma once

#include <string>
#include <vector>

namespace conformance {

// "auto" leaves the variable unset, so the processor decides; the others are
// the names the modules know.
const std::vector<std::string>& Levels();
void SelectLevel(const std::string& level);

}  // namespace conformance
