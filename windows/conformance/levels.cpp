#include "levels.h"

#include <cstdlib>

namespace conformance {

const std::vector<std::string>& Levels() {
  static const std::vector<std::string> levels = {"auto", "ANSIC", "SSE", "SSE2", "ALTIVEC"};
  return levels;
}

void SelectLevel(const std::string& level) {
  // The modules read the variable through the C runtime they share with this
  // program (msvcrt on Windows, libc elsewhere), so its own calls are used
  // rather than the system's environment block.
#if defined(_WIN32)
  const std::string assignment = "PHOTARIS_IMPLSEL=" + (level == "auto" ? std::string() : level);
  _putenv(assignment.c_str());
#else
  if (level == "auto") {
    unsetenv("PHOTARIS_IMPLSEL");
  } else {
    setenv("PHOTARIS_IMPLSEL", level.c_str(), 1);
  }
#endif
}

}  // namespace conformance
