// The pictures the panel may show: those named on the command line (a
// folder gives its pictures), and those uploaded in the page, which are
// kept in a private folder of the server's that goes when it stops. The
// page names a picture by its index alone, so no path from a client ever
// reaches the file system.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace panel {

// 8-bit RGB, top row first, as the preview is rendered and shown.
struct RgbPicture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rgb;
  int32_t fullWidth = 0;  // the picture's own size, before it was shrunk
  int32_t fullHeight = 0;
};

struct StoredPicture {
  std::string path;       // where it is read from
  std::string shownName;  // the file's name (an upload's as the user's browser gave it)
  bool uploaded = false;  // full-size results are downloaded, never written beside it
};

// The most bytes one upload may hold, and how many the server keeps.
constexpr std::size_t kMaxUploadBytes = std::size_t(512) << 20;
constexpr std::size_t kMaxUploads = 64;

class PictureStore {
 public:
  // `named`: files and folders from the command line. Throws CliError for
  // one that does not exist.
  // `previewSize`: the longest side of a preview.
  PictureStore(const std::vector<std::string>& named, int previewSize);
  ~PictureStore();
  PictureStore(const PictureStore&) = delete;
  PictureStore& operator=(const PictureStore&) = delete;

  std::size_t Count() const;
  StoredPicture Entry(std::size_t index) const;

  // The picture shrunk to fit the preview size, as 8-bit RGB (grey as
  // three equal channels, alpha left out); made at the first call. Throws
  // CliError naming the file for one that cannot be read.
  std::shared_ptr<const RgbPicture> Preview(std::size_t index);
  // The same at full size, for the 100 % view; the last one asked for is kept.
  std::shared_ptr<const RgbPicture> FullSize(std::size_t index);

  // Keeps an uploaded picture and answers its index; throws CliError when
  // it is not a picture that can be filtered, or too many are kept.
  std::size_t AddUpload(const std::string& name, const std::string& bytes);

 private:
  std::shared_ptr<const RgbPicture> Load(const StoredPicture& entry, int longestSide) const;

  mutable std::mutex mutex_;
  int previewSize_;
  std::vector<StoredPicture> entries_;
  std::vector<std::shared_ptr<const RgbPicture>> previews_;
  std::size_t fullSizeIndex_ = 0;
  std::shared_ptr<const RgbPicture> fullSize_;
  std::string uploadFolder_;  // made at the first upload
  std::size_t uploads_ = 0;
};

// A lossless PNG of `picture`, quickly compressed.
std::string EncodePng(int32_t width, int32_t height, const uint8_t* rgb);

}  // namespace panel
