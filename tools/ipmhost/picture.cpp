#include "picture.h"

#include <cstring>
#include <utility>
#include <vector>

#include <vips/vips8>

#include "cli_error.h"

namespace ipmcli {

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

}  // namespace

void Picture::FreeSamples::operator()(uint8_t* samples) const { g_free(samples); }

Picture::Picture() = default;
Picture::Picture(Picture&&) noexcept = default;
Picture& Picture::operator=(Picture&&) noexcept = default;
Picture::~Picture() = default;

Picture Picture::Load(const std::string& path) {
  vips::VImage image = OpenPictureFile(path);
  Picture picture;
  picture.layout_ = LayoutOf(image, path);
  // From the header alone: nothing is decoded for a picture that cannot be
  // filtered, or whose other pages the output would lose.
  CheckFitsTheHost(image, picture.layout_, path);
  if (const int pages = Pages(image); pages > 1) {
    throw CliError(path + ": " + std::to_string(pages) + " pages; ipmhost filters pictures of one page");
  }
  if (image.get_typeof("palette-bit-depth") != 0) {
    picture.note_ = "a palette picture, filtered and written as " + picture.layout_.Describe();
  }
  picture.width_ = image.width();
  picture.height_ = image.height();
  picture.xres_ = image.xres();
  picture.yres_ = image.yres();
  picture.metadata_ = std::make_unique<Metadata>();
  picture.metadata_->TakeFrom(image.get_image());
  std::size_t bytes = 0;
  try {
    picture.samples_.reset(static_cast<uint8_t*>(image.write_to_memory(&bytes)));
  } catch (const vips::VError& error) {
    throw CliError(path + ": corrupt or truncated picture: " + VipsErrorLine(error));
  }
  const std::size_t expected = static_cast<std::size_t>(picture.width_) * picture.height_ *
                               picture.layout_.Bands() * picture.layout_.BytesPerSample();
  if (bytes != expected) throw CliError(path + ": corrupt picture: decoded size does not match its header");
  return picture;
}

void Picture::ReadColourRow(int channel, int y, uint16_t* out) const {
  const int bands = layout_.Bands();
  const std::size_t first = (static_cast<std::size_t>(y) * width_) * bands + channel;
  if (layout_.bitsPerSample == 8) {
    const uint8_t* sample = samples_.get() + first;
    for (int x = 0; x < width_; ++x, sample += bands) out[x] = *sample;
  } else {
    const uint16_t* sample = reinterpret_cast<const uint16_t*>(samples_.get()) + first;
    for (int x = 0; x < width_; ++x, sample += bands) out[x] = *sample;
  }
}

void Picture::WriteColourRow(int channel, int y, const uint16_t* in) {
  const int bands = layout_.Bands();
  const std::size_t first = (static_cast<std::size_t>(y) * width_) * bands + channel;
  if (layout_.bitsPerSample == 8) {
    uint8_t* sample = samples_.get() + first;
    for (int x = 0; x < width_; ++x, sample += bands) *sample = static_cast<uint8_t>(in[x]);
  } else {
    uint16_t* sample = reinterpret_cast<uint16_t*>(samples_.get()) + first;
    for (int x = 0; x < width_; ++x, sample += bands) *sample = in[x];
  }
}

void Picture::Save(const std::string& path, FileFormat format, const SaveOptions& options,
                   const std::string& shownPath) const {
  const std::size_t bytes =
      static_cast<std::size_t>(width_) * height_ * layout_.Bands() * layout_.BytesPerSample();
  vips::VImage image;
  try {
    image = vips::VImage::new_from_memory(samples_.get(), bytes, width_, height_, layout_.Bands(),
                                          layout_.bitsPerSample == 8 ? VIPS_FORMAT_UCHAR : VIPS_FORMAT_USHORT)
                .copy(vips::VImage::option()
                          ->set("interpretation", OutputInterpretation(layout_))
                          ->set("xres", xres_)
                          ->set("yres", yres_));
  } catch (const vips::VError& error) {
    throw CliError(shownPath + ": cannot write: " + VipsErrorLine(error));
  }
  if (!options.stripMetadata) metadata_->PutOn(image.get_image());
  SavePictureFile(image, path, format, options, shownPath);
}

}  // namespace ipmcli
