// Reflector: Soft Gold — a warm, locally adaptive fill light, as from a gold
// reflector held at one side of the subject, falling off linearly across the
// picture along a chosen direction.
#pragma once

#include <cstdint>

#include "framework/common_filter.h"
#include "module/ipm_status.h"
#include "framework/tone_curve.h"

class ReflectorSoftGold : public ipmCommonFilter {
 public:
  // The controls' defaults: light from the first columns, centred falloff of
  // medium length, half strength.
  static constexpr int32_t kDefaultLightAngle = 90;
  static constexpr int32_t kDefaultGradientShift = 50;
  static constexpr int32_t kDefaultGradientSpread = 50;
  static constexpr int32_t kDefaultStrength = 50;

  // What a render returns when the host gives it no work image to blur into.
  static constexpr int32_t kStatusNoWorkImage = ipm::kStatusNoWorkImage;

  explicit ReflectorSoftGold(ipmHost* host);

  int32_t Prepare(ipmRenderRequest* request) override;
  int32_t DeclareParameters() override;
  void GetMargins(double scale, int32_t* horizontal, int32_t* vertical) override;
  int32_t GetUIDescription(const char** document) override;

  template <class Level, class Sample>
  static int32_t Kernel(ipmCommonFilter& filter, const ipmRenderRequest& request);

  int32_t LightAngle() const { return lightAngle_; }
  int32_t GradientShift() const { return gradientShift_; }
  int32_t GradientSpread() const { return gradientSpread_; }
  int32_t Strength() const { return strength_; }
  const cToneCurve& HighlightCurve() const { return highlightCurve_; }
  const cToneCurve& ContrastCurve() const { return contrastCurve_; }

 private:
  // Until the first Prepare the controls hold their defaults and both tables
  // are the identity.
  int32_t lightAngle_ = kDefaultLightAngle;
  int32_t gradientShift_ = kDefaultGradientShift;
  int32_t gradientSpread_ = kDefaultGradientSpread;
  int32_t strength_ = kDefaultStrength;
  // Per luminance, the share out of 2048 of a pixel's gain that stays at the
  // neutral 100 %; the rest comes from the local fill-light gain.
  cToneCurve highlightCurve_;
  // The S-shaped contrast applied to each gained channel.
  cToneCurve contrastCurve_;
};
