// Skylight Filter: a warm cast that grows with brightness, more saturation
// and an S-shaped contrast, mixed over the source by one slider.
#pragma once

#include <cstdint>

#include "framework/common_filter.h"
#include "framework/tone_curve.h"
#include "skylight_kernel.h"

class SkylightFilter : public ipmCommonFilter {
 public:
  explicit SkylightFilter(ipmHost* host);

  int32_t Prepare(ipmRenderRequest* request) override;
  int32_t DeclareParameters() override;
  int32_t GetUIDescription(const char** document) override;

  template <class Level, class Sample>
  static int32_t Kernel(ipmCommonFilter& filter, const ipmRenderRequest& request);

  int32_t Strength() const { return strength_; }
  const cToneCurve& ContrastCurve() const { return contrastCurve_; }
  const cToneCurve& WarmthCurve() const { return warmthCurve_; }

 private:
  // Until the first Prepare the weight is 0: a render copies the source.
  int32_t strength_ = 0;
  cToneCurve contrastCurve_;
  cToneCurve warmthCurve_;
  // The curves as the kernel's run form reads them, rebuilt with them.
  skylight::RunTables runTables_;
};
