/*
 * Gives each implementation level a module file of its own and sets the environment variable
 * around a first render. A LevelCopies makes its folder on construction, Copy puts renamed modules
 * into it, and the destructor deletes it. If no folder can be made, folder_ stays empty, which
 * Copy and the destructor test first.
 */
#include "tests/support/level_copies.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <system_error>

namespace ipmtest {
namespace {

namespace fs = std::filesystem;

const char kVariable[] = "PHOTARIS_IMPLSEL";

}  // namespace

void SetLevelVariable(const std::string& level) {
#if defined(_WIN32)
  // An empty value removes the variable.
  _putenv((std::string(kVariable) + "=" + level).c_str());
#else
  if (level.empty()) {
    unsetenv(kVariable);
  } else {
    setenv(kVariable, level.c_str(), 1);
  }
#endif
}

void AtLevel(const std::string& level, const std::function<void()>& firstRender) {
  const char* before = std::getenv(kVariable);
  // Copied into a string because setenv may invalidate the pointer getenv gave. An unset variable
  // is saved as "", which removes it again afterwards.
  const std::string saved = before != nullptr ? before : "";
  SetLevelVariable(level);
  firstRender();
  SetLevelVariable(saved);
}

LevelCopies::LevelCopies() {
  std::error_code error;
  const fs::path base = fs::temp_directory_path(error);
  if (error) return;
  std::mt19937_64 random(uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                         std::random_device()());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path folder = base / ("ipm-levels-" + std::to_string(random() % 1000000000u));
    // False for a name that already exists, so a folder from another run is not taken over; the
    // next attempt draws a new number.
    if (fs::create_directory(folder, error)) {
      folder_ = folder.string();
      return;
    }
  }
}

LevelCopies::~LevelCopies() {
  if (folder_.empty()) return;
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

std::string LevelCopies::Copy(const std::string& modulePath, const std::string& level, std::string* error) const {
  if (folder_.empty()) {
    *error = "no temporary folder for the module copies";
    return "";
  }
  const fs::path source(modulePath);
  // For a module a.ipm, level "x" gives a.x.ipm and level "" gives a.auto.ipm.
  const fs::path copy = fs::path(folder_) / (source.stem().string() + "." + (level.empty() ? "auto" : level) + ".ipm");
  std::error_code failed;
  fs::copy_file(source, copy, fs::copy_options::overwrite_existing, failed);
  if (failed) {
    *error = "cannot copy " + modulePath + " to " + copy.string() + ": " + failed.message();
    return "";
  }
  return copy.string();
}

}  // namespace ipmtest
