// The few libvips services ipmhost builds on: start-up, opening a picture
// file without letting libvips interpret its name, saving with an explicit
// saver, and turning a libvips error into one line.
#pragma once

#include <string>

#include "file_format.h"

namespace vips {
class VImage;
class VError;
}  // namespace vips

namespace ipmcli {

// Starts libvips for the life of the object (one per program): no operation
// cache, since every picture is read once, and no warnings on standard error
// (loads fail on damage instead).
class VipsSession {
 public:
  explicit VipsSession(const char* argv0);
  ~VipsSession();
  VipsSession(const VipsSession&) = delete;
  VipsSession& operator=(const VipsSession&) = delete;
};

// Opens `path` for one sequential read. The file is opened here, so a name
// holding brackets or starting with '-' is never parsed as load options, and
// a missing or unreadable file is reported with the system's reason. Throws
// CliError naming `path`.
vips::VImage OpenPictureFile(const std::string& path);

struct SaveOptions {
  int jpegQuality = 90;
  bool stripMetadata = false;
};

// Writes `image` to `path` with the saver of `format` (never chosen from the
// name). Throws CliError naming `shownPath`.
void SavePictureFile(const vips::VImage& image, const std::string& path, FileFormat format,
                     const SaveOptions& options, const std::string& shownPath);

// The first line of libvips's message, without the operation's prefix
// ("jpegload: ...").
std::string VipsErrorLine(const vips::VError& error);

}  // namespace ipmcli
