#include "bench/level_modules.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "host/host_image.h"
#include "host/render_driver.h"

namespace ipmbench {
namespace fs = std::filesystem;

namespace {

std::string ClassName(const std::string& identifier) {
  const size_t colons = identifier.rfind("::");
  return colons == std::string::npos ? identifier : identifier.substr(colons + 2);
}

// The first render fixes the copy's level while the variable names it.
bool FixLevel(ipmhost::FilterInstance& filter) {
  auto source = ipmhost::HostImage::Create(ipmPixelRGB24, 16, 16);
  auto destination = ipmhost::HostImage::Create(ipmPixelRGB24, 16, 16);
  ipmhost::RenderReport report;
  ipmhost::RenderRectangle(filter, *source, *destination, ipmRect{0, 0, 16, 16}, &report);
  return report.status == 0 && report.Clean();
}

}  // namespace

LevelModules::LevelModules(const std::string& folder, const std::vector<std::string>& levels) {
  std::vector<fs::path> files;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    if (entry.path().extension() == ".ipm") files.push_back(entry.path());
  }
  if (error) std::fprintf(stderr, "ipm_bench: cannot list %s: %s\n", folder.c_str(), error.message().c_str());
  std::sort(files.begin(), files.end());

  std::string pattern = (fs::temp_directory_path() / "ipm-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::fprintf(stderr, "ipm_bench: cannot make a temporary folder\n");
    return;
  }
  copies_ = pattern;

  const char* before = std::getenv("PHOTARIS_IMPLSEL");
  const std::string saved = before != nullptr ? before : "";
  for (const fs::path& file : files) {
    for (const std::string& level : levels) {
      const fs::path copy = fs::path(copies_) / (file.stem().string() + "." + level + ".ipm");
      fs::copy_file(file, copy, fs::copy_options::overwrite_existing, error);
      std::string why;
      LevelFilter entry;
      entry.level = level;
      entry.module = error ? nullptr : ipmhost::Module::Load(copy.string(), &why);
      if (!entry.module || entry.module->Filters().empty()) {
        std::fprintf(stderr, "ipm_bench: %s left out: %s\n", file.c_str(),
                     error ? error.message().c_str() : why.c_str());
        continue;
      }
      const std::string identifier = entry.module->Filters().front().identifier;
      entry.name = ClassName(identifier);
      entry.host = std::make_unique<ipmhost::Host>();
      entry.filter = entry.module->CreateFilter(*entry.host, identifier, &why);
      setenv("PHOTARIS_IMPLSEL", level.c_str(), 1);
      if (!entry.filter || !FixLevel(*entry.filter)) {
        std::fprintf(stderr, "ipm_bench: %s at %s left out: %s\n", file.c_str(), level.c_str(),
                     why.empty() ? "its first render fails" : why.c_str());
        continue;
      }
      filters_.push_back(std::move(entry));
    }
  }
  if (before != nullptr) {
    setenv("PHOTARIS_IMPLSEL", saved.c_str(), 1);
  } else {
    unsetenv("PHOTARIS_IMPLSEL");
  }
}

LevelModules::~LevelModules() {
  filters_.clear();  // unloads the copies before their files go
  if (!copies_.empty()) {
    std::error_code error;
    fs::remove_all(copies_, error);
  }
}

}  // namespace ipmbench
