/*
 * Keeps parallel lists of entries and decoded previews, addressed by index, and turns files into
 * 8-bit RGB through libvips. Preview and FullSize look in their cache under the mutex, decode in
 * Load with it released, then take it again to store the result. AddUpload writes the bytes to a
 * temporary folder, checks that the file opens as a picture and only then lists it. Entries are
 * only ever appended, so an index once given out stays valid for the life of the store.
 */
#include "picture_store.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include <vips/vips8>

#include "apply_jobs.h"
#include "cli_error.h"
#include "file_format.h"
#include "input_file.h"
#include "picture.h"
#include "vips_support.h"

namespace panel {
namespace {

namespace fs = std::filesystem;
using ipmhost::CliError;

// The extension an upload is kept under: its own when ipmhost reads that
// kind, lower case; the loader goes by the bytes in any case.
std::string UploadExtension(const std::string& name) {
  std::string extension = fs::path(name).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  // The "x" makes a whole file name of the extension, such as "x.png"; std::filesystem sees no
  // extension in a path that is just ".png".
  if (extension.empty() || !ipmhost::HasPictureExtension("x" + extension)) {
    throw CliError(name + ": not a kind of picture ipmhost reads (.jpg .png .tif .pgm .ppm .pnm)");
  }
  return extension;
}

void WriteWhole(int fd, const std::string& bytes, const std::string& path) {
  std::size_t written = 0;
  // write may take only part of the bytes, so each pass goes on from what is already written; a
  // call interrupted by a signal is simply repeated.
  while (written < bytes.size()) {
    const ssize_t done = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) throw CliError(path + ": cannot keep the uploaded picture: " + std::strerror(errno));
    written += std::size_t(done);
  }
}

constexpr const char* kUploadFolderStem = "ipmhost-serve-";

// Upload folders of servers that ended without removing theirs (a SIGTERM
// or SIGKILL): this user's, named with a process id that is gone.
void RemoveAbandonedUploadFolders(const fs::path& base) {
  std::error_code error;
  const std::string stem = kUploadFolderStem;
  for (fs::directory_iterator it(base, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.compare(0, stem.size(), stem) != 0) continue;
    const std::string rest = name.substr(stem.size());
    const std::size_t dash = rest.find('-');
    // Accepts only digits up to the first dash: "1234-AbCdEf" has both its dash and its first
    // non-digit at 4, while "-AbCdEf" and "12x-AbCdEf" are left alone.
    if (dash == 0 || dash == std::string::npos || rest.find_first_not_of("0123456789") != dash) continue;
    struct stat info {};
    if (::lstat(it->path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) continue;
    const pid_t owner = pid_t(std::stol(rest.substr(0, dash)));
    // Signal 0 sends nothing and only asks whether the process exists. ESRCH alone proves it is
    // gone; EPERM means it runs under another user, so the folder stays.
    if (owner == ::getpid() || ::kill(owner, 0) == 0 || errno != ESRCH) continue;
    std::error_code ignored;
    fs::remove_all(it->path(), ignored);
  }
}

}  // namespace

PictureStore::PictureStore(const std::vector<std::string>& named, int previewSize) : previewSize_(previewSize) {
  for (const std::string& name : named) {
    std::error_code error;
    if (fs::is_directory(name, error)) {
      for (const std::string& path : ipmhost::PicturesInFolder(name)) {
        entries_.push_back({path, fs::path(path).filename().string(), false});
      }
    } else if (fs::exists(name, error)) {
      entries_.push_back({name, fs::path(name).filename().string(), false});
    } else {
      throw CliError(name + ": no such file or folder", ipmhost::kExitUsage);
    }
  }
  previews_.resize(entries_.size());
}

PictureStore::~PictureStore() {
  if (uploadFolder_.empty()) return;
  std::error_code ignored;
  fs::remove_all(uploadFolder_, ignored);
}

std::size_t PictureStore::Count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

StoredPicture PictureStore::Entry(std::size_t index) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // A copy, because an upload may reallocate the vector once the lock is gone; at() throws
  // std::out_of_range for an index past the end.
  return entries_.at(index);
}

std::shared_ptr<const RgbPicture> PictureStore::Preview(std::size_t index) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (previews_.at(index)) return previews_[index];
  }
  std::shared_ptr<const RgbPicture> made = Load(Entry(index), previewSize_);
  std::lock_guard<std::mutex> lock(mutex_);
  // Two callers may have decoded the same picture at once; the first result stored wins and both
  // get that one.
  if (!previews_[index]) previews_[index] = made;
  return previews_[index];
}

std::shared_ptr<const RgbPicture> PictureStore::FullSize(std::size_t index) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (fullSize_ && fullSizeIndex_ == index) return fullSize_;
  }
  std::shared_ptr<const RgbPicture> made = Load(Entry(index), 0);
  std::lock_guard<std::mutex> lock(mutex_);
  fullSize_ = made;
  fullSizeIndex_ = index;
  return made;
}

