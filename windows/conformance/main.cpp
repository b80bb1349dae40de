// The conformance program: loads every module of a folder the way the host
// does, checks its records, bitmaps and about window, and renders a fixed set
// of images through each filter at every implementation level and tile
// layout. The same sources build for 32-bit Windows (run under Wine against
// the DLLs) and natively; the lines it writes must be the same in both.
//
//   ipm_conformance --modules DIR --work DIR --out FILE
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "about_probe.h"
#include "levels.h"
#include "module_checks.h"
#include "module_library.h"
#include "render_cases.h"
#include "report.h"

namespace fs = std::filesystem;
using namespace conformance;

namespace {

struct Options {
  fs::path modules;
  fs::path work;
  fs::path out;
};

bool ParseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--modules") {
      options->modules = argv[i + 1];
    } else if (flag == "--work") {
      options->work = argv[i + 1];
    } else if (flag == "--out") {
      options->out = argv[i + 1];
    } else {
      return false;
    }
  }
  return argc % 2 == 1 && !options->modules.empty() && !options->work.empty() && !options->out.empty();
}

std::vector<fs::path> ModuleFiles(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
    if (entry.path().extension() == ".ipm") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// One module at one level, from a copy of its own: a module fixes its level
// at its first render, so each level needs a module loaded afresh.
void RunLevel(const fs::path& file, const std::string& module, const std::string& level, bool first,
              const fs::path& work, Report& report) {
  const fs::path copy = work / (module + "." + level + ".ipm");
  std::error_code ec;
  fs::copy_file(file, copy, fs::copy_options::overwrite_existing, ec);
  if (!report.Expect(!ec, module, "cannot copy to " + copy.string() + ": " + ec.message())) return;
  SelectLevel(level);

  ModuleLibrary library;
  std::string error;
  if (!report.Expect(library.Open(copy.string(), &error), module, "not loaded: " + error)) return;
  const ipmModuleFunctions* functions = GetFunctions(library, module, report);
  if (functions == nullptr) return;

  std::string identifier;
  void* aboutWindow = nullptr;
  if (first) {
    identifier = CheckRecords(*functions, module, report);
    if (identifier.empty()) return;
    CheckBitmaps(*functions, identifier, module, report);
    CheckReleaseCycles(*functions, identifier, module, report);
    aboutWindow = CheckAbout(*functions, module, report);
  } else {
    const ipmModuleInfo* info = functions->GetModuleInfo();
    if (info == nullptr || info->filters == nullptr || info->filters->identifier == nullptr) return;
    identifier = info->filters->identifier;
  }

  RenderModule(*functions, identifier, module, level, report);

  library.Close();
  if (aboutWindow != nullptr) {
    // The registrar's destructor closes the window before the code of its
    // dialog procedure goes away.
    if (report.Expect(!WindowExists(aboutWindow), module, "the about window outlived FreeLibrary")) {
      report.Note(module, "FreeLibrary destroyed the open about window");
    }
  }
  fs::remove(copy, ec);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    std::fprintf(stderr, "usage: %s --modules DIR --work DIR --out FILE\n", argv[0]);
    return 2;
  }
  const std::vector<fs::path> files = ModuleFiles(options.modules);
  if (files.empty()) {
    std::fprintf(stderr, "no .ipm modules in %s\n", options.modules.string().c_str());
    return 2;
  }
  std::error_code ec;
  fs::create_directories(options.work, ec);

  Report report;
  for (const fs::path& file : files) {
    const std::string module = file.stem().string();
    const std::vector<std::string>& levels = Levels();
    for (size_t i = 0; i < levels.size(); ++i) RunLevel(file, module, levels[i], i == 0, options.work, report);
  }

  // Binary mode: the file must not gain carriage returns on Windows.
  FILE* out = std::fopen(options.out.string().c_str(), "wb");
  if (out == nullptr) {
    std::fprintf(stderr, "cannot write %s\n", options.out.string().c_str());
    return 2;
  }
  for (const std::string& line : report.Lines()) std::fprintf(out, "%s\n", line.c_str());
  std::fclose(out);

  std::fprintf(stderr, "conformance: %zu modules, %zu lines, %d failures\n", files.size(),
               report.Lines().size(), report.Failures());
  return report.Failures() == 0 ? 0 : 1;
}
