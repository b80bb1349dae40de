// Photo Styler: Varitone — re-tones the picture into one of seven
// colour-toned styles with adjustable colour strength; the advanced tab's
// sliders protect shadows and highlights through the input curve.
#pragma once

#include <cstdint>

#include "framework/filter_base.h"
#include "framework/tone_curve.h"
#include "photo_styler_kernel.h"

class PhotoStylerVaritone : public cFilterBase<PhotoStylerVaritone> {
 public:
  static constexpr bool kHasAdvancedTab = true;

  explicit PhotoStylerVaritone(ipmHost* host);

  // The level's kernel with what the last Prepare built (the base's
  // kernel table calls it).
  template <class Level, class Sample>
  int32_t RenderLevel(const ipmRenderRequest& request) const;

  int32_t Amount() const { return amount_; }
  int32_t ProtectShadows() const { return protectShadows_; }
  int32_t ProtectHighlights() const { return protectHighlights_; }
  int32_t Style() const { return style_; }
  const cToneCurve& InputCurve() const { return inputCurve_; }
  const cToneCurve& StyleCurve() const { return styleCurve_; }
  // What the kernels read, as the last Prepare (or the construction) left it.
  const photo_styler::RenderSettings& Settings() const { return settings_; }

 private:
  friend cFilterBase<PhotoStylerVaritone>;
  void BuildTables();
  void BuildRenderState();

  // The host's last values, not limited to the sliders' ranges. Until the
  // first Prepare all four are 0 and both tables the identity.
  int32_t amount_ = 0;
  int32_t protectShadows_ = 0;
  int32_t protectHighlights_ = 0;
  int32_t style_ = 0;
  cToneCurve inputCurve_;
  cToneCurve styleCurve_;
  photo_styler::LaneTables lanes_;
  photo_styler::RenderSettings settings_ = {};

 public:
  static constexpr ipm::Control<PhotoStylerVaritone> kControls[] = {
      ipm::Slider("slider1val", "@oruVT.PhotoStylerVaritone.slider1", ipm::kPercent, {0, 100}, {20, 90}, 90,
                  &PhotoStylerVaritone::amount_),
      // One item per style, pictured by resources 2500..2506.
      ipm::Popup("popup", "@oruVT.PhotoStylerVaritone.slider2", photo_styler::kStyleCount, {2500}, 0,
                 &PhotoStylerVaritone::style_),
      ipm::ProtectShadows(0, &PhotoStylerVaritone::protectShadows_),
      ipm::ProtectHighlights(0, &PhotoStylerVaritone::protectHighlights_),
  };
};
