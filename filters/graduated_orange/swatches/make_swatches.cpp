// Draws the four swatches of the Graduated Orange tint pop-up (bitmaps
// 2000..2003, 87 x 18): a framed field with the item's number and a bar from
// a dark to a light shade of the item's tint.
//   make_graduated_orange_swatches OUTPUT_DIR   (writes popupa1.bmp .. popupa4.bmp)
#include <string>

#include "resources/artwork/swatch_files.h"

namespace {

using artwork::kInk;
using artwork::kSwatchHeight;
using artwork::kSwatchWidth;
using artwork::kWhite;
constexpr artwork::Rgb kFrame = {96, 96, 96};

// The four tints in the order of the pop-up's items.
constexpr artwork::Rgb kTints[4] = {
    {186, 172, 46},   // olive yellow
    {248, 176, 16},   // amber
    {244, 120, 24},   // orange
    {184, 112, 104},  // brownish rose
};

// Two fifths of the tint for the dark end, the tint three fifths of the way
// to white for the light end.
artwork::Rgb Dark(artwork::Rgb c) {
  return {uint8_t(c.r * 2 / 5), uint8_t(c.g * 2 / 5), uint8_t(c.b * 2 / 5)};
}
artwork::Rgb Light(artwork::Rgb c) {
  auto toWhite = [](uint8_t v) { return uint8_t(v + (255 - v) * 3 / 5); };
  return {toWhite(c.r), toWhite(c.g), toWhite(c.b)};
}

artwork::Canvas DrawSwatch(int item) {
  artwork::Canvas swatch(kSwatchWidth, kSwatchHeight, kWhite);
  swatch.Frame(0, 0, kSwatchWidth, kSwatchHeight, kFrame);
  swatch.Text(5, 5, std::to_string(item + 1), kInk);
  const artwork::Rgb tint = kTints[item];
  swatch.HorizontalRamp(16, 3, kSwatchWidth - 19, kSwatchHeight - 6, Dark(tint), Light(tint));
  swatch.Frame(15, 2, kSwatchWidth - 17, kSwatchHeight - 4, kFrame);
  return swatch;
}

}  // namespace

int main(int argc, char** argv) { return artwork::WriteSwatchFiles(argc, argv, 4, &DrawSwatch); }
