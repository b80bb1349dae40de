// A decoded picture: every sample in memory, interleaved as the file held
// them, with the metadata that goes on to the output. The colour samples
// travel to and from the host's planar images; alpha stays here untouched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "file_format.h"
#include "pixel_layout.h"
#include "vips_support.h"

namespace ipmcli {

class Picture {
 public:
  // Decodes the whole of `path`. Throws CliError naming the file for a
  // missing, unreadable, corrupt or truncated file, for a pixel layout
  // other than 8- or 16-bit grey or RGB with optional alpha, for more than
  // one page, and, from the header alone, for a picture larger than the
  // host can lend.
  static Picture Load(const std::string& path);

  Picture(Picture&&) noexcept;
  Picture& operator=(Picture&&) noexcept;
  ~Picture();

  int Width() const { return width_; }
  int Height() const { return height_; }
  const PixelLayout& Layout() const { return layout_; }
  // What the load changed that the user should hear of ("a palette picture,
  // filtered and written as 8-bit RGB"); empty when nothing.
  const std::string& Note() const { return note_; }

  // One row of one colour channel as 16-bit values (8-bit samples as they
  // are, 0..255): `Width()` values. Writing leaves alpha as it was.
  void ReadColourRow(int channel, int y, uint16_t* out) const;
  void WriteColourRow(int channel, int y, const uint16_t* in);

  // Writes the picture with its metadata (unless stripped) to `path`.
  // Throws CliError naming `shownPath`.
  void Save(const std::string& path, FileFormat format, const SaveOptions& options,
            const std::string& shownPath) const;

 private:
  struct Metadata;
  struct FreeSamples {
    void operator()(uint8_t* samples) const;
  };

  Picture();

  int width_ = 0;
  int height_ = 0;
  PixelLayout layout_;
  std::string note_;
  double xres_ = 1.0;
  double yres_ = 1.0;
  std::unique_ptr<uint8_t, FreeSamples> samples_;
  std::unique_ptr<Metadata> metadata_;
};

}  // namespace ipmcli
