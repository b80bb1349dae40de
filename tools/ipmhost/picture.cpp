#include "picture.h"

#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include <vips/vips8>

#include "cli_error.h"
#include "memory_budget.h"
#include "raw_pnm.h"

namespace ipmhost {

// The metadata fields carried from input to output. Only these: a loader's
// own fields (a PNG's palette or bit depth, say) would make the saver change
// the pixels. The parsed "exif-ifd…" fields go along with the EXIF block
// because the savers rebuild the block from them.
struct Picture::Metadata {
  std::vector<std::pair<std::string, GValue>> fields;

  Metadata() = default;
  Metadata(const Metadata&) = delete;
  Metadata& operator=(const Metadata&) = delete;
  ~Metadata() {
    for (auto& field : fields) g_value_unset(&field.second);
  }

  static bool Carried(const char* name) {
    static const char* const kNames[] = {"icc-profile-data", "exif-data", "xmp-data", "iptc-data",
                                         "orientation",      "resolution-unit"};
    for (const char* carried : kNames) {
      if (std::strcmp(name, carried) == 0) return true;
    }
    return std::strncmp(name, "exif-ifd", 8) == 0;
  }

  void TakeFrom(VipsImage* image) {
    gchar** names = vips_image_get_fields(image);
    for (gchar** name = names; *name != nullptr; ++name) {
      if (!Carried(*name)) continue;
      GValue value = G_VALUE_INIT;
      if (vips_image_get(image, *name, &value) == 0) fields.emplace_back(*name, value);
    }
    g_strfreev(names);
  }

  GValue* Find(const char* name) {
    for (auto& field : fields) {
      if (field.first == name) return &field.second;
    }
    return nullptr;
  }

