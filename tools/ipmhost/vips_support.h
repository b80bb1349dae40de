// The few libvips services ipmhost builds on: start-up, opening a picture
// file without letting libvips interpret its name, saving with an explicit
// saver, and turning a libvips error into one line.
#pragma once

#include <memory>
#include <string>

#include "file_format.h"
#include "input_file.h"

namespace vips {
class VImage;
class VError;
}  // namespace vips

namespace ipmhost {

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

// Opens `file` for one sequential read from its start. The file was opened
// by InputFile, so a name holding brackets or starting with '-' is never
// parsed as load options. Damage is an error, as the loaders are told: a
// JPEG whose data ends early (which libjpeg reports only as a warning) as
// much as a truncated PNG or TIFF. Metadata that the loader could not read
// and left out (a TIFF cut inside its ICC profile) is said in `*note`
// ("some metadata could not be read and is left out: ICC Profile"), empty
// when nothing was. Throws CliError naming the file.
vips::VImage OpenPictureFile(const std::shared_ptr<const InputFile>& file, std::string* note);

struct SaveOptions {
  int jpegQuality = 90;
  bool stripMetadata = false;
  int pngCompression = 6;               // zlib's effort, 0..9 (libvips' own default)
  std::string tiffCompression = "none";  // "none", "lzw" or "deflate"
};

// Writes `image` to `path`, an existing empty file, with the saver of
// `format` (never chosen from the name). PNM files are written here, with
// no comment in their header (libvips's would hold the time). A write that
// fails is reported with the system's reason ("file too large"); one
// refused because Ctrl-C was pressed throws Cancelled. Other failures throw
// CliError naming `shownPath`.
void SavePictureFile(const vips::VImage& image, const std::string& path, FileFormat format,
                     const SaveOptions& options, const std::string& shownPath);

// The first line of libvips's message, without the operation's prefix
// ("jpegload: ...").
std::string VipsErrorLine(const vips::VError& error);

// libvips's error text since the last call, on one line, and cleared.
std::string TakeVipsError();

}  // namespace ipmhost
