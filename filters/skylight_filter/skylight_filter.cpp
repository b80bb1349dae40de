#include "skylight_filter.h"

#include <new>

#include "framework/ui/ui_document.h"
#include "module/ipm_registry.h"

namespace {

constexpr ipmFilterDescriptor kDescriptor = {
    nullptr, "vt2::SkylightFilter", "Skylight Filter", "Oru Vivetone 2.0: Traditional", 2};

constexpr ipm::KernelTable kKernels = ipm::MakeKernelTable<SkylightFilter>();

}  // namespace

IPM_REGISTER_FILTER(SkylightFilter, kDescriptor)

SkylightFilter::SkylightFilter(ipmHost* host) : ipmCommonFilter(host, false, kKernels) {
  runTables_.Build(contrastCurve_, warmthCurve_);
}

int32_t SkylightFilter::DeclareParameters() {
  return Host()->parameters->SetParameterDefault(Host(), "slider1val", 25);
}

int32_t SkylightFilter::GetUIDescription(const char** document) {
  *document = ipm::kModuleUiDocument;
  return 0;
}

int32_t SkylightFilter::Prepare(ipmRenderRequest* request) {
  if (request->rect.height != 0) return 0;
  int32_t strength = strength_;
  const int32_t status = Host()->parameters->GetParameter(Host(), "slider1val", &strength);
  if (status != 0) return status;
  strength_ = strength;

  contrastCurve_.Reset();
  contrastCurve_.AddContrast(60, 1100);
  contrastCurve_.Clamp();

  warmthCurve_.Reset();
  warmthCurve_.SetLinear(0, 105);
  warmthCurve_.Clamp();
  warmthCurve_.Smooth(60);
  runTables_.Build(contrastCurve_, warmthCurve_);
  return 0;
}

template <class Level, class Sample>
int32_t SkylightFilter::Kernel(ipmCommonFilter& filter, const ipmRenderRequest& request) {
  const auto& self = static_cast<const SkylightFilter&>(filter);
  const int32_t weight = skylight::MixWeight(self.strength_);
  const skylight::RenderSettings settings{self.contrastCurve_.Zero(), self.warmthCurve_.Zero(), weight,
                                          128 - weight, &self.runTables_};
  return skylight::Render<Level, Sample>(filter.Host(), request, settings);
}
