/*
 * Intersects, tests and prints pixel rectangles, taking a width or height of zero or less as
 * empty.
 */
#include "host/rect.h"

#include <algorithm>
#include <cstdint>

namespace ipm::host {

ipmRect Intersect(const ipmRect& a, const ipmRect& b) {
  // Edges are summed in 64 bits, since x + width may pass the int32_t range. For example, x 10
  // width 20 against x 25 width 20 gives 25 to 30, so width 5.
  const int64_t x0 = std::max<int64_t>(a.x, b.x);
  const int64_t y0 = std::max<int64_t>(a.y, b.y);
  const int64_t x1 = std::min<int64_t>(int64_t(a.x) + a.width, int64_t(b.x) + b.width);
  const int64_t y1 = std::min<int64_t>(int64_t(a.y) + a.height, int64_t(b.y) + b.height);
  if (a.width <= 0 || a.height <= 0 || b.width <= 0 || b.height <= 0 || x1 <= x0 || y1 <= y0) {
    return ipmRect{int32_t(x0), int32_t(y0), 0, 0};
  }
  return ipmRect{int32_t(x0), int32_t(y0), int32_t(x1 - x0), int32_t(y1 - y0)};
}

bool IsEmpty(const ipmRect& r) { return r.width <= 0 || r.height <= 0; }

std::string ToString(const ipmRect& r) {
  return "(" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.width) +
         " x " + std::to_string(r.height) + ")";
}

}  // namespace ipm::host