std::shared_ptr<const RgbPicture> PictureStore::Load(const StoredPicture& entry, int longestSide) const {
  const std::shared_ptr<const ipmhost::InputFile> input = ipmhost::InputFile::Open(entry.path, false);
  ipmhost::Picture::Open(input);  // refuses what cannot be filtered, as apply does
  std::string note;
  vips::VImage image = ipmhost::OpenPictureFile(input, &note);
  int turnedFrom = 1;
  // Shown as `apply` filters it: upright.
  image = ipmhost::TurnedUpright(image, entry.shownName, &turnedFrom);
  auto picture = std::make_shared<RgbPicture>();
  try {
    image = image.colourspace(VIPS_INTERPRETATION_sRGB);
    if (image.bands() > 3) image = image.extract_band(0, vips::VImage::option()->set("n", 3));
    if (image.format() != VIPS_FORMAT_UCHAR) image = image.cast(VIPS_FORMAT_UCHAR);
    picture->fullWidth = image.width();
    picture->fullHeight = image.height();
    // A 6000 x 4000 picture with longestSide 1500 gets scale 0.25 and becomes 1500 x 1000. One
    // already smaller gets a scale above 1 and is not enlarged; a longestSide of 0 asks for full
    // size.
    const double scale = longestSide > 0 ? double(longestSide) / std::max(image.width(), image.height()) : 1.0;
    if (scale < 1.0) image = image.resize(scale, vips::VImage::option()->set("kernel", VIPS_KERNEL_LANCZOS3));
    // libvips works lazily: the pixels are computed here at the latest, inside the try, so a
    // decoding error becomes a CliError with the picture's name.
    image = image.copy_memory();
    picture->width = image.width();
    picture->height = image.height();
    std::size_t bytes = 0;
    const auto* data = static_cast<const uint8_t*>(image.data());
    bytes = std::size_t(picture->width) * std::size_t(picture->height) * 3;
    picture->rgb.assign(data, data + bytes);
  } catch (const vips::VError& error) {
    throw CliError(entry.shownName + ": corrupt or truncated picture: " + ipmhost::VipsErrorLine(error));
  }
  return picture;
}

std::size_t PictureStore::AddUpload(const std::string& name, const std::string& bytes) {
  const std::string extension = UploadExtension(name);
  std::unique_lock<std::mutex> lock(mutex_);
  if (uploads_ >= kMaxUploads) throw CliError("no more than " + std::to_string(kMaxUploads) + " uploads are kept");
  if (uploadFolder_.empty()) {
    std::error_code error;
    fs::path base = fs::temp_directory_path(error);
    if (error) base = "/tmp";
    RemoveAbandonedUploadFolders(base);
    std::string pattern = (base / (kUploadFolderStem + std::to_string(::getpid()) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw CliError("cannot make a folder for uploaded pictures: " + std::string(std::strerror(errno)));
    }
    // Set only after mkdtemp has succeeded and put the real name in place of the X's; after a
    // failure the next upload tries again.
    uploadFolder_ = pattern;
  }
  const std::string path = uploadFolder_ + "/upload-" + std::to_string(uploads_ + 1) + extension;
  // O_EXCL refuses a name that already exists, even a symbolic link, and 0600 leaves the file to
  // its owner.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw CliError(name + ": cannot keep the uploaded picture: " + std::strerror(errno));
  try {
    WriteWhole(fd, bytes, name);
  } catch (...) {
    ::close(fd);
    ::unlink(path.c_str());
    throw;
  }
  ::close(fd);
  // Counted before the lock is released, so an upload arriving during the check below takes the
  // next number and thus another file name.
  ++uploads_;
  const StoredPicture entry{path, fs::path(name).filename().string(), true};
  lock.unlock();
  try {
    // Refused now, not at the first preview.
    ipmhost::Picture::Open(ipmhost::InputFile::Open(path, false));
  } catch (const CliError& error) {
    ::unlink(path.c_str());
    std::string message = error.what();
    // An error that starts with the server's own path gets the upload's name there instead, so the
    // temporary folder is not shown.
    if (message.compare(0, path.size(), path) == 0) message = entry.shownName + message.substr(path.size());
    throw CliError(message);
  }
  lock.lock();
  entries_.push_back(entry);
  previews_.emplace_back();
  return entries_.size() - 1;
}

std::string EncodePng(int32_t width, int32_t height, const uint8_t* rgb) {
  vips::VImage image = vips::VImage::new_from_memory(const_cast<uint8_t*>(rgb), std::size_t(width) * height * 3,
                                                     width, height, 3, VIPS_FORMAT_UCHAR);
  void* buffer = nullptr;
  std::size_t size = 0;
  image.write_to_buffer(".png", &buffer, &size, vips::VImage::option()->set("compression", 1)->set("strip", true));
  std::string bytes(static_cast<const char*>(buffer), size);
  // libvips allocates the buffer through GLib, so g_free releases it, after the bytes are copied.
  g_free(buffer);
  return bytes;
}

}  // namespace panel
