// The contact sheet: pictures side by side in a grid, each scaled to fit a
// square cell and captioned below, on a white sheet.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "vips_support.h"

namespace ipmhost {

struct ContactSheetRequest {
  std::string output;
  std::vector<std::pair<std::string, std::string>> pictures;  // caption, file
  int columns = 0;     // 0: all pictures in one row, at most 4
  int cellSize = 320;  // longest side of each picture, in pixels
  SaveOptions save;
};

// Writes the sheet atomically. Throws CliError naming the file at fault.
void WriteContactSheet(const ContactSheetRequest& request);

}  // namespace ipmhost
