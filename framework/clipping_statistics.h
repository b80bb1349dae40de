// The clipping statistics of the advanced tab: combined histogram counts, the
// share of the picture in four zones at the ends of the tonal range, and the
// colour of each level's bar.
#pragma once

#include "module/ipm_records.h"

namespace ipm {

enum StatisticsZone { kZoneRed = 0, kZoneGreen = 1, kZoneOrange = 2, kZoneBlue = 3 };

// Fills the combined counts, overwrites the three channel arrays with the bar
// colours, and formats each zone's share as "%.1f%%" into texts[zone]. An
// empty histogram (total 0) reads "0.0%" in every zone.
void ComputeClippingStatistics(ipmHistogram* histogram, char texts[4][32]);

}  // namespace ipm
