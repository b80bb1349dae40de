/*
 * Turns the control values into curves, then into lane tables and render settings; the lane tables
 * are built from the curves, so those come first.
 */
#include "photo_styler_varitone.h"

#include "photo_styler_curves.h"

PhotoStylerVaritone::PhotoStylerVaritone(ipmHost* host) : cFilterBase(host) { BuildRenderState(); }

void PhotoStylerVaritone::BuildTables() {
  photo_styler::BuildInputCurve(inputCurve_, protectShadows_, protectHighlights_);
  photo_styler::BuildStyleCurve(styleCurve_);
}

void PhotoStylerVaritone::BuildRenderState() {
  const int32_t k = photo_styler::StrengthFactor(amount_);
  photo_styler::BuildLaneTables(lanes_, inputCurve_, styleCurve_, style_, k);
  // Holds the address of this object's lanes_, so a copied settings_ still refers to the
  // original's tables until rebuilt.
  settings_ = {inputCurve_.Zero(), styleCurve_.Zero(), style_, k, &lanes_};
}

template <class Level, class Sample>
int32_t PhotoStylerVaritone::RenderLevel(const ipmRenderRequest& request) const {
  return photo_styler::Render<Level, Sample>(Host(), request, settings_);
}
