/*
 * Runs a swatch generator's whole command line: it checks for exactly one argument, then draws and
 * writes the numbered bitmaps in turn and stops at the first that cannot be written.
 */
#include "resources/artwork/swatch_files.h"

#include <cstdio>
#include <string>

namespace artwork {

int WriteSwatchFiles(int argc, char** argv, int count, const std::function<Canvas(int item)>& draw) {
  std::string program = argc > 0 ? argv[0] : "make_swatches";
  // Without a slash find_last_of returns npos, and npos + 1 wraps to 0, so the whole name stays.
  program = program.substr(program.find_last_of('/') + 1);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIR   (writes popupa1.bmp .. popupa%d.bmp)\n", program.c_str(),
                 count);
    return 2;
  }
  for (int item = 0; item < count; ++item) {
    const std::string path = std::string(argv[1]) + "/popupa" + std::to_string(item + 1) + ".bmp";
    if (!draw(item).WriteBmp(path)) {
      std::fprintf(stderr, "%s: cannot write %s\n", program.c_str(), path.c_str());
      return 1;
    }
  }
  return 0;
}

}  // namespace artwork
