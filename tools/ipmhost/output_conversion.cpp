/*
 * Converts rows of interleaved samples: alpha can be blended over a background and dropped, and
 * 16-bit samples narrowed to 8. Of gives the layout a converted row has, by which the caller sizes
 * the target of ConvertRow. ConvertRow only picks the Convert instance for the sample widths, and
 * that does the arithmetic for each pixel.
 */
#include "output_conversion.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace ipmhost {
namespace {

// Copied bytewise because a uint8_t row promises no alignment for wider samples; `index` counts
// samples, not bytes.
template <typename Sample>
Sample Load(const uint8_t* samples, std::size_t index) {
  Sample value;
  std::memcpy(&value, samples + index * sizeof(Sample), sizeof(Sample));
  return value;
}

template <typename Sample>
void Store(uint8_t* samples, std::size_t index, Sample value) {
  std::memcpy(samples + index * sizeof(Sample), &value, sizeof(Sample));
}

// 16-bit to 8: round(v x 255 / 65535), which is round(v / 257).
inline uint8_t ToEightBits(uint32_t value) { return static_cast<uint8_t>((2 * value + 257) / 514); }

// `In` samples of full scale `kMax` to `Out` samples; the divisions are by
// constants.
template <typename In, uint32_t kMax, typename Out>
void Convert(const OutputConversion& conversion, const PixelLayout& input, const uint8_t* from, uint8_t* to,
             std::size_t pixels) {
  const int colours = input.colourChannels;
  const int inBands = input.Bands();
  // Without flattening, alpha is one more band and passes through the loop below like a colour.
  const bool dropAlpha = input.hasAlpha && conversion.flatten;
  const int outBands = inBands - (dropAlpha ? 1 : 0);
  // The background on this scale; for grey, its luma (ITU-R BT.601).
  const std::array<uint8_t, 3>& rgb = conversion.background;
  uint32_t background[3];
  // The factor is 1 or 257, so 255 becomes exactly 65535 on the 16-bit scale.
  for (int c = 0; c < 3; ++c) background[c] = rgb[std::size_t(c)] * (kMax / 255);
  if (colours == 1) background[0] = (background[0] * 299 + background[1] * 587 + background[2] * 114 + 500) / 1000;
  for (std::size_t p = 0; p < pixels; ++p) {
    const std::size_t in = p * std::size_t(inBands);
    const std::size_t out = p * std::size_t(outBands);
    const uint32_t alpha = input.hasAlpha ? Load<In>(from, in + std::size_t(colours)) : kMax;
    for (int b = 0; b < outBands; ++b) {
      uint32_t value = Load<In>(from, in + std::size_t(b));
      // Rounded blend: value 100, alpha 128 over 255 gives (12800 + 32385 + 127) / 255 = 177. At
      // 16 bits the sum is at most 65535 x 65535 + 32767, which still fits uint32_t; a larger kMax
      // would overflow.
      if (dropAlpha) value = (value * alpha + background[b] * (kMax - alpha) + kMax / 2) / kMax;
      // Narrowing comes after the blend, which therefore works at the input's precision.
      if constexpr (sizeof(Out) < sizeof(In)) {
        Store<Out>(to, out + std::size_t(b), static_cast<Out>(ToEightBits(value)));
      } else {
        Store<Out>(to, out + std::size_t(b), static_cast<Out>(value));
      }
    }
  }
}

}  // namespace

PixelLayout OutputConversion::Of(const PixelLayout& input) const {
  PixelLayout output = input;
  if (flatten) output.hasAlpha = false;
  if (eightBits) output.bitsPerSample = 8;
  return output;
}

std::string OutputConversion::Describe(const PixelLayout& input) const {
  std::string text;
  if (flatten && input.hasAlpha) {
    // Exactly "#", six digits and the terminating zero.
    char colour[8];
    std::snprintf(colour, sizeof colour, "#%02X%02X%02X", background[0], background[1], background[2]);
    text = std::string("alpha flattened over ") + colour;
  }
  if (eightBits && input.bitsPerSample == 16) text += (text.empty() ? "" : "; ") + std::string("16-bit samples reduced to 8");
  return text;
}

void OutputConversion::ConvertRow(const PixelLayout& input, const uint8_t* from, uint8_t* to,
                                  std::size_t pixels) const {
  // Tested first, since `eightBits` changes nothing for 8-bit input.
  if (input.bitsPerSample == 8) {
    Convert<uint8_t, 255, uint8_t>(*this, input, from, to, pixels);
  } else if (eightBits) {
    Convert<uint16_t, 65535, uint8_t>(*this, input, from, to, pixels);
  } else {
    Convert<uint16_t, 65535, uint16_t>(*this, input, from, to, pixels);
  }
}

std::string ParseBackground(const std::string& text, std::array<uint8_t, 3>* colour) {
  std::string lower;
  for (const char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "white") {
    *colour = {255, 255, 255};
    return {};
  }
  if (lower == "black") {
    *colour = {0, 0, 0};
    return {};
  }
  // Checking every digit first keeps std::stoi from throwing or accepting a sign; "#ff8000" then
  // gives 255, 128, 0. Text that fails leaves `*colour` untouched.
  if (lower.size() == 7 && lower[0] == '#' && lower.find_first_not_of("0123456789abcdef", 1) == std::string::npos) {
    for (std::size_t c = 0; c < 3; ++c) {
      (*colour)[c] = static_cast<uint8_t>(std::stoi(lower.substr(1 + 2 * c, 2), nullptr, 16));
    }
    return {};
  }
  return "expected white, black or #RRGGBB, got \"" + text + "\"";
}

}  // namespace ipmhost
