// The picture every benchmark works on, when it is read from a file
// (scripts/bench.sh passes a photograph enlarged to 24 megapixels) rather
// than generated (tests/support/pictures.h, as are the host images made
// from it at both depths).
#pragma once

#include <cstdint>
#include <string>

#include "tests/support/pictures.h"

namespace ipmbench {

// A picture size written WxH ("6000x4000"), both positive; false otherwise.
bool ParseSize(const char* text, int32_t* width, int32_t* height);

// A binary PPM (P6); 16-bit files keep their high bytes. False, with the
// reason in *error, for anything else.
bool LoadPpm(const std::string& path, ipmtest::Picture* picture, std::string* error);

}  // namespace ipmbench
