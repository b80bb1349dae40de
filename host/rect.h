// Rectangles of image pixels (ipmRect): where two meet, and how one reads
// in a message.
#pragma once

#include <string>

#include "module/ipm_records.h"

namespace ipm::host {

// Area shared by two rectangles; width and height 0 when they do not meet.
ipmRect Intersect(const ipmRect& a, const ipmRect& b);
bool IsEmpty(const ipmRect& r);
// "(x, y, width x height)".
std::string ToString(const ipmRect& r);

}  // namespace ipm::host
