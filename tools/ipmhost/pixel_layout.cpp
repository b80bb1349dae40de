/*
 * Spells a layout out as text; any channel count but 1 reads "RGB".
 */
#include "pixel_layout.h"

namespace ipmhost {

std::string PixelLayout::Describe() const {
  std::string text = std::to_string(bitsPerSample) + "-bit " + (colourChannels == 1 ? "grey" : "RGB");
  if (hasAlpha) text += " with alpha";
  return text;
}

}  // namespace ipmhost
