#include "contact_sheet.h"

#include <algorithm>

#include <vips/vips8>

#include "atomic_output.h"
#include "cli_error.h"
#include "command_options.h"
#include "file_format.h"
#include "input_file.h"
#include "interrupt.h"

namespace ipmhost {
namespace {

constexpr int kGap = 16;
constexpr int kCaptionHeight = 36;
constexpr int kCaptionTop = 6;
const std::vector<double> kWhite = {255.0, 255.0, 255.0};

// Any picture ipmhost reads, as 8-bit sRGB without alpha, fitted into the
// cell, and made here: a picture that fails to decode is named as the
// file at fault, not the sheet that would have shown it.
vips::VImage DisplayPicture(const std::string& path, int cellSize) {
  std::string note;
  vips::VImage image = OpenPictureFile(InputFile::Open(path, true), &note);
  try {
    if (image.has_alpha()) image = image.flatten(vips::VImage::option()->set("background", kWhite));
    image = image.colourspace(VIPS_INTERPRETATION_sRGB).cast(VIPS_FORMAT_UCHAR);
    return image.thumbnail_image(cellSize, vips::VImage::option()->set("height", cellSize)).copy_memory();
  } catch (const vips::VError& error) {
    if (interrupt::Requested()) throw Cancelled();
    throw CliError(path + ": corrupt or truncated picture: " + VipsErrorLine(error));
  }
}

// Dark text on white, centred in a strip as wide as the cell.
vips::VImage Caption(const std::string& text, int width) {
  gchar* escaped = g_markup_escape_text(text.c_str(), -1);  // captions are shown as typed, not as markup
  vips::VImage ink = vips::VImage::text(escaped, vips::VImage::option()
                                                     ->set("font", "sans 13")
                                                     ->set("width", width)
                                                     ->set("align", VIPS_ALIGN_CENTRE)
                                                     // a word wider than the cell breaks, not cut off
                                                     ->set("wrap", VIPS_TEXT_WRAP_WORD_CHAR)
                                                     ->set("dpi", 96));
  g_free(escaped);
  vips::VImage strip = (255 - ink).cast(VIPS_FORMAT_UCHAR);
  // Top-aligned, so captions with and without descenders share a baseline;
  // a caption that wraps makes its strip taller rather than being cut.
  const int height = std::max(kCaptionHeight, kCaptionTop + strip.height() + kCaptionTop);
  strip = strip.embed((width - strip.width()) / 2, kCaptionTop, width, height,
                      vips::VImage::option()->set("extend", VIPS_EXTEND_WHITE));
  return vips::VImage::bandjoin({strip, strip, strip}).copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

// The picture centred at the bottom of a cell as tall as the tallest picture.
vips::VImage Cell(const vips::VImage& picture, const std::string& caption, int cellSize, int pictureHeight) {
  vips::VImage framed = picture.embed((cellSize - picture.width()) / 2, pictureHeight - picture.height(), cellSize,
                                      pictureHeight, vips::VImage::option()->set("extend", VIPS_EXTEND_WHITE));
  return framed.join(Caption(caption, cellSize), VIPS_DIRECTION_VERTICAL);
}

}  // namespace

void WriteContactSheet(const ContactSheetRequest& request) {
  if (request.pictures.empty()) throw CliError("contact sheet: no pictures given", kExitUsage);
  const FileFormat format = FormatForPath(request.output);
  CheckFormatHolds(format, PixelLayout{3, 8, false}, {}, request.output);
  // Ctrl-C stops the sheet between pictures and while it is written.
  interrupt::CancellableStage cancellable;
  std::vector<vips::VImage> pictures;
  int pictureHeight = 1;
  for (const auto& entry : request.pictures) {
    if (interrupt::Requested()) throw Cancelled();
    pictures.push_back(DisplayPicture(entry.second, request.cellSize));
    pictureHeight = std::max(pictureHeight, pictures.back().height());
  }
  std::vector<vips::VImage> cells;
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    cells.push_back(Cell(pictures[i], request.pictures[i].first, request.cellSize, pictureHeight));
  }
  const int columns = request.columns > 0 ? request.columns : std::min<int>(static_cast<int>(cells.size()), 4);
  AtomicOutput output(request.output);
  vips::VImage sheet;
  try {
    sheet = vips::VImage::arrayjoin(cells, vips::VImage::option()
                                               ->set("across", columns)
                                               ->set("shim", kGap)
                                               ->set("background", kWhite));
    sheet = sheet.embed(kGap, kGap, sheet.width() + 2 * kGap, sheet.height() + 2 * kGap,
                        vips::VImage::option()->set("extend", VIPS_EXTEND_WHITE));
  } catch (const vips::VError& error) {
    throw CliError(request.output + ": cannot build the contact sheet: " + VipsErrorLine(error));
  }
  CheckFormatFits(format, sheet.width(), sheet.height(), request.output);
  SavePictureFile(sheet, output.TemporaryPath(), format, request.save, request.output);
  if (interrupt::Requested()) throw Cancelled();
  output.Commit();
}

int RunContactSheet(const CommonOptions&, const ContactSheetRequest& request) {
  WriteContactSheet(request);
  return kExitOk;
}

}  // namespace ipmhost
