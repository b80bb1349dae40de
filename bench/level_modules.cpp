/*
 * Loads each module file once per requested level and keeps the resulting filters ready to render.
 * For each pair the constructor copies the file, loads the copy, creates its first filter on a
 * host of its own and renders once at that level. An entry joins the list only when all these
 * steps succeed; otherwise it is reported and dropped.
 */
#include "bench/level_modules.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "host/host_image.h"
#include "host/render_driver.h"
#include "tests/support/level_copies.h"
#include "tests/support/test_images.h"
#include "tests/support/test_host.h"

namespace ipmbench {
namespace fs = std::filesystem;

namespace {

// Keeps what follows the last "::", so "a::b::C" becomes "C"; a name without colons stays whole.
std::string ClassName(const std::string& identifier) {
  const size_t colons = identifier.rfind("::");
  return colons == std::string::npos ? identifier : identifier.substr(colons + 2);
}

// The first render fixes the copy's level while the variable names it.
bool FixLevel(ipm::host::FilterInstance& filter) {
  // A tiny picture will do, as its pixels are thrown away and only the report counts.
  auto source = ipmtest::NewImage(ipmPixelRGB24, 16, 16);
  auto destination = ipmtest::NewImage(ipmPixelRGB24, 16, 16);
  ipm::host::RenderReport report;
  ipm::host::RenderRectangle(filter, *source, *destination, ipmRect{0, 0, 16, 16}, &report);
  return report.status == 0 && report.Clean();
}

}  // namespace

// Empty fields are dropped: "SSE,,SSE2" gives two names. After the last field, start becomes size
// + 1, which ends the loop.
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
  // With the error code, a folder that cannot be opened yields an empty range instead of an
  // exception.
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    if (entry.path().extension() == ".ipm") files.push_back(entry.path());
  }
  if (error) std::fprintf(stderr, "bench: cannot list %s: %s\n", folder.c_str(), error.message().c_str());
  // Directory order is unspecified; sorting keeps the order of the filters the same between runs.
  std::sort(files.begin(), files.end());

  if (copies_.Folder().empty()) {
    std::fprintf(stderr, "bench: cannot make a temporary folder\n");
    return;
  }
  for (const fs::path& file : files) {
    for (const std::string& level : levels) {
      std::string why;
      const std::string copy = copies_.Copy(file.string(), level, &why);
      LevelFilter entry;
      entry.level = level;
      entry.module = copy.empty() ? nullptr : ipm::host::Module::Load(copy, &why);
      if (!entry.module || entry.module->Filters().empty()) {
        std::fprintf(stderr, "bench: %s left out: %s\n", file.string().c_str(), why.c_str());
        continue;
      }
      const std::string identifier = entry.module->Filters().front().identifier;
      entry.name = ClassName(identifier);
      // The filter is created on this host by reference; held by pointer, the host keeps its
      // address when the entry moves into the list.
      entry.host = std::make_unique<ipmtest::TestHost>();
      entry.filter = entry.module->CreateFilter(*entry.host, identifier, &why);
      bool fixed = false;
      if (entry.filter) ipmtest::AtLevel(level, [&] { fixed = FixLevel(*entry.filter); });
      if (!fixed) {
        std::fprintf(stderr, "bench: %s at %s left out: %s\n", file.string().c_str(), level.c_str(),
                     why.empty() ? "its first render fails" : why.c_str());
        continue;
      }
      filters_.push_back(std::move(entry));
    }
  }
}

LevelModules::~LevelModules() {
  filters_.clear();  // unloads the copies before their files go
}

}  // namespace ipmbench
