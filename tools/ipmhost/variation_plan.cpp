/*
 * Works out what a variations run is to render, without rendering anything itself. PlanVariations
 * splits the request at its first '=', settles on a control by name or through DefaultControl, and
 * takes the values from the list given or from DefaultValues. VariationCaption then words each
 * value for the sheet. No state is kept between calls.
 */
#include "variation_plan.h"

#include <algorithm>

#include "cli_error.h"
#include "control_setting.h"

namespace ipmhost {

using ipm::embed::ControlInfo;
using ipm::embed::ControlKind;

namespace {

// The outer loop goes over the kinds, so a pop-up at the end of the list still wins over a slider
// at its start. The pointer refers into `controls` and lasts only as long as that vector is left
// unchanged.
const ControlInfo* DefaultControl(const std::vector<ControlInfo>& controls) {
  for (ControlKind kind : {ControlKind::kPopup, ControlKind::kSlider}) {
    for (const ControlInfo& control : controls) {
      if (control.kind == kind) return &control;
    }
  }
  return nullptr;
}

std::vector<int32_t> DefaultValues(const ControlInfo& control) {
  std::vector<int32_t> values;
  if (control.kind == ControlKind::kPopup) {
    for (int32_t value = control.range.min; value <= control.range.max; ++value) values.push_back(value);
    return values;
  }
  const ipm::embed::IntRange range = control.proposed ? *control.proposed : control.range;
  // Taken in 64 bits, since the width of a range with a negative minimum can exceed int32_t, as
  // can its product with i.
  const int64_t span = int64_t(range.max) - range.min;
  for (int i = 0; i < kSliderVariations; ++i) {
    // The range 0 to 100 gives 0, 25, 50, 75, 100. The range 0 to 2 gives 0, 0, 1, 1, 2, of which
    // 0, 1, 2 remain, since repeats are always neighbours.
    const auto value = static_cast<int32_t>(range.min + span * i / (kSliderVariations - 1));
    if (values.empty() || values.back() != value) values.push_back(value);  // a range narrower than the count
  }
  return values;
}

}  // namespace

VariationPlan PlanVariations(const std::string& vary, const std::vector<ControlInfo>& controls,
                             const std::string& filterName) {
  const std::size_t equals = vary.find('=');
  const std::string name = vary.substr(0, equals);
  const ControlInfo* control = nullptr;
  // "=3" is refused, while an entirely empty request goes on to the default control.
  if (name.empty() && equals != std::string::npos) {
    throw CliError("--vary " + vary + ": expected CONTROL or CONTROL=V1,V2,...", kExitUsage);
  }
  if (name.empty()) {
    control = DefaultControl(controls);
    if (control == nullptr) {
      throw CliError("\"" + filterName + "\" has no pop-up or slider to vary", kExitUsage);
    }
  } else {
    control = &FindControl(name, controls, filterName, "--vary", vary);
  }
  if (control->kind == ControlKind::kColour) {
    throw CliError("--vary " + vary + ": " + control->name + " is a colour control; vary a pop-up or a slider",
                   kExitUsage);
  }
  std::vector<int32_t> values;
  if (equals == std::string::npos) {
    values = DefaultValues(*control);
  } else {
    const std::string list = vary.substr(equals + 1);
    // Stops after the piece that no comma follows, so empty pieces are parsed too: "1,,3" hands on
    // "1", "" and "3". Order and repeats are kept as given.
    for (std::size_t start = 0;;) {
      const std::size_t comma = list.find(',', start);
      const std::string text = list.substr(start, comma == std::string::npos ? comma : comma - start);
      values.push_back(ParseControlSetting(name + "=" + text, controls, filterName, "--vary").value);
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  VariationPlan plan{control->name, {}};
  for (const int32_t value : values) plan.variations.push_back({value, VariationCaption(*control, value)});
  return plan;
}

std::string VariationCaption(const ControlInfo& control, int32_t value) {
  const std::string caption = control.caption.empty() ? control.name : control.caption;
  if (control.kind == ControlKind::kPopup) {
    // "Style: Sepia"; an item without a name shows its number.
    const bool named = value >= 0 && size_t(value) < control.itemNames.size() && !control.itemNames[size_t(value)].empty();
    return caption + ": " + (named ? control.itemNames[size_t(value)] : "item " + std::to_string(value));
  }
  // "Strength 60 %", "Light direction 120°"
  const bool attached = control.unit.empty() || control.unit == "\xC2\xB0";
  // A degree sign, C2 B0 in UTF-8, sits right against the number; other units get a space.
  return caption + " " + std::to_string(value) + (attached ? "" : " ") + control.unit;
}

}  // namespace ipmhost
