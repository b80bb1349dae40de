// Draws the logo shown at the top of every filter's panel (bitmap 666,
// 129 x 19): a sunset ramp with a sun disc and the product's name.
//   make_logo OUTPUT.bmp
#include <cstdio>

#include "resources/artwork/canvas.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_logo OUTPUT.bmp\n");
    return 2;
  }
  artwork::Canvas logo(129, 19, {255, 255, 255});
  logo.HorizontalRamp(0, 0, 129, 19, {64, 24, 72}, {236, 128, 40});
  // The sun: a disc of radius 6 at the left, light in the middle.
  for (int y = 0; y < 19; ++y) {
    for (int x = 0; x < 19; ++x) {
      const int dx = x - 9, dy = y - 9;
      const int d2 = dx * dx + dy * dy;
      if (d2 <= 36) {
        const auto shade = uint8_t(255 - d2 * 2);
        logo.Set(x, y, {255, shade, uint8_t(shade / 3)});
      }
    }
  }
  logo.Text(22, 6, "ORU VIVETONE 2.0", {255, 248, 232});
  logo.Frame(0, 0, 129, 19, {40, 16, 40});
  if (!logo.WriteBmp(argv[1])) {
    std::fprintf(stderr, "make_logo: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
