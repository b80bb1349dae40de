// The status codes a module returns of its own. 0 is success; any other
// nonzero code a host sees from a module is a host service's own code,
// passed back unchanged.
#pragma once

#include <cstdint>

namespace ipm {

constexpr int32_t kStatusOk = 0;
// Render: the source's pixel type is none of 8, 16, 24 and 48.
constexpr int32_t kStatusUnsupportedSource = 83;
// Render: the host could not make the work image a filter reads.
constexpr int32_t kStatusNoWorkImage = 84;
// Any entry: the module ran out of memory; nothing it held is kept.
constexpr int32_t kStatusOutOfMemory = 85;

}  // namespace ipm
