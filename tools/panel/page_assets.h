// The page's files (HTML, CSS, JavaScript), compiled into the program from
// tools/panel/page by cmake/embed_files.cmake, so that serve needs no data
// file at run time.
#pragma once

#include <cstddef>
#include <string>

namespace panel {

struct PageAsset {
  const char* name;  // "panel.js"
  const unsigned char* bytes;
  std::size_t size;
};

// The asset named `name`, or null.
const PageAsset* FindPageAsset(const std::string& name);

// Its media type, by extension.
const char* MediaType(const std::string& name);

}  // namespace panel
