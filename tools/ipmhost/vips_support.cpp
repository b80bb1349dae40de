#include "vips_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <vips/vips8>

#include "cli_error.h"

namespace ipmcli {
namespace {

void DropLibraryWarning(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

// A loader that meets a header value the library cannot hold (a PNM
// 20000000 pixels wide) gets a warning from GObject and goes on with the
// property's default, a different picture. Counted per thread, so a load
// can tell; the text itself is not for the user.
thread_local int t_objectWarnings = 0;
void CountObjectWarning(const gchar*, GLogLevelFlags, const gchar*, gpointer) { ++t_objectWarnings; }

std::string TrimLine(std::string text) {
  const std::size_t end = text.find('\n');
  if (end != std::string::npos) text.erase(end);
  // libvips prefixes the operation or class ("VipsJpeg: ", "tiffload: ").
  const std::size_t colon = text.find(": ");
  if (colon != std::string::npos && colon < 32 && text.find(' ') > colon) text.erase(0, colon + 2);
  while (!text.empty() && (text.back() == ' ' || text.back() == '.')) text.pop_back();
  return text.empty() ? std::string("unknown libvips error") : text;
}

// Only the formats ipmhost promises; libvips's other loaders (some of them
// meant for trusted files only) are not offered to arbitrary input.
bool ReadableLoader(const char* loaderClass) {
  const char* nickname = vips_nickname_find(g_type_from_name(loaderClass));
  if (nickname == nullptr) return false;
  for (const char* loader : {"jpegload_source", "pngload_source", "tiffload_source", "ppmload_source"}) {
    if (std::strcmp(nickname, loader) == 0) return true;
  }
  return false;
}

gint64 ReadDescriptor(VipsSourceCustom*, void* buffer, gint64 length, gpointer descriptor) {
  const int fd = GPOINTER_TO_INT(descriptor);
  for (;;) {
    const ssize_t got = ::read(fd, buffer, static_cast<std::size_t>(length));
    if (got >= 0 || errno != EINTR) return got;
  }
}

gint64 SeekDescriptor(VipsSourceCustom*, gint64 offset, int whence, gpointer descriptor) {
  return ::lseek(GPOINTER_TO_INT(descriptor), offset, whence);
}

void CloseDescriptor(gpointer descriptor) { ::close(GPOINTER_TO_INT(descriptor)); }

// A source that reads `fd` (and closes it when done) through read(2), never
// through a mapping of the file: a mapped file's pages count against the
// program's memory as long as the picture is being read, which for an
// uncompressed file is as much again as its pixels.
vips::VSource ReadingSource(int fd) {
  VipsSourceCustom* custom = vips_source_custom_new();
  g_object_set_data_full(G_OBJECT(custom), "ipmhost-descriptor", GINT_TO_POINTER(fd), CloseDescriptor);
  g_signal_connect(custom, "read", G_CALLBACK(ReadDescriptor), GINT_TO_POINTER(fd));
  g_signal_connect(custom, "seek", G_CALLBACK(SeekDescriptor), GINT_TO_POINTER(fd));
  return vips::VSource(VIPS_SOURCE(custom));
}

}  // namespace

VipsSession::VipsSession(const char* argv0) {
  // libvips loads the plug-ins of its install folder at start-up (HEIF,
  // JPEG XL, ImageMagick ... with their libraries: 40 MB of address space
  // and a third of the start-up time), none of which ipmhost reads or
  // writes. It looks for them under VIPSHOME, when that is set.
  ::setenv("VIPSHOME", "/nonexistent", 0);
  if (VIPS_INIT(argv0) != 0) throw CliError("cannot start libvips: " + TrimLine(vips_error_buffer()));
  vips_cache_set_max(0);
  // One worker per pipeline. Decoding a sequential file is serial anyway, and
  // with several workers a read error met near the end of a small picture
  // was now and then lost, so that a truncated PNG was filtered as if whole.
  vips_concurrency_set(1);
  g_log_set_handler("VIPS", static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE),
                    DropLibraryWarning, nullptr);
  g_log_set_handler("GLib-GObject", static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL),
                    CountObjectWarning, nullptr);
}

