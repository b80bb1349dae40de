// Reflector: Soft Gold — a warm, locally adaptive fill light, as from a gold
// reflector held at one side of the subject, falling off linearly across the
// picture along a chosen direction.
#pragma once

#include <cstdint>

#include "framework/filter_base.h"
#include "framework/tone_curve.h"
#include "module/ipm_status.h"
#include "reflector_kernel.h"

class ReflectorSoftGold : public cFilterBase<ReflectorSoftGold> {
 public:
  static constexpr bool kHasAdvancedTab = false;
  // What a render returns when the host gives it no work image to blur into.
  static constexpr int32_t kStatusNoWorkImage = ipm::kStatusNoWorkImage;

  explicit ReflectorSoftGold(ipmHost* host);

  void GetMargins(double scale, int32_t* horizontal, int32_t* vertical) override;

  // The level's kernel with what the last Prepare built (the base's
  // kernel table calls it).
  template <class Level, class Sample>
  int32_t RenderLevel(const ipmRenderRequest& request) const;

  int32_t LightAngle() const { return lightAngle_; }
  int32_t GradientShift() const { return gradientShift_; }
  int32_t GradientSpread() const { return gradientSpread_; }
  int32_t Strength() const { return strength_; }
  const cToneCurve& HighlightCurve() const { return highlightCurve_; }
  const cToneCurve& ContrastCurve() const { return contrastCurve_; }
  // What the kernels read for a picture of `width` x `height`: the tables
  // and controls of the last Prepare (or the construction) with its falloff.
  reflector::RenderSettings SettingsFor(int32_t width, int32_t height) const;

 private:
  friend cFilterBase<ReflectorSoftGold>;
  void BuildTables();
  void BuildRenderState();

  // Blurs the source into a work image and runs `kernel` over both.
  using LevelKernel = int32_t (*)(ipmHost* host, const ipmRenderRequest& request,
                                  const reflector::RenderSettings& settings, ipmImage* workImage);
  int32_t RenderBlurred(const ipmRenderRequest& request, LevelKernel kernel) const;

  // Until the first Prepare the controls hold their defaults and both tables
  // are the identity.
  int32_t lightAngle_ = kDefault<&ReflectorSoftGold::lightAngle_>;
  int32_t gradientShift_ = kDefault<&ReflectorSoftGold::gradientShift_>;
  int32_t gradientSpread_ = kDefault<&ReflectorSoftGold::gradientSpread_>;
  int32_t strength_ = kDefault<&ReflectorSoftGold::strength_>;
  // Per luminance, the share out of 2048 of a pixel's gain that stays at the
  // neutral 100 %; the rest comes from the local fill-light gain.
  cToneCurve highlightCurve_;
  // The S-shaped contrast applied to each gained channel.
  cToneCurve contrastCurve_;
  reflector::LaneTables lanes_;

 public:
  // Light from the first columns, centred falloff of medium length, half
  // strength.
  static constexpr ipm::Control<ReflectorSoftGold> kControls[] = {
      ipm::Slider("slider1val", "@oruVT.ReflectorSoftGold.slider1", ipm::kDegrees, {0, 360}, {20, 330}, 90,
                  &ReflectorSoftGold::lightAngle_),
      ipm::Slider("slider2val", "@oruVT.ReflectorSoftGold.slider2", ipm::kPercent, {0, 100}, {30, 70}, 50,
                  &ReflectorSoftGold::gradientShift_),
      ipm::Slider("slider3val", "@oruVT.ReflectorSoftGold.slider3", ipm::kPercent, {0, 100}, {25, 75}, 50,
                  &ReflectorSoftGold::gradientSpread_),
      ipm::Slider("slider4val", "@oruVT.ReflectorSoftGold.slider4", ipm::kPercent, {0, 100}, 50,
                  &ReflectorSoftGold::strength_),
  };
};
