// Graduated Orange: an orange tint strongest on one side of the picture that
// fades across a transition band, with direction, position, softness,
// strength and one of four tint colours; the advanced tab's two sliders
// lighten or darken the tint.
#pragma once

#include <cstdint>

#include "framework/filter_base.h"
#include "framework/tone_curve.h"
#include "graduated_orange_kernel.h"

class GraduatedOrange : public cFilterBase<GraduatedOrange> {
 public:
  static constexpr bool kHasAdvancedTab = true;

  explicit GraduatedOrange(ipmHost* host);

  // The level's kernel with what the last Prepare built (the base's
  // kernel table calls it).
  template <class Level, class Sample>
  int32_t RenderLevel(const ipmRenderRequest& request) const;
  // What the kernels read for `request`: the tables and controls of the last
  // Prepare (or the construction) with the picture's geometry.
  graduated_orange::RenderSettings SettingsFor(const ipmRenderRequest& request) const;

  int32_t Rotation() const { return rotation_; }
  int32_t Position() const { return position_; }
  int32_t Softness() const { return softness_; }
  int32_t Strength() const { return strength_; }
  int32_t ProtectShadows() const { return protectShadows_; }
  int32_t ProtectHighlights() const { return protectHighlights_; }
  int32_t Tint() const { return tint_; }
  const cToneCurve& TransitionCurve() const { return transitionCurve_; }
  const cToneCurve& ToneWeightCurve() const { return toneWeightCurve_; }
  // 0 red, 1 green, 2 blue
  const cToneCurve& OffsetCurve(int channel) const { return offsetCurves_[channel]; }

 private:
  friend cFilterBase<GraduatedOrange>;
  void BuildTables();
  void BuildRenderState();

  // The largest offset magnitude a tint weight (0..2048) can look up.
  int64_t MaxOffsetMagnitude() const;

  // The defaults until the first Prepare reads the controls; the tables start
  // as the identity.
  int32_t rotation_ = kDefault<&GraduatedOrange::rotation_>;
  int32_t position_ = kDefault<&GraduatedOrange::position_>;
  int32_t softness_ = kDefault<&GraduatedOrange::softness_>;
  int32_t strength_ = kDefault<&GraduatedOrange::strength_>;
  int32_t protectShadows_ = kDefault<&GraduatedOrange::protectShadows_>;
  int32_t protectHighlights_ = kDefault<&GraduatedOrange::protectHighlights_>;
  int32_t tint_ = kDefault<&GraduatedOrange::tint_>;
  cToneCurve transitionCurve_;
  cToneCurve toneWeightCurve_;
  cToneCurve offsetCurves_[3];
  int64_t offsetBound_ = 0;  // MaxOffsetMagnitude() of the current tables
  graduated_orange::LaneTables lanes_;

 public:
  static constexpr ipm::Control<GraduatedOrange> kControls[] = {
      ipm::Slider("slider1val", "@oruVT.GraduatedOrange.slider1", ipm::kDegrees, {0, 360}, {100, 250}, 180,
                  &GraduatedOrange::rotation_),
      ipm::Slider("slider2val", "@oruVT.GraduatedOrange.slider2", ipm::kPercent, {0, 100}, {20, 60}, 40,
                  &GraduatedOrange::position_),
      ipm::Slider("slider3val", "@oruVT.GraduatedOrange.slider3", ipm::kPercent, {0, 100}, {5, 50}, 33,
                  &GraduatedOrange::softness_),
      ipm::Slider("slider4val", "@oruVT.GraduatedOrange.slider4", ipm::kPercent, {0, 100}, 75,
                  &GraduatedOrange::strength_),
      ipm::Popup("popup", "@oruVT.GraduatedOrange.slider5", 4, {2000}, 0, &GraduatedOrange::tint_),
      ipm::ProtectShadows(30, &GraduatedOrange::protectShadows_),
      ipm::ProtectHighlights(30, &GraduatedOrange::protectHighlights_),
  };
};