  void PutOn(VipsImage* image) const {
    for (const auto& field : fields) vips_image_set(image, field.first.c_str(), const_cast<GValue*>(&field.second));
  }
};

namespace {

std::string Nick(GType type, int value) {
  const char* nick = vips_enum_nick(type, value);
  return nick != nullptr ? nick : std::to_string(value);
}

PixelLayout LayoutOf(const vips::VImage& image, const std::string& path) {
  auto unsupported = [&](const std::string& what) {
    throw CliError(path + ": unsupported pixel layout: " + what +
                   " (8- or 16-bit grey or RGB, optionally with alpha, can be filtered)");
  };
  PixelLayout layout;
  if (image.coding() != VIPS_CODING_NONE) unsupported(Nick(VIPS_TYPE_CODING, image.coding()) + "-coded pixels");
  switch (image.format()) {
    case VIPS_FORMAT_UCHAR: layout.bitsPerSample = 8; break;
    case VIPS_FORMAT_USHORT: layout.bitsPerSample = 16; break;
    default: unsupported(Nick(VIPS_TYPE_BAND_FORMAT, image.format()) + " samples");
  }
  switch (image.interpretation()) {
    case VIPS_INTERPRETATION_CMYK:
    case VIPS_INTERPRETATION_LAB:
    case VIPS_INTERPRETATION_LABS:
    case VIPS_INTERPRETATION_LCH:
    case VIPS_INTERPRETATION_CMC:
    case VIPS_INTERPRETATION_XYZ:
    case VIPS_INTERPRETATION_YXY:
    case VIPS_INTERPRETATION_HSV:
    case VIPS_INTERPRETATION_FOURIER:
    case VIPS_INTERPRETATION_HISTOGRAM:
    case VIPS_INTERPRETATION_MATRIX:
      unsupported(Nick(VIPS_TYPE_INTERPRETATION, image.interpretation()) + " colour space");
      break;
    default:
      break;
  }
  const int bands = image.bands();
  if (bands < 1 || bands > 4) unsupported(std::to_string(bands) + " channels");
  layout.colourChannels = bands <= 2 ? 1 : 3;
  layout.hasAlpha = bands == 2 || bands == 4;
  return layout;
}

// The host lends each channel as one plane addressed with 32-bit strides.
constexpr int64_t kMaxPlaneBytes = INT32_MAX;

void CheckFitsTheHost(const vips::VImage& image, const PixelLayout& layout, const std::string& path) {
  const int64_t planeBytes = int64_t(image.width()) * image.height() * layout.BytesPerSample();
  if (planeBytes > kMaxPlaneBytes) {
    throw CliError(path + ": " + std::to_string(image.width()) + " x " + std::to_string(image.height()) +
                   " pixels is too large to filter (at most 2 GiB per channel)");
  }
}

int Pages(const vips::VImage& image) {
  return image.get_typeof("n-pages") != 0 ? image.get_int("n-pages") : 1;
}

VipsInterpretation OutputInterpretation(const PixelLayout& layout) {
  if (layout.colourChannels == 1) {
    return layout.bitsPerSample == 8 ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_GREY16;
  }
  return layout.bitsPerSample == 8 ? VIPS_INTERPRETATION_sRGB : VIPS_INTERPRETATION_RGB16;
}

// What the saver's rows come from: the filler's rows, in the picture's
// layout, converted where the user asked for it.
struct RowSource {
  const Picture::RowFiller* fill;
  int width;
  PixelLayout layout;  // the filler's
  const OutputConversion* conversion;
  bool converted;  // the output's layout differs
};

// The output's pixels, asked for by the saver: full rows from the filler.
int GenerateRows(VipsRegion* region, void*, void* sourceArgument, void*, gboolean*) {
  const RowSource& source = *static_cast<const RowSource*>(sourceArgument);
  const int width = source.width;
  const VipsRect& area = region->valid;
  const std::size_t pixelBytes = VIPS_IMAGE_SIZEOF_PEL(region->im);
  if (area.left == 0 && area.width == width && !source.converted) {
    if ((*source.fill)(area.top, area.height, VIPS_REGION_ADDR(region, 0, area.top), VIPS_REGION_LSKIP(region))) {
      return 0;
    }
  } else {
    // Savers ask for whole rows; anything else is served through full rows.
    const std::size_t fillPixelBytes = std::size_t(source.layout.Bands()) * source.layout.BytesPerSample();
    const std::size_t fillRowBytes = static_cast<std::size_t>(width) * fillPixelBytes;
    std::vector<uint8_t> rows(fillRowBytes * area.height);
    if ((*source.fill)(area.top, area.height, rows.data(), fillRowBytes)) {
      for (int y = 0; y < area.height; ++y) {
        const uint8_t* from = rows.data() + static_cast<std::size_t>(y) * fillRowBytes + area.left * fillPixelBytes;
        auto* to = reinterpret_cast<uint8_t*>(VIPS_REGION_ADDR(region, area.left, area.top + y));
        if (source.converted) {
          source.conversion->ConvertRow(source.layout, from, to, static_cast<std::size_t>(area.width));
        } else {
          std::memcpy(to, from, static_cast<std::size_t>(area.width) * pixelBytes);
        }
      }
      return 0;
    }
  }
  vips_error("ipmhost", "%s", "the filtered rows are not there");
  return -1;
}

// A PNM's samples run from 0 to its maxval. With a maxval of 255 or 65535
// they are 8- or 16-bit samples as they stand (libvips loads maxvals up to
// 255 as 8 bits, larger ones as 16); any other maxval gets a table that
// scales each sample exactly, rounded, to the full range (a sample above
// the maxval, which the format does not allow, counts as the maxval).
// Empty when nothing needs scaling.
std::vector<uint16_t> SampleScale(const vips::VImage& image, const PixelLayout& layout) {
  if (image.get_typeof("ppm-max-value") == 0) return {};
  const int maxval = image.get_int("ppm-max-value");  // 0 for a bitmap (P1, P4), loaded as 0 and 255
  const uint32_t full = layout.bitsPerSample == 8 ? 255 : 65535;
  if (maxval <= 0 || uint32_t(maxval) == full || uint32_t(maxval) > full) return {};
  std::vector<uint16_t> scale(std::size_t(full) + 1, static_cast<uint16_t>(full));
  for (uint32_t value = 0; value <= uint32_t(maxval); ++value) {
    scale[value] = static_cast<uint16_t>((value * full + uint32_t(maxval) / 2) / uint32_t(maxval));
  }
  return scale;
}

}  // namespace

// `image` turned upright by its orientation tag, which then says 1;
// `*turnedFrom` gets the tag's value (1: nothing to turn). Turning needs
// the whole picture: it is decoded into memory at once.
vips::VImage TurnedUpright(vips::VImage image, const std::string& path, int* turnedFrom) {
  *turnedFrom = 1;
  const int orientation = image.get_typeof(VIPS_META_ORIENTATION) != 0 ? image.get_int(VIPS_META_ORIENTATION) : 1;
  if (orientation < 2 || orientation > 8) return image;  // 1, or a value no writer means: as stored
  // Sized first, as the run is: a picture the limits cannot hold whole is
  // refused before anything is decoded.
  RunMemory whole;
  whole.fixedBytes = int64_t(VIPS_IMAGE_SIZEOF_LINE(image.get_image())) * image.height();
  ThreadsWithinMemory(whole, 1, 0, path);
  try {
    image = image.copy_memory().autorot();
  } catch (const vips::VError& error) {
    throw CliError(path + ": corrupt or truncated picture: " + VipsErrorLine(error));
  }
  image.set(VIPS_META_ORIENTATION, 1);
  *turnedFrom = orientation;
  return image;
}

struct Picture::Decoder {
  vips::VImage image;
  VipsRegion* region = nullptr;
  // Set for a binary PGM or PPM whose header libvips reads the same way:
  // its rows are read from the file without the library.
  std::optional<RawPnmReader> raw;
  // Set for a PNM whose maxval is neither 255 nor 65535: each sample's
  // value on the full 8- or 16-bit scale, by its value in the file.
  std::vector<uint16_t> scale;
  ~Decoder() {
    if (region != nullptr) g_object_unref(region);
  }
};

Picture::Picture() = default;
Picture::Picture(Picture&&) noexcept = default;
Picture& Picture::operator=(Picture&&) noexcept = default;
Picture::~Picture() = default;

Picture Picture::Open(const std::shared_ptr<const InputFile>& input, const PictureReading& reading) {
  const std::string& path = input->Path();
  std::string metadataNote;
  vips::VImage image = OpenPictureFile(input, &metadataNote);
  Picture picture;
  picture.input_ = input;
  picture.path_ = path;
  picture.reading_ = reading;
  picture.layout_ = LayoutOf(image, path);
  // From the header alone: nothing is decoded for a picture that cannot be
  // filtered, or whose other pages the output would lose.
  CheckFitsTheHost(image, picture.layout_, path);
  if (const int pages = Pages(image); pages > 1) {
    throw CliError(path + ": " + std::to_string(pages) + " pages; ipmhost filters pictures of one page");
  }
  if (reading.upright) image = TurnedUpright(image, path, &picture.turnedFrom_);
  std::vector<std::string> notes;
  if (image.get_typeof("palette-bit-depth") != 0) {
    notes.push_back("a palette picture, filtered and written as " + picture.layout_.Describe());
  }
  std::vector<uint16_t> scale = SampleScale(image, picture.layout_);
  if (!scale.empty()) {
    notes.push_back("samples of maxval " + std::to_string(image.get_int("ppm-max-value")) + " scaled to " +
                    std::to_string(picture.layout_.bitsPerSample) + " bits");
  }
  if (!metadataNote.empty()) notes.push_back(metadataNote);
  for (const std::string& note : notes) picture.note_ += (picture.note_.empty() ? "" : "; ") + note;
  picture.width_ = image.width();
  picture.height_ = image.height();
  picture.xres_ = image.xres();
  picture.yres_ = image.yres();
  picture.metadata_ = std::make_unique<Metadata>();
  picture.metadata_->TakeFrom(image.get_image());
  picture.decoder_ = std::make_unique<Decoder>();
  picture.decoder_->image = image;
  picture.decoder_->scale = std::move(scale);
  std::optional<RawPnmReader> raw;
  if (input->Descriptor() >= 0 && picture.turnedFrom_ == 1) raw = RawPnmReader::Open(input->Descriptor(), input->Size());
  if (raw) {
    const RawPnmHeader& header = raw->Header();
    if (header.width == picture.width_ && header.height == picture.height_ && header.bands == image.bands() &&
        header.bytesPerSample == picture.layout_.BytesPerSample()) {
      picture.decoder_->raw = std::move(raw);
    }
  }
  return picture;
}

void Picture::EndDecoding() {
  if (decoder_->region != nullptr) g_object_unref(decoder_->region);
  decoder_->region = nullptr;
}

std::string Picture::Xmp() const {
  GValue* field = metadata_->Find("xmp-data");
  if (field == nullptr || !G_VALUE_HOLDS(field, VIPS_TYPE_BLOB)) return {};
  size_t length = 0;
  const void* data = vips_blob_get(static_cast<VipsBlob*>(g_value_get_boxed(field)), &length);
  return std::string(static_cast<const char*>(data), length);
}

void Picture::SetXmp(const std::string& packet) {
  GValue* field = metadata_->Find("xmp-data");
  if (field == nullptr) {
    metadata_->fields.emplace_back("xmp-data", GValue G_VALUE_INIT);
    field = &metadata_->fields.back().second;
  } else {
    g_value_unset(field);
  }
  g_value_init(field, VIPS_TYPE_BLOB);
  VipsBlob* blob = vips_blob_copy(packet.data(), packet.size());
  g_value_set_boxed(field, blob);
  vips_area_unref(VIPS_AREA(blob));
}

std::size_t Picture::RowBytes() const {
  return static_cast<std::size_t>(width_) * layout_.Bands() * layout_.BytesPerSample();
}

const uint8_t* Picture::DecodeRows(int y, int count, std::size_t* rowBytes) {
  if (decoder_->raw) {
    rows_.resize(RowBytes() * static_cast<std::size_t>(count));
    const std::string error = decoder_->raw->Read(y, count, rows_.data());
    if (!error.empty()) throw CliError(path_ + ": cannot read: " + error);
    *rowBytes = RowBytes();
    return rows_.data();
  }
  // A region belongs to the thread that made it: made by the one decoding.
  if (decoder_->region == nullptr) {
    decoder_->region = vips_region_new(decoder_->image.get_image());
    if (decoder_->region == nullptr) throw CliError(path_ + ": cannot read: " + TakeVipsError());
  }
  VipsRect area{0, y, width_, count};
  if (vips_region_prepare(decoder_->region, &area) != 0) {
    throw CliError(path_ + ": corrupt or truncated picture: " + TakeVipsError());
  }
  *rowBytes = VIPS_REGION_LSKIP(decoder_->region);
  const uint8_t* rows = VIPS_REGION_ADDR(decoder_->region, 0, y);
  if (decoder_->scale.empty()) return rows;
  rows_.resize(RowBytes() * static_cast<std::size_t>(count));
  const std::vector<uint16_t>& scale = decoder_->scale;
  const std::size_t samples = static_cast<std::size_t>(width_) * layout_.Bands();
  for (int r = 0; r < count; ++r) {
    const uint8_t* from = rows + static_cast<std::size_t>(r) * *rowBytes;
    uint8_t* to = rows_.data() + static_cast<std::size_t>(r) * RowBytes();
    if (layout_.bitsPerSample == 8) {
      for (std::size_t i = 0; i < samples; ++i) to[i] = static_cast<uint8_t>(scale[from[i]]);
    } else {
      for (std::size_t i = 0; i < samples; ++i) {
        uint16_t sample;
        std::memcpy(&sample, from + 2 * i, 2);
        sample = scale[sample];
        std::memcpy(to + 2 * i, &sample, 2);
      }
    }
  }
  *rowBytes = RowBytes();
  return rows_.data();
}

void Picture::Save(const std::string& path, FileFormat format, const SaveOptions& options,
                   const std::string& shownPath, const OutputConversion& conversion, const RowFiller& fill) const {
  const PixelLayout output = conversion.Of(layout_);
  RowSource source{&fill, width_, layout_, &conversion,
                   output.Bands() != layout_.Bands() || output.bitsPerSample != layout_.bitsPerSample};
  VipsImage* generated = vips_image_new();
  vips_image_init_fields(generated, width_, height_, output.Bands(),
                         output.bitsPerSample == 8 ? VIPS_FORMAT_UCHAR : VIPS_FORMAT_USHORT, VIPS_CODING_NONE,
                         OutputInterpretation(output), xres_, yres_);
  if (vips_image_pipelinev(generated, VIPS_DEMAND_STYLE_THINSTRIP, nullptr) != 0 ||
      vips_image_generate(generated, nullptr, GenerateRows, nullptr, &source, nullptr) != 0) {
    g_object_unref(generated);
    throw CliError(shownPath + ": cannot write: " + TakeVipsError());
  }
  vips::VImage image(generated);
  if (!options.stripMetadata) metadata_->PutOn(image.get_image());
  SavePictureFile(image, path, format, options, shownPath);
}

}  // namespace ipmhost
