#include "vips_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <vips/vips8>

#include "cli_error.h"
#include "interrupt.h"

namespace ipmhost {
namespace {

// libvips's warnings are not for the user; the ones met while a header is
// read are collected (per thread) for what they say about metadata.
thread_local std::vector<std::string>* t_headerWarnings = nullptr;
void CollectLibraryWarning(const gchar*, GLogLevelFlags, const gchar* message, gpointer) {
  if (t_headerWarnings != nullptr && message != nullptr) t_headerWarnings->push_back(message);
}

// libtiff says of a tag it could not read, and so left out:
// `IO error during reading of "ICC Profile"; tag ignored`. The tags' names,
// each once.
std::string IgnoredTags(const std::vector<std::string>& warnings) {
  std::string tags;
  for (const std::string& warning : warnings) {
    if (warning.find("tag ignored") == std::string::npos) continue;
    const std::size_t open = warning.find('"');
    const std::size_t close = open == std::string::npos ? open : warning.find('"', open + 1);
    const std::string tag = close == std::string::npos ? std::string("a tag") : warning.substr(open + 1, close - open - 1);
    if (("; " + tags + ";").find("; " + tag + ";") != std::string::npos) continue;
    tags += (tags.empty() ? "" : "; ") + tag;
  }
  return tags;
}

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
                    CollectLibraryWarning, nullptr);
  g_log_set_handler("GLib-GObject", static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL),
                    CountObjectWarning, nullptr);
}

VipsSession::~VipsSession() { vips_shutdown(); }

vips::VImage OpenPictureFile(const std::shared_ptr<const InputFile>& file, std::string* note) {
  const std::string& path = file->Path();
  vips::VSource source = SourceOf(file);
  const char* loader = vips_foreign_find_load_source(source.get_source());
  if (loader == nullptr || !ReadableLoader(loader)) {
    vips_error_clear();
    throw CliError(path + ": not a JPEG, PNG, TIFF or PNM picture");
  }
  // libjpeg reports data that ends early ("premature end of data segment")
  // only as a warning, and fills the missing rows with grey: every warning
  // of a JPEG is damage. Other loaders' warnings are not (a PNG's iCCP
  // chunk that libpng would rather see otherwise).
  const bool jpeg = std::strcmp(vips_nickname_find(g_type_from_name(loader)), "jpegload_source") == 0;
  const int warningsBefore = t_objectWarnings;
  std::vector<std::string> warnings;
  t_headerWarnings = &warnings;
  vips::VImage image;
  try {
    image = vips::VImage::new_from_source(
        source, "",
        vips::VImage::option()
            ->set("access", VIPS_ACCESS_SEQUENTIAL)
            ->set("fail_on", jpeg ? VIPS_FAIL_ON_WARNING : VIPS_FAIL_ON_ERROR));
  } catch (const vips::VError& error) {
    t_headerWarnings = nullptr;
    throw CliError(path + ": corrupt or truncated picture: " + VipsErrorLine(error));
  }
  t_headerWarnings = nullptr;
  if (t_objectWarnings != warningsBefore) {
    throw CliError(path + ": corrupt picture: its header holds values out of range");
  }
  const std::string tags = IgnoredTags(warnings);
  *note = tags.empty() ? std::string() : "some metadata could not be read and is left out: " + tags;
  return image;
}

namespace {

// Writes to the file at `path`, which exists and is empty (an
// AtomicOutput's temporary file), opened without truncating it: on some
// file systems a file truncated on opening is written back to the disk
// when it is closed, before the program may go on, which for an
// uncompressed picture costs as much as writing it. Every write asks
// whether Ctrl-C was pressed, and keeps the system's reason for a failure.
class FileWriter {
 public:
  FileWriter(const std::string& path, const std::string& shownPath) : shownPath_(shownPath) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    struct stat info {};
    if (fd_ < 0 || ::fstat(fd_, &info) != 0 || (info.st_size != 0 && ::ftruncate(fd_, 0) != 0)) {
      error_ = errno;
      Fail("");
    }
  }
  ~FileWriter() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  bool Write(const void* data, std::size_t count) {
    if (interrupt::Requested()) {
      cancelled_ = true;
      return false;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (count > 0) {
      const ssize_t done = ::write(fd_, bytes, count);
      if (done < 0 && errno == EINTR) continue;
      if (done <= 0) {
        error_ = done < 0 ? errno : EIO;
        return false;
      }
      bytes += done;
      count -= std::size_t(done);
    }
    return true;
  }

  // A libvips target that writes through Write, and reads and seeks for
  // the TIFF writer, which rewrites what it has written.
  vips::VTarget Target() {
    VipsTargetCustom* custom = vips_target_custom_new();
    g_signal_connect(custom, "write", G_CALLBACK(WriteSignal), this);
    g_signal_connect(custom, "read", G_CALLBACK(ReadSignal), this);
    g_signal_connect(custom, "seek", G_CALLBACK(SeekSignal), this);
    return vips::VTarget(VIPS_TARGET(custom));
  }

  // Some file systems report a failed write only here.
  void Close() {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
      error_ = errno;
      Fail("");
    }
  }

