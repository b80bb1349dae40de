// The pictures of a pop-up menu's items as the filters' swatch generators
// draw them (filters/*/swatches/make_swatches.cpp): 87 x 18 pixels, one
// bitmap file "popupa<N>.bmp" per item, N counting from 1.
#pragma once

#include <cstdint>
#include <functional>

#include "resources/artwork/canvas.h"

namespace artwork {

constexpr int32_t kSwatchWidth = 87;
constexpr int32_t kSwatchHeight = 18;
constexpr Rgb kWhite = {255, 255, 255};
constexpr Rgb kInk = {40, 40, 40};

// A generator's whole command line, `<program> OUTPUT_DIR`: draws items
// 0 .. count - 1 with `draw` and writes them as OUTPUT_DIR/popupa1.bmp ..
// popupa<count>.bmp. Returns the exit status: 0, 1 when a file cannot be
// written (named on stderr), 2 for a wrong command line.
int WriteSwatchFiles(int argc, char** argv, int count, const std::function<Canvas(int item)>& draw);

}  // namespace artwork
