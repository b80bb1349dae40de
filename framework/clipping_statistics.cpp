/*
 * Adds up the three channel counts of each of the 256 levels, then overwrites them with the
 * level's bar colour. A histogram can therefore pass through only once: a second pass would add up
 * colours instead of counts. Levels 11 to 246 lie in no zone, yet count toward the total and get
 * black bars.
 */
#include "framework/clipping_statistics.h"

#include <cstdio>

namespace ipm {
namespace {

struct Zone {
  int first, last;
  double red, green, blue;
};

// Indexed by StatisticsZone.
constexpr Zone kZones[4] = {
    {252, 255, 240 / 256.0, 0, 0},                     // specular highlights
    {0, 3, 56 / 256.0, 146 / 256.0, 25 / 256.0},       // pure black shadows
    {4, 10, 248 / 256.0, 186 / 256.0, 16 / 256.0},     // shadow detail
    {247, 251, 23 / 256.0, 83 / 256.0, 204 / 256.0},   // highlight detail
};

const Zone* ZoneOf(int level) {
  for (const Zone& zone : kZones) {
    if (level >= zone.first && level <= zone.last) return &zone;
  }
  return nullptr;
}

}  // namespace

void ComputeClippingStatistics(ipmHistogram* h, char texts[4][32]) {
  double sums[4] = {};
  double total = 0;
  for (int i = 0; i < 256; ++i) {
    const double n = h->green[i] + h->red[i] + h->blue[i];
    h->combined[i] = n;
    total += n;
    const Zone* zone = ZoneOf(i);
    if (zone != nullptr) {
      // The offset within kZones is the zone's index: level 253 adds to sums[0].
      sums[zone - kZones] += n;
      h->red[i] = zone->red;
      h->green[i] = zone->green;
      h->blue[i] = zone->blue;
    } else {
      h->red[i] = h->green[i] = h->blue[i] = 0;
    }
  }
  for (int zone = 0; zone < 4; ++zone) {
    // Without any count the shares are undefined: they read 0.0%.
    const double percent = total > 0 ? 100 * sums[zone] / total : 0.0;
    // 5 counts of 200 read "2.5%".
    std::snprintf(texts[zone], 32, "%.1f%%", percent);
  }
}

}  // namespace ipm
