// Graduated Orange: an orange tint strongest on one side of the picture that
// fades across a transition band, with direction, position, softness,
// strength and one of four tint colours; the advanced tab's two sliders
// lighten or darken the tint.
#pragma once

#include <cstdint>

#include "framework/common_filter.h"
#include "framework/swatch_set.h"
#include "framework/tone_curve.h"

class GraduatedOrange : public ipmCommonFilter {
 public:
  static constexpr int kSwatches = 4;
  static constexpr int kFirstSwatchResource = 2000;

  explicit GraduatedOrange(ipmHost* host);

  int32_t Prepare(ipmRenderRequest* request) override;
  int32_t DeclareParameters() override;
  int32_t GetUIDescription(const char** document) override;

  template <class Level, class Sample>
  static int32_t Kernel(ipmCommonFilter& filter, const ipmRenderRequest& request);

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
  ipmBitmapHandle Swatch(int index) const { return swatches_[index]; }

 private:
  // The largest offset magnitude a tint weight (0..2048) can look up.
  int64_t MaxOffsetMagnitude() const;

  // The defaults until the first Prepare reads the controls; the tables start
  // as the identity.
  int32_t rotation_ = 180;
  int32_t position_ = 40;
  int32_t softness_ = 33;
  int32_t strength_ = 75;
  int32_t protectShadows_ = 30;
  int32_t protectHighlights_ = 30;
  int32_t tint_ = 0;
  cToneCurve transitionCurve_;
  cToneCurve toneWeightCurve_;
  cToneCurve offsetCurves_[3];
  int64_t offsetBound_ = 0;  // MaxOffsetMagnitude() of the current tables
  cSwatchSet<kSwatches> swatches_{kFirstSwatchResource, ipm::platform::BitmapOwnership::kOwned};
};
