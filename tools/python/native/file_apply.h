// A filter over a picture file, as `ipmhost apply IN OUT` does it: the same
// reading (damage is an error), metadata (carried, the settings recorded
// in XMP) and writing (a temporary file renamed into place when complete).
#pragma once

#include <string>

#include "filter_handle.h"
#include "without_gil.h"

namespace vivetone {

struct FileOptions {
  int threads = 0;       // 0 for one per core, else 1..1024
  int jpegQuality = 90;  // 1..100
  bool strip = false;    // drop ICC, EXIF and XMP
  // A pipe is read whole when named itself, and refused when found in a
  // folder (it might never end), as ipmhost does.
  bool namedInput = true;
};

// libvips for this process, started at the first call that reads or
// writes a picture file; raises FilterError when it cannot start.
void StartVips();

void ApplyToFile(FilterHandle& filter, const std::string& input, const std::string& output,
                 const FileOptions& options, const CancelToken* cancel);

// What `ipmhost apply INPUTS... --out-dir DIR` would do with each input
// (folders expanded to their pictures): input, output, the reason it
// cannot be done ("" when it can), and the reason it is left out (a folder's
// file that is not a picture). Throws CliError as ipmhost refuses such
// a command line.
struct PlannedFile {
  std::string input;
  std::string output;
  std::string problem;
  std::string skipped;
  bool foundInFolder = false;
};
std::vector<PlannedFile> PlanBatch(const std::vector<std::string>& inputs, const std::string& outDir);

}  // namespace vivetone
