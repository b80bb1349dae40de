// Draws the three swatches of the Foliage pop-up (bitmaps 3300..3302,
// 87 x 18): the item's number on white at the left and, at the right, a leaf
// rendered through the filter's own pixel op in that item's colouring.
//   make_foliage_swatches OUTPUT_DIR   (writes popupa1.bmp .. popupa3.bmp)
#include <cstdio>
#include <string>

#include "foliage_kernel.h"
#include "tools/artwork/canvas.h"

namespace {

constexpr int32_t kWidth = 87;
constexpr int32_t kHeight = 18;
constexpr artwork::Rgb kWhite = {255, 255, 255};
constexpr artwork::Rgb kInk = {40, 40, 40};
// Full strength, so that the three colourings stand clearly apart.
constexpr int32_t kSampleStrength = 100;

// The untreated leaf: a pointed ellipse with a pale midrib and a short
// stem, darker towards its rim. Integer geometry keeps every build's
// pictures byte-identical.
artwork::Canvas DrawLeaf() {
  artwork::Canvas leaf(kWidth, kHeight, kWhite);
  const int32_t cx = 56, cy = 9, a = 25, b = 7;
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      const int32_t dx = x - cx, dy = y - cy;
      const int32_t reach = b * (a * a - dx * dx);  // half-width, times a^2
      const int32_t off = (dy < 0 ? -dy : dy) * a * a;
      if (dx * dx > a * a || (dy != 0 && off >= reach)) continue;
      const int32_t rim = reach > 0 ? 24 * off / reach : 24;  // 0 at the midrib
      leaf.Set(x, y, {uint8_t(72 - rim), uint8_t(132 - rim), uint8_t(44 - rim / 2)});
    }
  }
  for (int32_t x = cx - a + 3; x < cx + a - 2; ++x) leaf.Set(x, cy, {104, 160, 70});
  for (int32_t x = cx - a - 5; x < cx - a + 3; ++x) leaf.Set(x, cy + (x < cx - a - 1 ? 1 : 0), {96, 110, 50});
  return leaf;
}

artwork::Canvas DrawSwatch(const artwork::Canvas& leaf, int32_t variant) {
  artwork::Canvas swatch(kWidth, kHeight, kWhite);
  const foliage::PixelOp<int32_t> op{kSampleStrength, variant};
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 24; x < kWidth; ++x) {
      const artwork::Rgb in = leaf.Get(x, y);
      int32_t out[3];
      op.Pixel(in.r * 8, in.g * 8, in.b * 8, out);
      swatch.Set(x, y, {uint8_t(out[0] >> 3), uint8_t(out[1] >> 3), uint8_t(out[2] >> 3)});
    }
  }
  swatch.Text(8, 5, std::to_string(variant + 1), kInk);
  return swatch;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_foliage_swatches OUTPUT_DIR\n");
    return 2;
  }
  const artwork::Canvas leaf = DrawLeaf();
  for (int32_t variant = 0; variant < 3; ++variant) {
    const std::string path = std::string(argv[1]) + "/popupa" + std::to_string(variant + 1) + ".bmp";
    if (!DrawSwatch(leaf, variant).WriteBmp(path)) {
      std::fprintf(stderr, "make_foliage_swatches: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
