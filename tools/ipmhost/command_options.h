// What the command line asks for, one record per command; filled by the
// option declarations in main.cpp.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "contact_sheet.h"
#include "tile_size.h"
#include "vips_support.h"

namespace ipmhost {

struct CommonOptions {
  std::vector<std::string> moduleFolders;  // --modules, before every other place
  bool quiet = false;
  bool check = false;  // the host's checking layer
};

// The most render threads --threads may ask for.
constexpr int kMaxThreads = 1024;

struct ApplyOptions {
  std::string filter;
  std::vector<std::string> files;  // INPUT OUTPUT, or the inputs with --out-dir
  std::string outDir;
  std::vector<std::string> settings;  // CONTROL=VALUE
  TileSize tile = TileSize::Default();
  int threads = 0;  // 0: one per core (RenderSettings::threads)
  std::string level;
  SaveOptions save;
  bool runStats = false;
  bool stats = false;
  std::string histogram;
  std::string pick;  // "X,Y": the colour control takes the input's pixel there
};

int RunList(const CommonOptions& common, bool tabSeparated);
int RunInfo(const CommonOptions& common, const std::string& filter, bool json);
int RunApply(const CommonOptions& common, const ApplyOptions& options);
int RunContactSheet(const CommonOptions& common, const ContactSheetRequest& request);

}  // namespace ipmhost
