// The value-carrying controls of a filter's settings panel, read from the UI
// document the filter hands out: sliders, the pop-up and the colour picker.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ipmhost {

enum class ControlKind { kSlider, kPopup, kColour };

struct IntRange {
  int min = 0;
  int max = 0;
  bool Contains(long value) const { return value >= min && value <= max; }
};

struct UiControl {
  std::string name;        // the name the parameter services use: "slider1val", "popup", "advancedColor1"
  std::string captionKey;  // the text (usually a "@" key) of the control or of the label beside it
  std::string tab;         // the name of its tab: "BasicTab", "AdvancedTab"
  ControlKind kind = ControlKind::kSlider;
  std::string unit;        // "%", "°" or empty
  IntRange range;          // sliders: the document's range; pop-up: 0..items-1
  std::optional<IntRange> proposed;
  std::string gradient;    // "000000-ffffff" when the slider draws one
  std::vector<std::string> items;  // pop-up: the picture of each choice, in order
};

struct UiDescription {
  std::vector<UiControl> controls;  // in document order
  std::string histogramName;        // the histogram widget's name; empty without one
};

// Parses `document`; throws CliError (naming `filterName`) when it is not
// well-formed or a slider's range is missing or not a whole number.
UiDescription ParseUiDescription(const char* document, const std::string& filterName);

const char* KindName(ControlKind kind);

}  // namespace ipmhost
