#include "photo_styler_varitone.h"

#include <new>

#include "framework/ui/ui_document.h"
#include "module/ipm_registry.h"
#include "photo_styler_curves.h"
#include "platform/platform.h"

namespace {

constexpr ipmFilterDescriptor kDescriptor = {
    nullptr, "vt2::PhotoStylerVaritone", "Photo Styler: Varitone", "Oru Vivetone 2.0: Stylizing", 2};

constexpr ipm::KernelTable kKernels = ipm::MakeKernelTable<PhotoStylerVaritone>();

}  // namespace

IPM_REGISTER_FILTER(PhotoStylerVaritone, kDescriptor)

PhotoStylerVaritone::PhotoStylerVaritone(ipmHost* host) : ipmCommonFilter(host, true, kKernels) {}

int32_t PhotoStylerVaritone::DeclareParameters() {
  ipmHost* host = Host();
  if (host == nullptr || host->parameters == nullptr) return 0;
  const ipmParameterServices* services = host->parameters;
  services->SetParameterDefault(host, "slider1val", 90);
  services->SetParameterDefault(host, "popup", 0);
  services->SetParameterDefault(host, "slider1adv", 0);
  services->SetParameterDefault(host, "slider2adv", 0);
  return swatchBitmaps_.Declare(host);
}

int32_t PhotoStylerVaritone::GetUIDescription(const char** document) {
  *document = ipm::kModuleUiDocument;
  return 0;
}

int32_t PhotoStylerVaritone::Prepare(ipmRenderRequest* request) {
  if (request == nullptr || request->rect.height != 0) return 0;
  ipmHost* host = Host();
  if (host == nullptr || host->parameters == nullptr) return 0;
  const ipmParameterServices* services = host->parameters;
  // Only the last read decides; the values already read are kept either way.
  services->GetParameter(host, "slider1val", &amount_);
  services->GetParameter(host, "popup", &style_);
  services->GetParameter(host, "slider1adv", &protectShadows_);
  const int32_t status = services->GetParameter(host, "slider2adv", &protectHighlights_);
  if (status != 0) return status;

  photo_styler::BuildInputCurve(inputCurve_, protectShadows_, protectHighlights_);
  photo_styler::BuildStyleCurve(styleCurve_);
  return 0;
}

template <class Level, class Sample>
int32_t PhotoStylerVaritone::Kernel(ipmCommonFilter& filter, const ipmRenderRequest& request) {
  const auto& self = static_cast<const PhotoStylerVaritone&>(filter);
  const photo_styler::RenderSettings settings{self.inputCurve_.Zero(), self.styleCurve_.Zero(), self.style_,
                                              photo_styler::StrengthFactor(self.amount_)};
  return photo_styler::Render<Level, Sample>(filter.Host(), request, settings);
}
