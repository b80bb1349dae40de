// The controls a filter's UI document declares, as far as the conformance
// run sets them: sliders with their range, pop-ups with their item count,
// colour pickers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace conformance {

struct Slider {
  std::string name;
  int32_t minimum = 0;
  int32_t maximum = 0;
};

struct Popup {
  std::string name;
  int32_t items = 0;  // values 0 .. items-1
};

struct UiControls {
  std::vector<Slider> sliders;
  std::vector<Popup> popups;
  std::vector<std::string> colorPickers;
};

// Reads the document dialect the modules write: one element per line.
// Sets `error` and returns false when a slider lacks its range.
bool ParseUiControls(const char* document, UiControls* controls, std::string* error);

}  // namespace conformance
