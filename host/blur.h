// The host's Gaussian blur: three successive box blurs, each a running sum,
// horizontally and then vertically, in integer arithmetic.
//
// Kernel. A radius r stands for sigma = r / 3, so the blur reaches about r
// pixels. The three box widths are the odd widths whose combined variance is
// closest to sigma^2 (the usual construction for repeated box filters): with
// w = the largest odd width <= sqrt(4 sigma^2 + 1), the first m passes use w
// and the others w + 2, m = round((12 sigma^2 - 3 w^2 - 12 w - 9) /
// (-4 w - 4)), limited to 0..3. Radius 20 gives widths 13, 13, 15; radii
// below 1.5 leave the image as it is.
//
// Values. Samples enter on a 16-bit scale (8-bit samples times 256, 16-bit
// samples as they are). Along each direction the three window sums are taken
// one after the other and divided once, by the product of the three widths,
// rounded to nearest, exactly (multiply and shift), as long as that product
// is at most kMaxDivisor (radius up to about 45); wider boxes are divided
// after the first two passes, or after every pass. 8-bit results are rounded
// back to 8 bits at the end. The result is fully deterministic.
//
// Edges. Each pass replicates the edge samples of the source's pixel area
// (the whole image for ordinary images). The passes compute exactly the
// neighbourhood a rectangle needs, so blurring a sub-rectangle gives the same
// values as blurring the whole image and cropping.
//
// Cost per pixel does not depend on the radius. The horizontal passes run on
// eight rows at once, interleaved, so every step of a running sum is one
// vector operation (8-bit samples enter as they are, and their window sums
// take 16-bit lanes, eight to a vector, for as long as they fit); the
// vertical passes move along rows through rings of (2 h + 2) rows that stay
// in cache.
#pragma once

#include <cstdint>

#include "module/ipm_records.h"

namespace ipm::host {

class HostImage;

// Window sums that enter one division stay below 2^32 up to this divisor.
constexpr uint32_t kMaxDivisor = 32767;

struct BoxPasses {
  int32_t halfWidth[3] = {0, 0, 0};  // box width is 2 h + 1
  // Whether the pass divides its sums, by the product of its width and the
  // widths of the passes since the last division.
  bool divides[3] = {true, true, true};
  uint32_t divisor[3] = {1, 1, 1};
  int32_t Reach() const { return halfWidth[0] + halfWidth[1] + halfWidth[2]; }
};

BoxPasses BoxPassesForRadius(double radius);

// Nearest integer to sum / width for an odd width of at most kMaxDivisor and
// a sum of at most 65535 * width, computed as one multiplication and one
// shift.
class WidthDivider {
 public:
  explicit WidthDivider(uint32_t width);
  uint32_t Rounded(uint32_t sum) const {
    return uint32_t((uint64_t(sum + half_) * uint64_t(multiplier_)) >> shift_);
  }
  uint32_t Multiplier() const { return multiplier_; }
  uint32_t Shift() const { return shift_; }

 private:
  uint32_t multiplier_;
  uint32_t shift_;
  uint32_t half_;
};

// Fills `destination` over `rect` (clipped to the image and to the
// destination's pixel area) with `source` blurred by `radius`. Returns 0, or
// 2 when the two images differ in type or size, 3 when the source has no
// pixels.
int32_t BlurImage(const HostImage& source, HostImage& destination, double radius,
                  const ipmRect& rect);

}  // namespace ipm::host
