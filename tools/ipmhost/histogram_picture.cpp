/*
 * Draws a filter's histogram as an RGB picture: bars, an axis with coloured zones and ticks, and a
 * legend of the statistics. Zones groups neighbouring levels by bar colour, and Legend ties each
 * statistic to a zone by comparing colours, since that is the link used between the two.
 * Everything is painted into the Canvas byte buffer, and libvips renders the text and saves the
 * result. The legend entries point into the zone list, so that list must outlive them unchanged.
 */
#include "histogram_picture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <vips/vips8>

#include "cli_error.h"
#include "file_format.h"

namespace ipmhost {
namespace {

using Rgb = std::array<uint8_t, 3>;

constexpr int kLevels = 256;
constexpr int kBarWidth = 2;
// 256 levels of two pixels make a plot 512 pixels wide; kWidth adds the left margin on both sides.
constexpr int kPlotWidth = kLevels * kBarWidth;
constexpr int kWidth = kHistogramLeft + kPlotWidth + kHistogramLeft;
constexpr int kAxisY = kHistogramTop + kHistogramHeight;  // the axis line
constexpr int kStripHeight = 5;                           // the zones' colours under the axis
constexpr int kTickLabelY = kAxisY + kStripHeight + 4;
constexpr int kLegendY = kTickLabelY + 24;
constexpr int kLegendLine = 20;
constexpr Rgb kInk = {60, 60, 60};
constexpr int kTicks[] = {0, 64, 128, 192, 255};

// Clamping comes first so that the cast can't wrap. This rounds, so 0.92 gives 235, while a
// component below about 0.002 gives 0 and may turn a very dark bar into the black that Zones
// skips.
uint8_t ColourLevel(double component) {
  return static_cast<uint8_t>(std::lround(std::clamp(component, 0.0, 1.0) * 255.0));
}

Rgb BarColour(const ipm::embed::Histogram& histogram, int level) {
  const ipm::embed::Colour& bar = histogram.barColours[std::size_t(level)];
  return {ColourLevel(bar.red), ColourLevel(bar.green), ColourLevel(bar.blue)};
}

// Levels whose bars the filter colours alike, outside the black of the
// levels in no zone.
struct Zone {
  int first = 0;
  int last = 0;
  Rgb colour{};
};

std::vector<Zone> Zones(const ipm::embed::Histogram& histogram) {
  std::vector<Zone> zones;
  for (int level = 0; level < kLevels; ++level) {
    const Rgb colour = BarColour(histogram, level);
    if (colour == Rgb{0, 0, 0}) continue;
    // Both tests are needed: equal colours on either side of a black gap stay two zones. With one
    // colour on 0..3 and 5..9 and black on 4, the result is 0..3 and 5..9.
    if (!zones.empty() && zones.back().last == level - 1 && zones.back().colour == colour) {
      zones.back().last = level;
    } else {
      zones.push_back({level, level, colour});
    }
  }
  return zones;
}

// The zone drawn in the colour nearest to a statistic's text colour
// ("RRGGBB"); null without one.
const Zone* ZoneOf(const std::string& hex, const std::vector<Zone>& zones) {
  // strtol would also take a sign, blanks or "0x", so the text must be exactly six hex digits.
  if (hex.size() != 6 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return nullptr;
  const long value = std::strtol(hex.c_str(), nullptr, 16);
  // "FF8000" splits into 255, 128 and 0.
  const int wanted[3] = {int(value >> 16 & 255), int(value >> 8 & 255), int(value & 255)};
  const Zone* nearest = nullptr;
  int best = 0;
  for (const Zone& zone : zones) {
    int distance = 0;
    for (int c = 0; c < 3; ++c) distance += (zone.colour[std::size_t(c)] - wanted[c]) * (zone.colour[std::size_t(c)] - wanted[c]);
    // Distances are sums of squared differences. The strict comparison lets the zone with the
    // lower levels win a tie, also when two zones share one colour.
    if (nearest == nullptr || distance < best) {
      nearest = &zone;
      best = distance;
    }
  }
  return nearest;
}

class Canvas {
 public:
  // The buffer holds three bytes a pixel, row after row without padding, and starts out white.
  Canvas(int width, int height) : width_(width), height_(height), rgb_(std::size_t(width) * height * 3, 255) {}

  void Fill(int x, int y, int w, int h, const Rgb& colour) {
    // The rectangle is clipped to the canvas on all four sides, and a width or height of 0 paints
    // nothing, which is how an empty bar comes out.
    for (int row = std::max(y, 0); row < std::min(y + h, height_); ++row) {
      for (int column = std::max(x, 0); column < std::min(x + w, width_); ++column) {
        std::copy(colour.begin(), colour.end(), rgb_.begin() + (std::ptrdiff_t(row) * width_ + column) * 3);
      }
    }
  }

  // One line of text with its top at y: from x, or centred on x, or ending
  // at x, pulled inside the canvas.
  enum class Align { kLeft, kCentre, kRight };
  void Text(const std::string& text, int x, int y, Align align) {
    gchar* escaped = g_markup_escape_text(text.c_str(), -1);  // shown as it stands, not as markup
    vips::VImage ink =
        vips::VImage::text(escaped, vips::VImage::option()->set("font", "sans 10")->set("dpi", 96)).copy_memory();
    g_free(escaped);
    const int w = ink.width();
    int left = align == Align::kLeft ? x : align == Align::kCentre ? x - w / 2 : x - w;
    // Text wider than the canvas starts at 0 and loses its right end in the loop below.
    left = std::clamp(left, 0, std::max(width_ - w, 0));
    std::size_t size = 0;
    auto* mask = static_cast<uint8_t*>(ink.write_to_memory(&size));
    // Only the bottom and right edges are tested here, so y must not be negative; the callers
    // place their text below the axis.
    for (int row = 0; row < ink.height() && y + row < height_; ++row) {
      for (int column = 0; column < w && left + column < width_; ++column) {
        const int alpha = mask[std::size_t(row) * std::size_t(w) + std::size_t(column)];
        uint8_t* pixel = &rgb_[(std::size_t(y + row) * std::size_t(width_) + std::size_t(left + column)) * 3];
        // The rendered text serves as coverage: 0 keeps the pixel, 255 gives full ink. At 128 on
        // white the result is (255 x 127 + 60 x 128) / 255 = 157.
        for (int c = 0; c < 3; ++c) pixel[c] = uint8_t((pixel[c] * (255 - alpha) + kInk[std::size_t(c)] * alpha) / 255);
      }
    }
    g_free(mask);
  }

  // The image refers to the canvas's own bytes, as new_from_memory doesn't copy them, so the
  // canvas must live until the image has been saved.
  vips::VImage Image() const {
    return vips::VImage::new_from_memory(const_cast<uint8_t*>(rgb_.data()), rgb_.size(), width_, height_, 3,
                                         VIPS_FORMAT_UCHAR)
        .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  }

 private:
  int width_, height_;
  std::vector<uint8_t> rgb_;
};

void DrawBars(Canvas& canvas, const ipm::embed::Histogram& histogram) {
  const double tallest = *std::max_element(histogram.counts.begin(), histogram.counts.end());
  for (int level = 0; level < kLevels; ++level) {
    // Bars are scaled to the tallest count, so a quarter of it gives a quarter of
    // kHistogramHeight. If all counts are 0 the shares stay 0 and nothing is divided by zero.
    const double share = tallest > 0.0 ? histogram.counts[std::size_t(level)] / tallest : 0.0;
    const int height = static_cast<int>(std::lround(share * kHistogramHeight));
    canvas.Fill(kHistogramLeft + level * kBarWidth, kAxisY - height, kBarWidth, height, BarColour(histogram, level));
  }
}

void DrawAxis(Canvas& canvas, const std::vector<Zone>& zones) {
  canvas.Fill(kHistogramLeft, kAxisY, kPlotWidth, 1, kInk);
  for (const Zone& zone : zones) {
    // The last level is included, so a zone of levels 0..3 is 4 x 2 = 8 pixels wide.
    canvas.Fill(kHistogramLeft + zone.first * kBarWidth, kAxisY + 1, (zone.last - zone.first + 1) * kBarWidth,
                kStripHeight, zone.colour);
  }
  // Ticks come after the zone strips, which would otherwise paint over them.
  for (const int level : kTicks) {
    const int x = kHistogramLeft + level * kBarWidth + kBarWidth / 2;
    canvas.Fill(x, kAxisY + 1, 1, kStripHeight + 2, kInk);
    canvas.Text(std::to_string(level), x, kTickLabelY, Canvas::Align::kCentre);
  }
}

struct LegendEntry {
  const Zone* zone;
  std::string text;
};

// By level, zones first: "Pure black shadows, levels 0..3: 1.0%".
std::vector<LegendEntry> Legend(const std::vector<ipm::embed::StatisticText>& statistics, const std::vector<Zone>& zones) {
  std::vector<LegendEntry> entries;
  for (const ipm::embed::StatisticText& statistic : statistics) {
    const Zone* zone = ZoneOf(statistic.colour, zones);
    std::string levels;
    if (zone != nullptr) {
      levels = ", levels " + std::to_string(zone->first) + (zone->last > zone->first ? ".." + std::to_string(zone->last) : "");
    }
    entries.push_back({zone, statistic.caption + levels + ": " + statistic.text});
  }
  std::stable_sort(entries.begin(), entries.end(), [](const LegendEntry& a, const LegendEntry& b) {
    // A statistic without a zone sorts as level 256, after every real level. The stable sort keeps
    // the filter's order among these and among statistics that share a zone.
    const int first = a.zone ? a.zone->first : kLevels, second = b.zone ? b.zone->first : kLevels;
    return first < second;
  });
  return entries;
}

}  // namespace

void WriteHistogramPicture(const ipm::embed::Histogram& histogram,
                           const std::vector<ipm::embed::StatisticText>& statistics, AtomicOutput& output,
                           const SaveOptions& options) {
  const std::string& path = output.Target();
  const FileFormat format = FormatForPath(path);
  // The canvas is always 8-bit RGB without alpha, so this refuses .pgm, and it does so before any
  // drawing.
  CheckFormatHolds(format, PixelLayout{3, 8, false}, {}, path);
  const std::vector<Zone> zones = Zones(histogram);
  const std::vector<LegendEntry> legend = Legend(statistics, zones);
  // Each legend entry adds one line of 20 pixels, so the picture grows with the number of
  // statistics.
  const int height = kLegendY + static_cast<int>(legend.size()) * kLegendLine + kHistogramTop;
  try {
    Canvas canvas(kWidth, height);
    DrawBars(canvas, histogram);
    DrawAxis(canvas, zones);
    for (std::size_t i = 0; i < legend.size(); ++i) {
      const int y = kLegendY + static_cast<int>(i) * kLegendLine;
      if (legend[i].zone != nullptr) canvas.Fill(kHistogramLeft, y + 2, 12, 12, legend[i].zone->colour);
      canvas.Text(legend[i].text, kHistogramLeft + 20, y, Canvas::Align::kLeft);
    }
    // The picture is written to the temporary path, while the target path is passed along just to
    // name the file in messages.
    SavePictureFile(canvas.Image(), output.TemporaryPath(), format, options, path);
  } catch (const vips::VError& error) {
    throw CliError(path + ": cannot write: " + VipsErrorLine(error));
  }
}

}  // namespace ipmhost
