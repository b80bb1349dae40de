// Draws the seven swatch pictures of the style selector (resources
// 2500..2506, "popupa1".."popupa7", 87 x 18): a framed field with the item's
// number on the left and a small sample photograph on the right, rendered
// through the filter's own pixel arithmetic at the default controls.
//   photo_styler_make_swatches OUTPUT_DIR   (writes popupa1.bmp .. popupa7.bmp)
#include <string>

#include "framework/tone_curve.h"
#include "photo_styler_curves.h"
#include "photo_styler_kernel.h"
#include "resources/artwork/swatch_files.h"

namespace {

using artwork::kSwatchHeight;
using artwork::kSwatchWidth;
// The sample photograph's place on the swatch.
constexpr int32_t kPhotoX = 19;
constexpr int32_t kPhotoY = 2;
constexpr int32_t kPhotoW = 66;
constexpr int32_t kPhotoH = 14;

artwork::Rgb Mix(artwork::Rgb a, artwork::Rgb b, int32_t t, int32_t n) {
  auto mix = [&](uint8_t p, uint8_t q) { return uint8_t((p * (n - t) + q * t + n / 2) / n); };
  return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b)};
}

// A little landscape in plain integers: sky with a low sun, distant hills, a
// meadow, a tree and a house with a red roof — skin, foliage, sky and warm
// tones for the styles to work on.
artwork::Rgb Scene(int32_t x, int32_t y) {
  const int32_t sunDx = x - 50, sunDy = y - 3;
  const int32_t hill = 7 - (x % 23 < 12 ? x % 23 : 23 - x % 23) / 4;
  if (x >= 12 && x <= 21 && y >= 6 && y <= 8 && y - 6 >= (x > 16 ? x - 17 : 16 - x) - 2)
    return {170, 52, 38};  // roof
  if (x >= 13 && x <= 20 && y >= 9 && y <= 12) {
    if (x >= 15 && x <= 16 && y >= 10) return {92, 58, 40};  // door
    return {232, 218, 196};                                   // wall
  }
  if (x >= 38 && x <= 39 && y >= 8 && y <= 12) return {84, 56, 34};  // trunk
  const int32_t leafDx = x - 38, leafDy = y - 6;
  if (leafDx * leafDx + leafDy * leafDy * 2 <= 14) return {46, 104, 40};  // canopy
  if (sunDx * sunDx + sunDy * sunDy <= 5) return {255, 236, 180};         // sun
  if (y >= 10) return Mix({96, 150, 60}, {58, 104, 36}, y - 10, 3);       // meadow
  if (y >= hill) return Mix({118, 140, 150}, {88, 124, 98}, y - hill, 4);  // hills
  return Mix({92, 146, 212}, {214, 200, 182}, y, 8);                      // sky
}

artwork::Canvas DrawSwatch(int style, const cToneCurve& input, const cToneCurve& styled) {
  const artwork::Rgb frame{64, 64, 64};
  artwork::Canvas swatch(kSwatchWidth, kSwatchHeight, {236, 236, 236});
  swatch.Frame(0, 0, kSwatchWidth, kSwatchHeight, frame);
  // The number field.
  swatch.FillRect(2, 2, 14, 14, {255, 255, 255});
  swatch.Frame(2, 2, 14, 14, frame);
  swatch.Text(7, 5, std::string(1, char('1' + style)), {0, 0, 0});
  // The sample photograph, styled as an 8-bit image at the default controls.
  // Pixel by pixel: the op needs no lane tables.
  const photo_styler::PixelOp op{input.Zero(), styled.Zero(), style, photo_styler::StrengthFactor(90),
                                 nullptr};
  for (int32_t y = 0; y < kPhotoH; ++y) {
    for (int32_t x = 0; x < kPhotoW; ++x) {
      const artwork::Rgb c = Scene(x, y);
      int32_t out[3];
      op.Pixel(c.r << 3, c.g << 3, c.b << 3, out);
      swatch.Set(kPhotoX + x, kPhotoY + y,
                 {uint8_t(out[0] >> 3), uint8_t(out[1] >> 3), uint8_t(out[2] >> 3)});
    }
  }
  swatch.Frame(kPhotoX - 1, kPhotoY - 1, kPhotoW + 2, kPhotoH + 2, frame);
  return swatch;
}

}  // namespace

int main(int argc, char** argv) {
  cToneCurve input;
  cToneCurve styled;
  photo_styler::BuildInputCurve(input, 0, 0);
  photo_styler::BuildStyleCurve(styled);
  return artwork::WriteSwatchFiles(argc, argv, photo_styler::kStyleCount,
                                   [&](int style) { return DrawSwatch(style, input, styled); });
}
