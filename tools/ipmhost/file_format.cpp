/*
 * Decides from an output path which picture format is written, and refuses pictures that the
 * format can't take. One extension table serves both lookups, so FormatForPath and
 * HasPictureExtension agree on what is accepted. The two checks only compare and throw:
 * CheckFormatHolds looks at channels, depth and alpha after conversion, CheckFormatFits at the
 * size. Every refusal is a usage error that starts with the path.
 */
#include "file_format.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "cli_error.h"

namespace ipmhost {
namespace {

struct ExtensionEntry {
  const char* extension;
  FileFormat format;
};

// A new extension needs an entry here and a mention in FormatForPath's message, which spells the
// list out by hand.
constexpr ExtensionEntry kExtensions[] = {
    {".jpg", FileFormat::kJpeg}, {".jpeg", FileFormat::kJpeg}, {".png", FileFormat::kPng},
    {".tif", FileFormat::kTiff}, {".tiff", FileFormat::kTiff}, {".pgm", FileFormat::kPgm},
    {".ppm", FileFormat::kPpm},  {".pnm", FileFormat::kPnm},
};

std::string LowerExtension(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  // tolower is undefined for negative values, so each character passes through unsigned char
  // first.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

// The pointer leads into the constant table, so it stays valid and nobody frees it; null means the
// extension is missing or unknown.
const ExtensionEntry* FindExtension(const std::string& path) {
  const std::string extension = LowerExtension(path);
  for (const ExtensionEntry& entry : kExtensions) {
    if (extension == entry.extension) return &entry;
  }
  return nullptr;
}

}  // namespace

FileFormat FormatForPath(const std::string& path) {
  const ExtensionEntry* entry = FindExtension(path);
  if (entry == nullptr) {
    throw CliError(path + ": unknown output format; use .jpg, .jpeg, .png, .tif, .tiff, .pgm, .ppm or .pnm",
                   kExitUsage);
  }
  return entry->format;
}

bool HasPictureExtension(const std::string& path) { return FindExtension(path) != nullptr; }

void CheckFormatHolds(FileFormat format, const PixelLayout& input, const OutputConversion& conversion,
                      const std::string& path) {
  // The rules test the converted layout while the message describes the input, so a 16-bit picture
  // passes as JPEG once the conversion brings it to 8 bits.
  const PixelLayout layout = conversion.Of(input);
  const std::string what = input.Describe();
  // Throws, so only the first failed rule is reported: 16-bit samples with alpha going to JPEG
  // yield the message about depth.
  auto refuse = [&](const std::string& reason) {
    throw CliError(path + ": " + reason + "; the input is " + what, kExitUsage);
  };
  switch (format) {
    case FileFormat::kJpeg:
      if (layout.bitsPerSample != 8) refuse("JPEG holds only 8-bit samples, write .png, .tif or .ppm/.pgm, or give --depth 8");
      if (layout.hasAlpha) refuse("JPEG holds no alpha channel, write .png or .tif, or give --flatten");
      break;
    case FileFormat::kPgm:
    case FileFormat::kPpm:
    case FileFormat::kPnm:
      if (layout.hasAlpha) refuse("PNM holds no alpha channel, write .png or .tif, or give --flatten");
      if (format == FileFormat::kPgm && layout.colourChannels != 1) refuse(".pgm is for grey pictures, write .ppm");
      if (format == FileFormat::kPpm && layout.colourChannels != 3) refuse(".ppm is for RGB pictures, write .pgm");
      break;
    case FileFormat::kPng:
    case FileFormat::kTiff:
      break;
  }
}

void CheckFormatFits(FileFormat format, int width, int height, const std::string& path) {
  constexpr int kJpegMaxSide = 65500;
  // The limit itself is allowed: a side of 65500 passes, 65501 is refused.
  if (format == FileFormat::kJpeg && (width > kJpegMaxSide || height > kJpegMaxSide)) {
    throw CliError(path + ": JPEG holds at most " + std::to_string(kJpegMaxSide) + " pixels a side, the picture is " +
                       std::to_string(width) + " x " + std::to_string(height) + "; write .png or .tif",
                   kExitUsage);
  }
}

}  // namespace ipmhost
