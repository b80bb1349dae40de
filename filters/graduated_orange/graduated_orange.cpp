/*
 * Turns the controls into curves and derived limits, then packs them for each render request.
 * BuildTables fills the curves from the control fields; BuildRenderState reads those finished
 * curves, so it has to run again after every rebuild. SettingsFor adds what depends on the
 * request, and RenderLevel passes the result to the kernel.
 */
#include "graduated_orange.h"

#include <algorithm>

#include "graduated_orange_curves.h"

// Derives the bound and lane tables from the initial curves, so SettingsFor has matching state
// even before BuildTables has run.
GraduatedOrange::GraduatedOrange(ipmHost* host) : cFilterBase(host) { BuildRenderState(); }

void GraduatedOrange::BuildTables() {
  using namespace graduated_orange;
  const TintBands bands = MakeTintBands(tint_, protectShadows_, protectHighlights_);
  BuildTransitionCurve(transitionCurve_, position_, softness_);
  BuildToneWeightCurve(toneWeightCurve_);
  for (int c = 0; c < 3; ++c) BuildOffsetCurve(offsetCurves_[c], bands.middle[c], bands.full[c]);
}

void GraduatedOrange::BuildRenderState() {
  offsetBound_ = MaxOffsetMagnitude();
  graduated_orange::BuildLaneTables(lanes_, transitionCurve_, toneWeightCurve_, offsetCurves_, strength_);
}

int64_t GraduatedOrange::MaxOffsetMagnitude() const {
  int64_t bound = 0;
  for (const cToneCurve& curve : offsetCurves_) {
    for (int32_t w = 0; w <= 2048; ++w) {
      // Widened to 64 bits first, so negating INT32_MIN cannot overflow.
      const int64_t v = curve[w];
      bound = std::max(bound, v < 0 ? -v : v);
    }
  }
  return bound;
}

graduated_orange::RenderSettings GraduatedOrange::SettingsFor(const ipmRenderRequest& request) const {
  graduated_orange::RenderSettings s{};
  s.transition = transitionCurve_.Zero();
  s.toneWeight = toneWeightCurve_.Zero();
  for (int c = 0; c < 3; ++c) s.offset[c] = offsetCurves_[c].Zero();
  s.strength = strength_;
  s.geometry = graduated_orange::MakeGeometry(request.source->width, request.source->height, rotation_);
  s.firstColumn = request.rect.x;
  // The dither restarts with every request, seeded by its corner.
  s.dither = uint32_t(request.rect.x) + uint32_t(request.rect.y);
  s.fitsInt32 = graduated_orange::FitsInt32(s.geometry, s.strength, offsetBound_);
  // Borrowed, not copied: the settings must not outlive this object or a rebuild of its tables.
  s.lanes = &lanes_;
  return s;
}

template <class Level, class Sample>
int32_t GraduatedOrange::RenderLevel(const ipmRenderRequest& request) const {
  return graduated_orange::Render<Level, Sample>(Host(), request, SettingsFor(request));
}
