#include "bench/level_modules.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <system_error>

#include "host/host_image.h"
#include "host/render_driver.h"
#include "tests/support/test_images.h"
#include "tests/support/test_host.h"

namespace ipmbench {
namespace fs = std::filesystem;

namespace {

// Sets "PHOTARIS_IMPLSEL", or removes it for null. The modules read it
// through the C runtime they share with this program (msvcrt on Windows),
// so its own calls are used rather than the system's environment block.
void SetLevelVariable(const char* value) {
#if defined(_WIN32)
  // An empty value removes the variable.
  _putenv(("PHOTARIS_IMPLSEL=" + std::string(value != nullptr ? value : "")).c_str());
#else
  if (value != nullptr) {
    setenv("PHOTARIS_IMPLSEL", value, 1);
  } else {
    unsetenv("PHOTARIS_IMPLSEL");
  }
#endif
}

// A new folder of its own under the system's temporary folder, or "".
std::string MakeTemporaryFolder() {
  std::error_code error;
  const fs::path base = fs::temp_directory_path(error);
  if (error) return "";
  std::mt19937_64 random(
      uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^ std::random_device()());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path folder = base / ("ipm-bench-" + std::to_string(random() % 1000000000u));
    if (fs::create_directory(folder, error)) return folder.string();
  }
  return "";
}

std::string ClassName(const std::string& identifier) {
  const size_t colons = identifier.rfind("::");
  return colons == std::string::npos ? identifier : identifier.substr(colons + 2);
}

// The first render fixes the copy's level while the variable names it.
bool FixLevel(ipm::host::FilterInstance& filter) {
  auto source = ipmtest::NewImage(ipmPixelRGB24, 16, 16);
  auto destination = ipmtest::NewImage(ipmPixelRGB24, 16, 16);
  ipm::host::RenderReport report;
  ipm::host::RenderRectangle(filter, *source, *destination, ipmRect{0, 0, 16, 16}, &report);
  return report.status == 0 && report.Clean();
}

}  // namespace

std::vector<std::string> LevelNames(const std::string& list) {
  std::vector<std::string> names;
  size_t start = 0;
  while (start <= list.size()) {
    const size_t comma = list.find(',', start);
    const size_t end = comma == std::string::npos ? list.size() : comma;
    if (end > start) names.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

LevelModules::LevelModules(const std::string& folder, const std::vector<std::string>& levels) {
  std::vector<fs::path> files;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    if (entry.path().extension() == ".ipm") files.push_back(entry.path());
  }
  if (error) std::fprintf(stderr, "bench: cannot list %s: %s\n", folder.c_str(), error.message().c_str());
  std::sort(files.begin(), files.end());

  copies_ = MakeTemporaryFolder();
  if (copies_.empty()) {
    std::fprintf(stderr, "bench: cannot make a temporary folder\n");
    return;
  }

  const char* before = std::getenv("PHOTARIS_IMPLSEL");
  const std::string saved = before != nullptr ? before : "";
  for (const fs::path& file : files) {
    for (const std::string& level : levels) {
      const fs::path copy = fs::path(copies_) / (file.stem().string() + "." + level + ".ipm");
      fs::copy_file(file, copy, fs::copy_options::overwrite_existing, error);
      std::string why;
      LevelFilter entry;
      entry.level = level;
      entry.module = error ? nullptr : ipm::host::Module::Load(copy.string(), &why);
      if (!entry.module || entry.module->Filters().empty()) {
        std::fprintf(stderr, "bench: %s left out: %s\n", file.string().c_str(),
                     error ? error.message().c_str() : why.c_str());
        continue;
      }
      const std::string identifier = entry.module->Filters().front().identifier;
      entry.name = ClassName(identifier);
      entry.host = std::make_unique<ipmtest::TestHost>();
      entry.filter = entry.module->CreateFilter(*entry.host, identifier, &why);
      SetLevelVariable(level.c_str());
      if (!entry.filter || !FixLevel(*entry.filter)) {
        std::fprintf(stderr, "bench: %s at %s left out: %s\n", file.string().c_str(), level.c_str(),
                     why.empty() ? "its first render fails" : why.c_str());
        continue;
      }
      filters_.push_back(std::move(entry));
    }
  }
  SetLevelVariable(before != nullptr ? saved.c_str() : nullptr);
}

LevelModules::~LevelModules() {
  filters_.clear();  // unloads the copies before their files go
  if (!copies_.empty()) {
    std::error_code error;
    fs::remove_all(copies_, error);
  }
}

}  // namespace ipmbench
