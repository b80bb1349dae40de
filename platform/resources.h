// Bitmap resources compiled into a module. On Windows they are BITMAP
// resources made by windres; elsewhere the build embeds the same .bmp files
// as byte arrays and lists them in one table per module.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ipm::platform {

struct EmbeddedResource {
  int id;
  const uint8_t* data;
  size_t size;
};

// Defined by the module's generated resource source; ends with {0, nullptr, 0}.
extern const EmbeddedResource kEmbeddedResources[];

const EmbeddedResource* FindEmbeddedResource(int id);

}  // namespace ipm::platform
