/*
 * Lists the level names in the order the run takes them, "auto" first, and hands a chosen one on.
 */
#include "levels.h"

#include "tests/support/level_copies.h"

namespace conformance {

const std::vector<std::string>& Levels() {
  static const std::vector<std::string> levels = {"auto", "ANSIC", "SSE", "SSE2", "ALTIVEC"};
  return levels;
}

void SelectLevel(const std::string& level) { ipmtest::SetLevelVariable(level == "auto" ? "" : level); }

}  // namespace conformance
