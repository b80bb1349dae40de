// Skylight Filter: a warm cast that grows with brightness, more saturation
// and an S-shaped contrast, mixed over the source by one slider.
#pragma once

#include <cstdint>

#include "framework/filter_base.h"
#include "framework/tone_curve.h"
#include "skylight_kernel.h"

class SkylightFilter : public cFilterBase<SkylightFilter> {
 public:
  static constexpr bool kHasAdvancedTab = false;

  explicit SkylightFilter(ipmHost* host);

  // The level's kernel with what the last Prepare built (the base's
  // kernel table calls it).
  template <class Level, class Sample>
  int32_t RenderLevel(const ipmRenderRequest& request) const;

  int32_t Strength() const { return strength_; }
  const cToneCurve& ContrastCurve() const { return contrastCurve_; }
  const cToneCurve& WarmthCurve() const { return warmthCurve_; }
  // What the kernels read, as the last Prepare (or the construction) left it.
  const skylight::RenderSettings& Settings() const { return settings_; }

 private:
  friend cFilterBase<SkylightFilter>;
  void BuildTables();
  void BuildRenderState();

  // 0, not the control's default, until the first Prepare reads it: a
  // render before it copies the source.
  int32_t strength_ = 0;
  cToneCurve contrastCurve_;
  cToneCurve warmthCurve_;
  // The curves as the kernel's run form reads them, rebuilt with them.
  skylight::RunTables runTables_;
  skylight::RenderSettings settings_ = {};

 public:
  // A failed read keeps the strength as it was.
  static constexpr ipm::Control<SkylightFilter> kControls[] = {
      ipm::KeptOnlyOnSuccess(ipm::Slider("slider1val", "@oruVT.SkylightFilter.slider1", ipm::kPercent,
                                         {0, 100}, {10, 45}, 25, &SkylightFilter::strength_)),
  };
};
