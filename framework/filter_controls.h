// A filter's controls, each stated once: name, kind, default, range, text
// key and the member it fills, in the order in which DeclareParameters
// declares them and Prepare reads them (cFilterBase, framework/filter_base.h).
// The settings panel's document states them again for the host; a test
// holds every table against its filter's document.
//
//   static constexpr ipm::Control<Foliage> kControls[] = {
//       ipm::Slider("slider1val", "@oruVT.Foliage.slider1", ipm::kPercent, {0, 100}, 50,
//                   &Foliage::strength_),
//       ipm::Popup("popup", "@oruVT.Foliage.slider2", 3, {3300, kShared}, 0, &Foliage::colorVariant_),
//   };
#pragma once

#include <cstdint>

#include "module/ipm_records.h"
#include "platform/platform.h"

namespace ipm {

constexpr const char* kPercent = "%";
constexpr const char* kDegrees = "\xC2\xB0";  // the degree sign in UTF-8

enum class ControlKind : uint8_t {
  kSlider,  // an integer in a range
  kPopup,   // the index of the chosen item, 0 .. items - 1
  kColor,   // three doubles, red, green, blue, each 0..1
};

// How a read reaches its member.
enum class ReadInto : uint8_t {
  kMember,           // the host writes straight into the member, whatever its answer
  kMemberOnSuccess,  // the member takes the value only when the read succeeds
};

struct ValueRange {
  int32_t min = 0;
  int32_t max = 0;
};

// The pictures of a pop-up's items: bitmap resources firstResource ..
// firstResource + items - 1, loaded with the filter (cSwatchSet).
struct ItemPictures {
  int32_t firstResource = 0;
  platform::BitmapOwnership ownership = platform::BitmapOwnership::kOwned;
};

template <class Filter>
struct Control {
  const char* name;
  ControlKind kind;
  // The slider's caption, or that of the label beside a pop-up or picker.
  const char* textKey;
  const char* unit = "";       // sliders
  ValueRange range = {};       // sliders; pop-ups 0 .. items - 1
  bool hasProposed = false;    // sliders: the sub-range the host marks as usual
  ValueRange proposed = {};
  int32_t defaultValue = 0;    // sliders and pop-ups
  int32_t Filter::*value = nullptr;
  const double* defaultColor = nullptr;  // colours: red, green, blue
  double (Filter::*color)[3] = nullptr;
  ItemPictures pictures = {};             // pop-ups
  ReadInto read = ReadInto::kMember;

  constexpr int32_t Items() const { return range.max - range.min + 1; }
};

template <class Filter>
constexpr Control<Filter> Slider(const char* name, const char* textKey, const char* unit, ValueRange range,
                                 int32_t defaultValue, int32_t Filter::*value) {
  Control<Filter> c{name, ControlKind::kSlider, textKey};
  c.unit = unit;
  c.range = range;
  c.defaultValue = defaultValue;
  c.value = value;
  return c;
}

template <class Filter>
constexpr Control<Filter> Slider(const char* name, const char* textKey, const char* unit, ValueRange range,
                                 ValueRange proposed, int32_t defaultValue, int32_t Filter::*value) {
  Control<Filter> c = Slider(name, textKey, unit, range, defaultValue, value);
  c.hasProposed = true;
  c.proposed = proposed;
  return c;
}

// A pop-up of `items` picture items, all named `name`, showing `pictures`.
template <class Filter>
constexpr Control<Filter> Popup(const char* name, const char* labelKey, int32_t items, ItemPictures pictures,
                                int32_t defaultValue, int32_t Filter::*value) {
  Control<Filter> c{name, ControlKind::kPopup, labelKey};
  c.range = {0, items - 1};
  c.pictures = pictures;
  c.defaultValue = defaultValue;
  c.value = value;
  return c;
}

template <class Filter>
constexpr Control<Filter> Color(const char* name, const char* labelKey, const double (&defaultColor)[3],
                                double (Filter::*color)[3]) {
  Control<Filter> c{name, ControlKind::kColor, labelKey};
  c.defaultColor = defaultColor;
  c.color = color;
  return c;
}

// The two sliders of the advanced tab (framework/ui/advanced_tab_page.xml).
template <class Filter>
constexpr Control<Filter> ProtectShadows(int32_t defaultValue, int32_t Filter::*value) {
  return Slider("slider1adv", "@oruVT.AdvancedTab.SliderProtectShadows", kPercent, {0, 100}, defaultValue,
                value);
}
template <class Filter>
constexpr Control<Filter> ProtectHighlights(int32_t defaultValue, int32_t Filter::*value) {
  return Slider("slider2adv", "@oruVT.AdvancedTab.SliderProtectHighlights", kPercent, {0, 100},
                defaultValue, value);
}

// The control read with ReadInto::kMemberOnSuccess.
template <class Filter>
constexpr Control<Filter> KeptOnlyOnSuccess(Control<Filter> c) {
  c.read = ReadInto::kMemberOnSuccess;
  return c;
}

// Calls `call` for each control in the table's order and returns the last
// call's result; the others are not examined.
template <class Filter, size_t N, class Call>
int32_t EachControl(const Control<Filter> (&controls)[N], Call call) {
  int32_t status = 0;
  for (const Control<Filter>& c : controls) status = call(c);
  return status;
}

// Declares every control with its default; a colour's member takes the
// default first and is handed over.
template <class Filter, size_t N>
int32_t DeclareControls(ipmHost* host, Filter& filter, const Control<Filter> (&controls)[N]) {
  const ipmParameterServices* services = host->parameters;
  return EachControl(controls, [&](const Control<Filter>& c) {
    if (c.kind != ControlKind::kColor) return services->SetParameterDefault(host, c.name, c.defaultValue);
    double* color = filter.*c.color;
    for (int i = 0; i < 3; ++i) color[i] = c.defaultColor[i];
    return services->SetColorParameterDefault(host, c.name, color);
  });
}

// Reads every control into its member.
template <class Filter, size_t N>
int32_t ReadControls(ipmHost* host, Filter& filter, const Control<Filter> (&controls)[N]) {
  const ipmParameterServices* services = host->parameters;
  return EachControl(controls, [&](const Control<Filter>& c) {
    if (c.kind == ControlKind::kColor) return services->GetColorParameter(host, c.name, filter.*c.color);
    if (c.read == ReadInto::kMember) return services->GetParameter(host, c.name, &(filter.*c.value));
    int32_t value = filter.*c.value;
    const int32_t status = services->GetParameter(host, c.name, &value);
    if (status == 0) filter.*c.value = value;
    return status;
  });
}

// The pictures of the pop-up's items and how many there are: none for a
// filter without a pop-up (a filter has one at most, its pictures are
// "popupa1" and up).
struct PopupPictures {
  ItemPictures pictures;
  int32_t count = 0;
};
template <class Filter, size_t N>
constexpr PopupPictures PopupPicturesOf(const Control<Filter> (&controls)[N]) {
  for (const Control<Filter>& c : controls) {
    if (c.kind == ControlKind::kPopup) return {c.pictures, c.Items()};
  }
  return {};
}

// The default of the control that fills `member`: the start value of
// members that begin at their control's default.
template <class Filter, size_t N>
constexpr int32_t DefaultOf(const Control<Filter> (&controls)[N], int32_t Filter::*member) {
  for (const Control<Filter>& c : controls) {
    if (c.value == member) return c.defaultValue;
  }
  // Not a constant expression: a member no control fills fails to compile.
  return throw "no control fills this member", 0;
}

}  // namespace ipm
