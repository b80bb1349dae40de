// What the command line asks for, one record per command; filled by the
// option declarations in main.cpp.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "contact_sheet.h"
#include "settings_sources.h"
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

// The control values (--set, --preset, --settings-from) come first.
struct ApplyOptions : SettingsOptions {
  std::string filter;
  std::vector<std::string> files;  // INPUT OUTPUT, or the inputs with --out-dir
  std::string outDir;
  bool inPlace = false;    // each input replaced by its result
  bool noClobber = false;  // an existing output kept, its job skipped
  bool recursive = false;  // folders' sub-folders too, mirrored under --out-dir
  std::string suffix;      // added to each batch output's stem
  std::string format;      // each batch output's extension ("jpg")
  std::string savePreset;  // --save-preset FILE
  TileSize tile = TileSize::Default();
  int threads = 0;  // 0: one per core (RenderSettings::threads)
  std::string level;
  SaveOptions save;
  bool keepOrientation = false;  // pixels as stored, the orientation tag carried
  std::string flatten;           // the background colour; empty: alpha kept
  std::string depth;             // "8": 16-bit samples reduced; empty: kept
  bool runStats = false;
  bool stats = false;
  std::string histogram;
  std::string pick;  // "X,Y[,RADIUS]": the colour control takes the input's colour there
};

struct VariationsOptions : SettingsOptions {
  std::string filter;
  std::string picture;
  std::string sheet;
  std::string vary;  // CONTROL or CONTROL=V1,V2,...; empty: the pop-up, else the first slider
  int size = 800;    // the long side of each rendered preview
  int columns = 0;   // 0: five in one row, other counts as the contact sheet lays them out
  SaveOptions save;
};

// ipmhost serve (tools/panel).
struct ServeOptions {
  std::vector<std::string> pictures;  // photos and folders of photos
  std::string listen = "127.0.0.1";
  int port = 0;  // 0: any free port
  bool open = false;
  int previewSize = 1600;  // the longest side of the preview
};

int RunList(const CommonOptions& common, bool tabSeparated);
int RunInfo(const CommonOptions& common, const std::string& filter, bool json);
int RunApply(const CommonOptions& common, const ApplyOptions& options);
int RunContactSheet(const CommonOptions& common, const ContactSheetRequest& request);
int RunVariations(const CommonOptions& common, const VariationsOptions& options);

}  // namespace ipmhost