VipsSession::~VipsSession() { vips_shutdown(); }

vips::VImage OpenPictureFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw CliError(path + ": cannot open: " + std::strerror(errno));
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    throw CliError(path + ": is a folder, not a picture");
  }
  vips::VSource source = ReadingSource(fd);
  const char* loader = vips_foreign_find_load_source(source.get_source());
  if (loader == nullptr || !ReadableLoader(loader)) {
    vips_error_clear();
    throw CliError(path + ": not a JPEG, PNG, TIFF or PNM picture");
  }
  const int warningsBefore = t_objectWarnings;
  vips::VImage image;
  try {
    image = vips::VImage::new_from_source(source, "",
                                          vips::VImage::option()
                                              ->set("access", VIPS_ACCESS_SEQUENTIAL)
                                              ->set("fail_on", VIPS_FAIL_ON_ERROR));
  } catch (const vips::VError& error) {
    throw CliError(path + ": corrupt or truncated picture: " + VipsErrorLine(error));
  }
  if (t_objectWarnings != warningsBefore) {
    throw CliError(path + ": corrupt picture: its header holds values out of range");
  }
  return image;
}

namespace {

// A target writing to the file at `path`, which exists and is empty (an
// AtomicOutput's temporary file), opened without truncating it: on some
// file systems a file truncated on opening is written back to the disk
// when it is closed, before the program may go on, which for an
// uncompressed picture costs as much as writing it. The returned descriptor
// is the caller's to close; the target writes through a copy of it.
vips::VTarget TargetFor(const std::string& path, const std::string& shownPath, int* fd) {
  *fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  struct stat info {};
  if (*fd < 0 || ::fstat(*fd, &info) != 0 || (info.st_size != 0 && ::ftruncate(*fd, 0) != 0)) {
    const std::string reason = std::strerror(errno);
    if (*fd >= 0) ::close(*fd);
    throw CliError(shownPath + ": cannot write: " + reason);
  }
  return vips::VTarget::new_to_descriptor(*fd);
}

}  // namespace

void SavePictureFile(const vips::VImage& image, const std::string& path, FileFormat format,
                     const SaveOptions& options, const std::string& shownPath) {
  vips::VOption* saveOptions = vips::VImage::option()->set("strip", options.stripMetadata);
  int fd = -1;
  try {
    switch (format) {
      case FileFormat::kJpeg:
        image.jpegsave_target(TargetFor(path, shownPath, &fd), saveOptions->set("Q", options.jpegQuality));
        break;
      case FileFormat::kPng:
        image.pngsave_target(TargetFor(path, shownPath, &fd), saveOptions);
        break;
      case FileFormat::kTiff:
        // By name: the TIFF writer seeks and rewrites what it has written.
        image.tiffsave(path.c_str(), saveOptions);
        break;
      case FileFormat::kPgm:
      case FileFormat::kPpm:
      case FileFormat::kPnm:
        // The layout was checked against the extension: PNM picks P5 or P6 by bands.
        image.ppmsave_target(TargetFor(path, shownPath, &fd),
                             saveOptions->set("format", VIPS_FOREIGN_PPM_FORMAT_PNM));
        break;
    }
  } catch (const vips::VError& error) {
    if (fd >= 0) ::close(fd);
    throw CliError(shownPath + ": cannot write: " + VipsErrorLine(error));
  }
  // Some file systems report a failed write only here.
  if (fd >= 0 && ::close(fd) != 0) throw CliError(shownPath + ": cannot write: " + std::strerror(errno));
}

std::string VipsErrorLine(const vips::VError& error) { return TrimLine(error.what()); }

}  // namespace ipmcli
