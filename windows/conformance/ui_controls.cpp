/*
 * Scans a UI document line by line with substring searches instead of an XML parser. A slider is
 * gathered over several lines and stored at its closing tag, while pop-up items and colour pickers
 * are handled on the line where they appear. Each line takes at most one branch, so the order of
 * the tests matters.
 */
#include "ui_controls.h"

#include <cstdlib>
#include <sstream>

namespace conformance {
namespace {

// The value of attribute `name` in `line`, or "" when absent.
std::string Attribute(const std::string& line, const char* name) {
  // The leading space keeps "name" from matching inside a longer attribute such as "filename".
  const std::string key = std::string(" ") + name + "=\"";
  const size_t at = line.find(key);
  if (at == std::string::npos) return "";
  const size_t begin = at + key.size();
  const size_t end = line.find('"', begin);
  return end == std::string::npos ? "" : line.substr(begin, end - begin);
}

// The integer between <tag> and </tag> in `line`, if the line holds the tag.
bool Content(const std::string& line, const char* tag, int32_t* value) {
  // For "<minvalue>-20</minvalue>" strtol starts after the tag and stops at the next "<", giving
  // -20; text without digits gives 0.
  const std::string open = std::string("<") + tag + ">";
  const size_t at = line.find(open);
  if (at == std::string::npos) return false;
  *value = int32_t(std::strtol(line.c_str() + at + open.size(), nullptr, 10));
  return true;
}

}  // namespace

bool ParseUiControls(const char* document, UiControls* controls, std::string* error) {
  *controls = UiControls{};
  if (document == nullptr) {
    *error = "no UI document";
    return false;
  }
  std::istringstream lines{std::string(document)};
  std::string line;
  bool inSlider = false, haveMin = false, haveMax = false;
  Slider slider;
  while (std::getline(lines, line)) {
    if (line.find("<slider") != std::string::npos) {
      inSlider = true;
      // Flags are needed because 0 is a valid bound and cannot mean "missing".
      haveMin = haveMax = false;
      slider = Slider{};
    } else if (inSlider && line.find("</slider>") != std::string::npos) {
      inSlider = false;
      if (slider.name.empty() || !haveMin || !haveMax) {
        *error = "slider '" + slider.name + "' without name or range";
        return false;
      }
      controls->sliders.push_back(slider);
    } else if (inSlider && line.find("<textitem") != std::string::npos) {
      slider.name = Attribute(line, "name");
    } else if (inSlider && Content(line, "minvalue", &slider.minimum)) {
      haveMin = true;
    } else if (inSlider && Content(line, "maxvalue", &slider.maximum)) {
      haveMax = true;
    } else if (line.find("<imageitem") != std::string::npos) {
      // Every item of one pop-up carries the pop-up's name.
      const std::string name = Attribute(line, "name");
      // Only the last pop-up is compared, so items group by adjacency: three neighbouring items
      // with one name make a single entry with a count of 3.
      if (controls->popups.empty() || controls->popups.back().name != name) {
        controls->popups.push_back(Popup{name, 0});
      }
      ++controls->popups.back().items;
    } else if (line.find("<colorpicker") != std::string::npos) {
      controls->colorPickers.push_back(Attribute(line, "name"));
    }
  }
  return true;
}

}  // namespace conformance
