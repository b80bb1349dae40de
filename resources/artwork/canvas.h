// A small RGB drawing surface for the modules' bitmap resources: the logo
// and the swatch pictures of the pop-up menus are drawn with it and written
// as 24-bit bitmap files.
#pragma once

#include <cstdint>
#include <string>

#include "platform/bmp_file.h"

namespace artwork {

struct Rgb {
  uint8_t r, g, b;
};

class Canvas {
 public:
  Canvas(int32_t width, int32_t height, Rgb fill);

  int32_t Width() const { return picture_.width; }
  int32_t Height() const { return picture_.height; }
  void Set(int32_t x, int32_t y, Rgb c);
  Rgb Get(int32_t x, int32_t y) const;
  void FillRect(int32_t x, int32_t y, int32_t w, int32_t h, Rgb c);
  void Frame(int32_t x, int32_t y, int32_t w, int32_t h, Rgb c);
  // A horizontal ramp from `from` at x to `to` at x + w - 1.
  void HorizontalRamp(int32_t x, int32_t y, int32_t w, int32_t h, Rgb from, Rgb to);
  // Text in the built-in 5 x 7 font (digits, capitals, a few signs), one
  // pixel between glyphs; returns the x after the last glyph.
  int32_t Text(int32_t x, int32_t y, const std::string& text, Rgb c);
  static int32_t TextWidth(const std::string& text);

  const ipm::platform::RgbPicture& Picture() const { return picture_; }
  // Writes the picture as a 24-bit bitmap file; false on an I/O error.
  bool WriteBmp(const std::string& path) const;

 private:
  ipm::platform::RgbPicture picture_;
};

}  // namespace artwork
