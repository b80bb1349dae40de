// A picture file opened for one read from the top: its size, pixel layout
// and the metadata that goes on to the output, then its rows, decoded in
// order as they are asked for. The output is written the same way: the
// saver asks for rows from the top and a caller-given source fills them, so
// decoding, filtering and encoding can overlap and no whole interleaved copy
// of the picture is ever held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "file_format.h"
#include "input_file.h"
#include "output_conversion.h"
#include "pixel_layout.h"
#include "vips_support.h"

namespace ipmhost {

// How a picture's pixels are read.
struct PictureReading {
  // The pixels turned upright by the picture's orientation tag (EXIF in a
  // JPEG or PNG, the TIFF tag), as an editor shows them on opening, and
  // the tag then says 1; false: the pixels as stored, the tag carried on.
  bool upright = true;
};

// `image` turned upright by its orientation tag, which then says 1;
// `*turnedFrom` gets the tag's value (1: nothing to turn). Throws CliError
// naming `path` when the picture cannot be decoded whole.
vips::VImage TurnedUpright(vips::VImage image, const std::string& path, int* turnedFrom);

class Picture {
 public:
  // Reads the header of `input`, from its start (a second Picture of the
  // same input reads it afresh). Throws CliError naming the file for a
  // damaged one, for a pixel layout other than 8- or 16-bit grey or RGB
  // with optional alpha, for more than one page, and for a picture larger
  // than the host can lend. A picture to be turned upright is decoded
  // whole at once (HeldBytes).
  static Picture Open(const std::shared_ptr<const InputFile>& input, const PictureReading& reading = {});
  // The same input read afresh, the same way.
  Picture Reopen() const { return Open(input_, reading_); }

  Picture(Picture&&) noexcept;
  Picture& operator=(Picture&&) noexcept;
  ~Picture();

  int Width() const { return width_; }
  int Height() const { return height_; }
  const PixelLayout& Layout() const { return layout_; }
  const std::string& Path() const { return path_; }
  const std::shared_ptr<const InputFile>& Input() const { return input_; }
  // What the load changed that the user should hear of ("a palette picture,
  // filtered and written as 8-bit RGB", "samples of maxval 1000 scaled to
  // 16 bits", metadata that could not be read); empty when nothing.
  const std::string& Note() const { return note_; }
  // The XMP packet that goes on to the output; empty for none.
  std::string Xmp() const;
  void SetXmp(const std::string& packet);
  // Bytes of one interleaved row: Width() x Layout().Bands() samples.
  std::size_t RowBytes() const;
  // The orientation tag that turned the pixels upright (2..8), 1 when
  // none did.
  int TurnedFrom() const { return turnedFrom_; }
  // Bytes held for the whole picture decoded at once (a turned one), 0
  // when rows are decoded as they are asked for.
  int64_t HeldBytes() const { return turnedFrom_ == 1 ? 0 : int64_t(RowBytes()) * height_; }

  // Decodes rows [y, y + count): where the first starts, the next ones
  // `*rowBytes` apart, valid until the next call. Calls must ask for rows
  // further down each time: the file is read once, front to back. Throws
  // CliError naming the file for a corrupt or truncated one.
  const uint8_t* DecodeRows(int y, int count, std::size_t* rowBytes);
  // Ends the decoding, on the thread that called DecodeRows.
  void EndDecoding();

  // Fills rows [y, y + count) of the output, `rowBytes` apart, interleaved
  // as the input; false when it cannot (the render failed or stopped).
  using RowFiller = std::function<bool(int y, int count, uint8_t* rows, std::size_t rowBytes)>;
  // Writes a picture of this one's size, layout (as `conversion` changes
  // it), resolution and (unless stripped) metadata to `path`, its rows,
  // in this picture's layout, from `fill`, called from one thread at a
  // time, from the top down. Throws CliError naming `shownPath` when saving
  // fails, also when `fill` refuses.
  void Save(const std::string& path, FileFormat format, const SaveOptions& options, const std::string& shownPath,
            const OutputConversion& conversion, const RowFiller& fill) const;

 private:
  struct Metadata;
  struct Decoder;

  Picture();

  std::shared_ptr<const InputFile> input_;  // outlives the decoder, which reads it
  std::string path_;
  int width_ = 0;
  int height_ = 0;
  PixelLayout layout_;
  PictureReading reading_;
  int turnedFrom_ = 1;
  std::string note_;
  double xres_ = 1.0;
  double yres_ = 1.0;
  std::unique_ptr<Metadata> metadata_;
  std::unique_ptr<Decoder> decoder_;
  std::vector<uint8_t> rows_;  // DecodeRows's rows, for a file read without libvips or scaled
};

}  // namespace ipmhost
