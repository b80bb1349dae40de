/*
 * Turns the strength and two fixed curves into kernel settings; the curves come first, since the
 * settings point into them.
 */
#include "skylight_filter.h"

SkylightFilter::SkylightFilter(ipmHost* host) : cFilterBase(host) { BuildRenderState(); }

void SkylightFilter::BuildTables() {
  contrastCurve_.Reset();
  contrastCurve_.AddContrast(60, 1100);
  contrastCurve_.Clamp();

  warmthCurve_.Reset();
  warmthCurve_.SetLinear(0, 105);
  warmthCurve_.Clamp();
  warmthCurve_.Smooth(60);
}

void SkylightFilter::BuildRenderState() {
  runTables_.Build(contrastCurve_, warmthCurve_);
  // Strength 25 gives 25 * 128 / 100 = 32, leaving 96 for the source.
  const int32_t weight = skylight::MixWeight(strength_);
  settings_ = {contrastCurve_.Zero(), warmthCurve_.Zero(), weight, 128 - weight, &runTables_};
}

template <class Level, class Sample>
int32_t SkylightFilter::RenderLevel(const ipmRenderRequest& request) const {
  return skylight::Render<Level, Sample>(Host(), request, settings_);
}
