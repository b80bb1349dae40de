// Draws the three swatches of the Foliage pop-up (bitmaps 3300..3302,
// 87 x 18): the item's number on white at the left and, at the right, a leaf
// rendered through the filter's own pixel op in that item's colouring.
//   make_foliage_swatches OUTPUT_DIR   (writes popupa1.bmp .. popupa3.bmp)
#include <string>

#include "foliage_kernel.h"
#include "resources/artwork/swatch_files.h"

namespace {

using artwork::kInk;
using artwork::kSwatchHeight;
using artwork::kSwatchWidth;
using artwork::kWhite;
// Full strength, so that the three colourings stand clearly apart.
constexpr int32_t kSampleStrength = 100;

// The untreated leaf: a pointed ellipse with a pale midrib and a short
// stem, darker towards its rim. Integer geometry keeps every build's
// pictures byte-identical.
artwork::Canvas DrawLeaf() {
  artwork::Canvas leaf(kSwatchWidth, kSwatchHeight, kWhite);
  const int32_t cx = 56, cy = 9, a = 25, b = 7;
  for (int32_t y = 0; y < kSwatchHeight; ++y) {
    for (int32_t x = 0; x < kSwatchWidth; ++x) {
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
  artwork::Canvas swatch(kSwatchWidth, kSwatchHeight, kWhite);
  const foliage::PixelOp<int32_t> op{kSampleStrength, variant};
  for (int32_t y = 0; y < kSwatchHeight; ++y) {
    for (int32_t x = 24; x < kSwatchWidth; ++x) {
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
  const artwork::Canvas leaf = DrawLeaf();
  return artwork::WriteSwatchFiles(argc, argv, 3, [&](int variant) { return DrawSwatch(leaf, variant); });
}
