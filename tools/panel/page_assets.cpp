/*
 * Looks up the page's embedded files by exact name in a linear scan, and picks a media type by the
 * name's ending.
 */
#include "page_assets.h"

namespace panel {

// Made by cmake/embed_files.cmake.
extern const PageAsset kPageAssets[];
extern const std::size_t kPageAssetCount;

const PageAsset* FindPageAsset(const std::string& name) {
  for (std::size_t i = 0; i < kPageAssetCount; ++i) {
    if (name == kPageAssets[i].name) return &kPageAssets[i];
  }
  return nullptr;
}

const char* MediaType(const std::string& name) {
  // The sizes are compared first, since the subtraction would wrap for a name shorter than the
  // suffix.
  auto endsWith = [&](const std::string& suffix) {
    return name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
  };
  if (endsWith(".html")) return "text/html; charset=utf-8";
  if (endsWith(".css")) return "text/css; charset=utf-8";
  if (endsWith(".js")) return "text/javascript; charset=utf-8";
  if (endsWith(".svg")) return "image/svg+xml";
  return "application/octet-stream";
}

}  // namespace panel
