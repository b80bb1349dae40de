#include "foliage.h"

#include <new>

#include "foliage_kernel.h"
#include "framework/ui/ui_document.h"
#include "module/ipm_registry.h"
#include "platform/platform.h"

namespace {

constexpr ipmFilterDescriptor kDescriptor = {
    nullptr, "vt2::Foliage", "Foliage", "Oru Vivetone 2.0: Stylizing", 2};

constexpr ipm::KernelTable kKernels = ipm::MakeKernelTable<Foliage>();

}  // namespace

IPM_REGISTER_FILTER(Foliage, kDescriptor)

Foliage::Foliage(ipmHost* host) : ipmCommonFilter(host, false, kKernels) {}

int32_t Foliage::DeclareParameters() {
  const ipmParameterServices* services = Host()->parameters;
  services->SetParameterDefault(Host(), "slider1val", 50);
  services->SetParameterDefault(Host(), "popup", 0);
  return swatches_.Declare(Host());
}

int32_t Foliage::GetUIDescription(const char** document) {
  *document = ipm::kModuleUiDocument;
  return 0;
}

int32_t Foliage::Prepare(ipmRenderRequest* request) {
  if (request->rect.height != 0) return 0;
  // The host writes straight into the fields; only the last read is checked,
  // so a failing strength read keeps whatever the host left there.
  const ipmParameterServices* services = Host()->parameters;
  services->GetParameter(Host(), "slider1val", &strength_);
  return services->GetParameter(Host(), "popup", &colorVariant_);
}

template <class Level, class Sample>
int32_t Foliage::Kernel(ipmCommonFilter& filter, const ipmRenderRequest& request) {
  const auto& self = static_cast<const Foliage&>(filter);
  return foliage::Render<Level, Sample>(filter.Host(), request, {self.strength_, self.colorVariant_});
}
