#include "graduated_orange.h"

#include <algorithm>
#include <new>

#include "framework/ui/ui_document.h"
#include "graduated_orange_curves.h"
#include "graduated_orange_kernel.h"
#include "module/ipm_registry.h"
#include "platform/platform.h"

namespace {

constexpr ipmFilterDescriptor kDescriptor = {
    nullptr, "vt2::GraduatedOrange", "Graduated Orange", "Oru Vivetone 2.0: Traditional", 2};

constexpr ipm::KernelTable kKernels = ipm::MakeKernelTable<GraduatedOrange>();

graduated_orange::RenderSettings MakeSettings(const GraduatedOrange& filter, const ipmRenderRequest& request,
                                              int64_t offsetBound) {
  graduated_orange::RenderSettings s{};
  s.transition = filter.TransitionCurve().Zero();
  s.toneWeight = filter.ToneWeightCurve().Zero();
  for (int c = 0; c < 3; ++c) s.offset[c] = filter.OffsetCurve(c).Zero();
  s.strength = filter.Strength();
  s.geometry =
      graduated_orange::MakeGeometry(request.source->width, request.source->height, filter.Rotation());
  s.firstColumn = request.rect.x;
  // The dither restarts with every request, seeded by its corner.
  s.dither = uint32_t(request.rect.x) + uint32_t(request.rect.y);
  s.fitsInt32 = graduated_orange::FitsInt32(s.geometry, s.strength, offsetBound);
  return s;
}

}  // namespace

IPM_REGISTER_FILTER(GraduatedOrange, kDescriptor)

GraduatedOrange::GraduatedOrange(ipmHost* host) : ipmCommonFilter(host, true, kKernels) {
  offsetBound_ = MaxOffsetMagnitude();
}

int32_t GraduatedOrange::DeclareParameters() {
  const ipmParameterServices* services = Host()->parameters;
  services->SetParameterDefault(Host(), "slider1val", 180);
  services->SetParameterDefault(Host(), "slider2val", 40);
  services->SetParameterDefault(Host(), "slider3val", 33);
  services->SetParameterDefault(Host(), "slider4val", 75);
  services->SetParameterDefault(Host(), "popup", 0);
  services->SetParameterDefault(Host(), "slider1adv", 30);
  services->SetParameterDefault(Host(), "slider2adv", 30);
  return swatches_.Declare(Host());
}

int32_t GraduatedOrange::GetUIDescription(const char** document) {
  *document = ipm::kModuleUiDocument;
  return 0;
}

int32_t GraduatedOrange::Prepare(ipmRenderRequest* request) {
  if (request->rect.height != 0) return 0;
  // The host writes straight into the fields; only the last read is checked,
  // and a failure leaves the tables as they were.
  const ipmParameterServices* services = Host()->parameters;
  services->GetParameter(Host(), "slider1val", &rotation_);
  services->GetParameter(Host(), "slider2val", &position_);
  services->GetParameter(Host(), "slider3val", &softness_);
  services->GetParameter(Host(), "slider4val", &strength_);
  services->GetParameter(Host(), "popup", &tint_);
  services->GetParameter(Host(), "slider1adv", &protectShadows_);
  const int32_t status = services->GetParameter(Host(), "slider2adv", &protectHighlights_);
  if (status != 0) return status;

  using namespace graduated_orange;
  const TintBands bands = MakeTintBands(tint_, protectShadows_, protectHighlights_);
  BuildTransitionCurve(transitionCurve_, position_, softness_);
  BuildToneWeightCurve(toneWeightCurve_);
  for (int c = 0; c < 3; ++c) BuildOffsetCurve(offsetCurves_[c], bands.middle[c], bands.full[c]);
  offsetBound_ = MaxOffsetMagnitude();
  return 0;
}

int64_t GraduatedOrange::MaxOffsetMagnitude() const {
  int64_t bound = 0;
  for (const cToneCurve& curve : offsetCurves_) {
    for (int32_t w = 0; w <= 2048; ++w) {
      const int64_t v = curve[w];
      bound = std::max(bound, v < 0 ? -v : v);
    }
  }
  return bound;
}

template <class Level, class Sample>
int32_t GraduatedOrange::Kernel(ipmCommonFilter& filter, const ipmRenderRequest& request) {
  const auto& self = static_cast<const GraduatedOrange&>(filter);
  return graduated_orange::Render<Level, Sample>(filter.Host(), request,
                                                 MakeSettings(self, request, self.offsetBound_));
}
