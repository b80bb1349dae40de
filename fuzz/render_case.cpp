/*
 * Turns a string of fuzz bytes into one complete render case and prints such a case as text.
 * DecodeFilter draws first, then DecodeCase takes controls, picture sizes, types, layouts,
 * requests, scale and faults from the same FuzzBytes, and what remains becomes samples.
 * ControlInt, ColorComponent and Rect mix ordinary values with extreme ones and raw bits. The
 * order of the draws is the input format: adding, removing or moving one gives the later bytes
 * another meaning, so a stored input decodes to a different case.
 */
#include "fuzz/render_case.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>
#include <sstream>

namespace ipmfuzz {
namespace {

constexpr int32_t kMaxSide = 64;
// One plane of the largest picture, 64 x 64. A larger demand, such as three planes, is met by
// cycling the samples.
constexpr size_t kMaxSamples = 4096;

// Values a careless host or a corrupt settings file hands out most.
constexpr int32_t kExtremeInts[] = {INT32_MIN, INT32_MIN + 1, -65536, -101, -11, -10, -1, 0, 1,
                                    101, 255, 256, 360, 361, 2047, 2048, 65535, 1 << 30,
                                    INT32_MAX - 1, INT32_MAX};
constexpr double kExtremeDoubles[] = {std::numeric_limits<double>::quiet_NaN(),
                                      std::numeric_limits<double>::infinity(),
                                      -std::numeric_limits<double>::infinity(),
                                      -0.0, -1.0, 1.0000001, 2.0, 1e300, -1e300, DBL_MIN,
                                      std::numeric_limits<double>::denorm_min(), 0.999999};
constexpr int32_t kPixelTypes[] = {8, 16, 24, 48};
// None of these is 8, 16, 24 or 48; several lie one off a supported type, to catch loose
// comparisons.
constexpr int32_t kBadPixelTypes[] = {0, -1, 1, 7, 9, 15, 17, 23, 25, 32, 47, 49, 64, -24,
                                      INT32_MIN, INT32_MAX};
constexpr double kScales[] = {1.0, 1.0, 1.0, 0.25, 0.333, 0.5, 2.0, 0.0, -1.0,
                              std::numeric_limits<double>::quiet_NaN(), 1e-9};

int32_t ControlInt(FuzzBytes& bytes) {
  switch (bytes.Below(3)) {
    case 0: return bytes.Between(-20, 400);
    case 1: return bytes.Pick(kExtremeInts);
    default: return bytes.Take<int32_t>();
  }
}

double ColorComponent(FuzzBytes& bytes) {
  switch (bytes.Below(3)) {
    // Ordinary components lie in 0 to 1; a draw of 51 gives 0.2.
    case 0: return bytes.Between(0, 255) / 255.0;
    case 1: return bytes.Pick(kExtremeDoubles);
    default: return bytes.TakeDoubleBits();
  }
}

int32_t BadPixelType(FuzzBytes& bytes) {
  // The raw draw can hit a supported type by chance, so callers must test the result with
  // IsPixelType and not assume it is bad.
  return bytes.Below(4) == 0 ? bytes.Take<int32_t>() : bytes.Pick(kBadPixelTypes);
}

// The grey type for an RGB one and the reverse, at the same sample width.
int32_t OtherChannels(int32_t type) {
  switch (type) {
    case 8: return 24;
    case 24: return 8;
    case 16: return 48;
    // Takes 48 and also every unsupported type, so the result is a supported type whatever comes
    // in: 7 gives 16.
    default: return 16;
  }
}

ipm::host::ImageLayout Layout(FuzzBytes& bytes) {
  if (bytes.Below(2) == 0) return ipm::host::ImageLayout::Whole();
  // Drawn into a local first because C++ leaves the evaluation order of function arguments open;
  // two draws inside the call could swap width and height between compilers.
  const int32_t w = bytes.Between(1, kMaxSide);
  return ipm::host::ImageLayout::Tiles(w, bytes.Between(1, kMaxSide));
}

ipmRect Rect(FuzzBytes& bytes, int32_t width, int32_t height) {
  switch (bytes.Below(6)) {
    case 0: {  // inside
      const int32_t x = bytes.Between(0, width - 1);
      const int32_t y = bytes.Between(0, height - 1);
      // The size limits depend on the corner already drawn: x = 10 in a width of 64 leaves 54
      // columns, so the right edge stays at or before 64. Braces evaluate from left to right,
      // which fixes the order of the draws.
      return {x, y, bytes.Between(1, width - x), bytes.Between(1, height - y)};
    }
    case 1:
      return {0, 0, width, height};
    case 2: {  // across an edge, or next to the picture
      // The corner can lie up to 128 before the picture. From x = -128 a width of 192 ends at 64,
      // while a width of 60 ends at -68 and misses the picture.
      const int32_t x = bytes.Between(-2 * kMaxSide, width + 4);
      const int32_t y = bytes.Between(-2 * kMaxSide, height + 4);
      return {x, y, bytes.Between(-3, 3 * kMaxSide), bytes.Between(-3, 3 * kMaxSide)};
    }
    case 3:  // one row or one column, possibly empty
      return {bytes.Between(-2, width), bytes.Between(-2, height), bytes.Between(0, 1) * width,
              bytes.Between(0, 1)};
    case 4:
      // Corner plus size may not fit 32 bits here, so code that adds them has to widen first.
      return {bytes.Pick(kExtremeInts), bytes.Pick(kExtremeInts), bytes.Pick(kExtremeInts),
              bytes.Pick(kExtremeInts)};
    default:
      return {bytes.Take<int32_t>(), bytes.Take<int32_t>(), bytes.Take<int32_t>(),
              bytes.Take<int32_t>()};
  }
}

HostFaults Faults(FuzzBytes& bytes, const std::vector<ControlValue>& controls) {
  HostFaults faults;
  // The empty test must come first, since the draw below indexes the list. A filter without
  // controls also uses no byte for this choice.
  if (!controls.empty() && bytes.Below(4) == 0) {
    faults.failedParameter = controls[bytes.Below(uint32_t(controls.size()))].name;
    faults.parameterCode = bytes.Take<int32_t>();
    // Code 0 means success, so a fault that drew 0 would be none at all; it becomes 5.
    if (faults.parameterCode == 0) faults.parameterCode = 5;
  }
  faults.failCreateImage = bytes.Below(8) == 0;
  if (bytes.Below(8) == 0) {
    faults.blurCode = bytes.Take<int32_t>();
    if (faults.blurCode == 0) faults.blurCode = 9;
  }
  faults.failGetHistogram = bytes.Below(8) == 0;
  faults.sourceLendsNoTiles = bytes.Below(16) == 0;
  faults.destinationLendsNoTiles = bytes.Below(16) == 0;
  // Optional because 0 is itself a call number that can be drawn and so cannot stand for no
  // cancel.
  if (bytes.Below(3) == 0) faults.cancelAtCall = bytes.Between(0, 2 * kMaxSide);
  return faults;
}

}  // namespace

bool IsPixelType(int32_t type) { return type == 8 || type == 16 || type == 24 || type == 48; }
bool IsSixteenBit(int32_t type) { return type == 16 || type == 48; }

size_t DecodeFilter(FuzzBytes& bytes, size_t filterCount) {
  return bytes.Below(uint32_t(filterCount));
}

RenderCase DecodeCase(FuzzBytes& bytes, size_t filter,
                      const std::vector<ipm::host::ParameterDeclaration>& declared) {
  RenderCase c;
  c.filter = filter;
  for (const ipm::host::ParameterDeclaration& declaration : declared) {
    ControlValue control;
    control.name = declaration.name;
    control.isColor = declaration.isColor;
    // About one control in four gets neither value nor color and keeps its declared default.
    if (bytes.Below(4) != 0) {
      if (declaration.isColor) {
        const double red = ColorComponent(bytes);
        const double green = ColorComponent(bytes);
        // Red and green are drawn in statements of their own and blue last, so the byte order
        // matches the component order.
        control.color = std::array<double, 3>{red, green, ColorComponent(bytes)};
      } else {
        control.value = ControlInt(bytes);
      }
    }
    c.controls.push_back(control);
  }

  c.width = bytes.Between(1, kMaxSide);
  c.height = bytes.Between(1, kMaxSide);
  c.sourceType = bytes.Below(10) != 0 ? bytes.Pick(kPixelTypes) : BadPixelType(bytes);
  switch (bytes.Below(10)) {
    case 0: case 1: c.destinationType = OtherChannels(c.sourceType); break;
    case 2: c.destinationType = BadPixelType(bytes); break;
    // Most cases use a matching pair, which takes the ordinary render path. An unsupported source
    // type is not copied; the destination then gets a supported type of its own.
    default: c.destinationType = IsPixelType(c.sourceType) ? c.sourceType : bytes.Pick(kPixelTypes);
  }
  c.sourceLayout = Layout(bytes);
  c.destinationLayout = Layout(bytes);

  const uint32_t rects = 1 + bytes.Below(4);
  for (uint32_t i = 0; i < rects; ++i) c.rects.push_back(Rect(bytes, c.width, c.height));
  // The table repeats 1.0 as well, so even the remaining quarter often renders at normal scale.
  c.scale = bytes.Below(4) != 0 ? 1.0 : bytes.Pick(kScales);
  c.faults = Faults(bytes, c.controls);

  // What is left is the picture: two bytes a sample.
  const size_t samples = std::min(bytes.Left() / 2, kMaxSamples);
  // Samples come last because they take whatever is left; an odd final byte stays unused. No
  // samples at all is valid, and FillSource then makes a ramp.
  for (size_t i = 0; i < samples; ++i) c.samples.push_back(bytes.Take<uint16_t>());
  return c;
}

std::string Describe(const RenderCase& c, const std::string& identifier) {
  std::ostringstream out;
  out << identifier << ", " << c.width << " x " << c.height << ", source type " << c.sourceType
      << " layout " << c.sourceLayout.tileWidth << "x" << c.sourceLayout.tileHeight
      << ", destination type " << c.destinationType << " layout "
      << c.destinationLayout.tileWidth << "x" << c.destinationLayout.tileHeight << ", scale "
      << c.scale << ", " << c.samples.size() << " samples\n";
  for (const ControlValue& control : c.controls) {
    out << "  " << control.name << " = ";
    // Tests whether a value is present, not whether it is nonzero, so a control set to 0 prints 0
    // and not default.
    if (control.value) {
      out << *control.value;
    } else if (control.color) {
      out << (*control.color)[0] << "," << (*control.color)[1] << "," << (*control.color)[2];
    } else {
      out << "default";
    }
    out << "\n";
  }
  for (const ipmRect& r : c.rects) out << "  request " << ipm::host::ToString(r) << "\n";
  const HostFaults& f = c.faults;
  if (!f.failedParameter.empty()) out << "  " << f.failedParameter << " fails with " << f.parameterCode << "\n";
  if (f.failCreateImage) out << "  CreateImage gives nothing\n";
  if (f.blurCode != 0) out << "  BlurImage fails with " << f.blurCode << "\n";
  if (f.failGetHistogram) out << "  GetHistogram gives nothing\n";
  if (f.sourceLendsNoTiles) out << "  the source's read locks give no tiles\n";
  if (f.destinationLendsNoTiles) out << "  the destination's write lock gives no tile\n";
  if (f.cancelAtCall) out << "  cancel at IsCancelled call " << *f.cancelAtCall << "\n";
  return out.str();
}

}  // namespace ipmfuzz