  // Throws what went wrong: Cancelled, the system's reason for a write
  // that failed, else `libraryReason`.
  [[noreturn]] void Fail(const std::string& libraryReason) const {
    if (cancelled_) throw Cancelled();
    std::string reason = error_ != 0 ? std::strerror(error_) : libraryReason;
    // "File too large" reads as the middle of a sentence here.
    if (error_ != 0 && !reason.empty()) reason[0] = char(std::tolower(static_cast<unsigned char>(reason[0])));
    throw CliError(shownPath_ + ": cannot write: " + reason);
  }

 private:
  static gint64 WriteSignal(VipsTargetCustom*, const void* data, gint64 length, gpointer self) {
    return static_cast<FileWriter*>(self)->Write(data, std::size_t(length)) ? length : -1;
  }
  static gint64 ReadSignal(VipsTargetCustom*, void* data, gint64 length, gpointer self) {
    for (;;) {
      const ssize_t got = ::read(static_cast<FileWriter*>(self)->fd_, data, std::size_t(length));
      if (got >= 0 || errno != EINTR) return got;
    }
  }
  static gint64 SeekSignal(VipsTargetCustom*, gint64 offset, int whence, gpointer self) {
    return ::lseek(static_cast<FileWriter*>(self)->fd_, off_t(offset), whence);
  }

  std::string shownPath_;
  int fd_ = -1;
  int error_ = 0;
  bool cancelled_ = false;
};

VipsForeignTiffCompression TiffCompression(const std::string& name) {
  if (name == "lzw") return VIPS_FOREIGN_TIFF_COMPRESSION_LZW;
  if (name == "deflate") return VIPS_FOREIGN_TIFF_COMPRESSION_DEFLATE;
  return VIPS_FOREIGN_TIFF_COMPRESSION_NONE;
}

// A binary PGM or PPM of `image` (one or three bands of 8 or 16 bits), its
// rows asked for from the top in strips of about a megabyte.
void WritePnm(const vips::VImage& image, FileWriter& out) {
  const int width = image.width();
  const int height = image.height();
  const bool wide = image.format() == VIPS_FORMAT_USHORT;
  const std::string header = std::string(image.bands() == 1 ? "P5" : "P6") + "\n" + std::to_string(width) + " " +
                             std::to_string(height) + "\n" + (wide ? "65535" : "255") + "\n";
  if (!out.Write(header.data(), header.size())) out.Fail("");
  const std::size_t rowBytes = std::size_t(width) * std::size_t(image.bands()) * (wide ? 2 : 1);
  const int strip = int(std::clamp<std::size_t>((std::size_t(1) << 20) / std::max<std::size_t>(rowBytes, 1), 1, 1024));
  VipsRegion* region = vips_region_new(image.get_image());
  if (region == nullptr) out.Fail(TakeVipsError());
  std::vector<uint8_t> row(rowBytes);
  for (int y = 0; y < height; y += strip) {
    VipsRect area{0, y, width, std::min(strip, height - y)};
    if (vips_region_prepare(region, &area) != 0) {
      g_object_unref(region);
      out.Fail(TakeVipsError());
    }
    for (int r = 0; r < area.height; ++r) {
      const uint8_t* samples = reinterpret_cast<const uint8_t*>(VIPS_REGION_ADDR(region, 0, y + r));
      std::memcpy(row.data(), samples, rowBytes);
      if (wide) {
        // PNM samples are big-endian.
        for (std::size_t i = 0; i + 1 < rowBytes; i += 2) std::swap(row[i], row[i + 1]);
      }
      if (!out.Write(row.data(), rowBytes)) {
        g_object_unref(region);
        out.Fail("");
      }
    }
  }
  g_object_unref(region);
}

}  // namespace

void SavePictureFile(const vips::VImage& image, const std::string& path, FileFormat format,
                     const SaveOptions& options, const std::string& shownPath) {
  // Made for each call, which takes it over.
  auto saveOptions = [&options] { return vips::VImage::option()->set("strip", options.stripMetadata); };
  FileWriter out(path, shownPath);
  try {
    switch (format) {
      case FileFormat::kJpeg:
        image.jpegsave_target(out.Target(), saveOptions()->set("Q", options.jpegQuality));
        break;
      case FileFormat::kPng:
        image.pngsave_target(out.Target(), saveOptions()->set("compression", options.pngCompression));
        break;
      case FileFormat::kPgm:
      case FileFormat::kPpm:
      case FileFormat::kPnm:
        // The layout was checked against the extension: P5 or P6 by bands.
        WritePnm(image, out);
        break;
      case FileFormat::kTiff:
        image.tiffsave_target(out.Target(), saveOptions()->set("compression", TiffCompression(options.tiffCompression)));
        break;
    }
  } catch (const vips::VError& error) {
    out.Fail(VipsErrorLine(error));
  }
  out.Close();
}

std::string VipsErrorLine(const vips::VError& error) { return TrimLine(error.what()); }

std::string TakeVipsError() {
  const std::string text = TrimLine(vips_error_buffer());
  vips_error_clear();
  return text;
}

}  // namespace ipmhost
