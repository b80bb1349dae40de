// The picture file formats ipmhost writes, chosen by the output file's
// extension, and what each of them can hold.
#pragma once

#include <string>

#include "output_conversion.h"
#include "pixel_layout.h"

namespace ipmhost {

enum class FileFormat { kJpeg, kPng, kTiff, kPgm, kPpm, kPnm };

// The format an extension names (case-insensitive); throws a usage CliError
// naming `path` when the extension is none of .jpg .jpeg .png .tif .tiff
// .pgm .ppm .pnm.
FileFormat FormatForPath(const std::string& path);

// True for the extensions FormatForPath accepts; used to pick the pictures
// of an input folder.
bool HasPictureExtension(const std::string& path);

// Refuses (usage CliError naming `path`) a format that cannot hold `layout`
// as `conversion` leaves it without losing something: JPEG keeps neither
// 16-bit samples nor alpha, the PNM family keeps no alpha, .pgm is grey only
// and .ppm RGB only. Nothing is ever converted silently: the refusal names
// the option that asks for the conversion.
void CheckFormatHolds(FileFormat format, const PixelLayout& layout, const OutputConversion& conversion,
                      const std::string& path);

// Refuses (usage CliError naming `path`) a picture larger than the format
// holds: JPEG, at most 65,500 pixels a side. Checked before any work.
void CheckFormatFits(FileFormat format, int width, int height, const std::string& path);

}  // namespace ipmhost
