// What `ipmhost variations` renders: the control it varies, the values it
// takes, and the caption under each rendering.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/embed/filter_host.h"

namespace ipmhost {

// How many values a slider takes over its usual range when none are given.
constexpr int kSliderVariations = 5;

struct Variation {
  int32_t value = 0;
  std::string caption;  // "Style: Warm", "Strength 60 %"
};

struct VariationPlan {
  std::string control;  // the control's own name
  std::vector<Variation> variations;
};

// `vary` is "", "CONTROL" or "CONTROL=V1,V2,..." (each value as --set takes
// it). Without a control: the first pop-up, else the first slider; without
// values: every item of a pop-up, or kSliderVariations values evenly over a
// slider's proposed range (its whole range when it has none). Throws a usage
// CliError for an unknown control, a colour control, a value the control
// does not take, or a filter with nothing to vary.
VariationPlan PlanVariations(const std::string& vary, const std::vector<ipm::embed::ControlInfo>& controls,
                             const std::string& filterName);

// The caption of one rendering: "CAPTION: ITEM" for a pop-up, "CAPTION
// VALUE UNIT" for a slider. The one place that turns a control into the
// words a user reads on the sheet.
std::string VariationCaption(const ipm::embed::ControlInfo& control, int32_t value);

}  // namespace ipmhost
