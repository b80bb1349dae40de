#include "white_neutralizer.h"

#include <new>

#include "framework/ui/ui_document.h"
#include "module/ipm_registry.h"
#include "white_neutralizer_curves.h"
#include "white_neutralizer_kernel.h"

namespace {

constexpr ipmFilterDescriptor kDescriptor = {
    nullptr, "vt2::WhiteNeutralizer", "White Neutralizer", "Oru Vivetone 2.0: Traditional", 2};

constexpr ipm::KernelTable kKernels = ipm::MakeKernelTable<WhiteNeutralizer>();

}  // namespace

IPM_REGISTER_FILTER(WhiteNeutralizer, kDescriptor)

WhiteNeutralizer::WhiteNeutralizer(ipmHost* host) : ipmCommonFilter(host, true, kKernels) {}

int32_t WhiteNeutralizer::DeclareParameters() {
  ipmHost* host = Host();
  const ipmParameterServices* services = host->parameters;
  services->SetParameterDefault(host, "slider1val", 30);
  services->SetParameterDefault(host, "slider2val", 30);
  for (int c = 0; c < 3; ++c) whiteColor_[c] = kDefaultWhite[c];
  services->SetColorParameterDefault(host, "advancedColor1", whiteColor_);
  services->SetParameterDefault(host, "slider1adv", 0);
  return services->SetParameterDefault(host, "slider2adv", 0);
}

int32_t WhiteNeutralizer::GetUIDescription(const char** document) {
  *document = ipm::kModuleUiDocument;
  return 0;
}

int32_t WhiteNeutralizer::Prepare(ipmRenderRequest* request) {
  if (request->rect.height != 0) return 0;
  ipmHost* host = Host();
  const ipmParameterServices* services = host->parameters;
  // Only the last read is checked; the earlier ones write straight into the
  // members, whatever their outcome.
  services->GetParameter(host, "slider1val", &neutralizeAmount_);
  services->GetParameter(host, "slider2val", &balanceAmount_);
  services->GetColorParameter(host, "advancedColor1", whiteColor_);
  services->GetParameter(host, "slider1adv", &protectShadows_);
  const int32_t status = services->GetParameter(host, "slider2adv", &protectHighlights_);
  if (status != 0) return status;

  neutralizer::BuildProtectCurve(protectCurve_, protectShadows_, protectHighlights_);
  const neutralizer::ColorAnalysis analysis = neutralizer::AnalyzeColor(whiteColor_, balanceAmount_);
  neutralizer::BuildBalanceCurve(redBalanceCurve_, analysis.h[0]);
  neutralizer::BuildBalanceCurve(greenBalanceCurve_, analysis.h[1]);
  neutralizer::BuildBalanceCurve(blueBalanceCurve_, analysis.h[2]);
  return 0;
}

template <class Level, class Sample>
int32_t WhiteNeutralizer::Kernel(ipmCommonFilter& filter, const ipmRenderRequest& request) {
  const auto& self = static_cast<const WhiteNeutralizer&>(filter);
  const neutralizer::RenderSettings settings{
      self.protectCurve_.Zero(), self.redBalanceCurve_.Zero(), self.greenBalanceCurve_.Zero(),
      self.blueBalanceCurve_.Zero(), neutralizer::MakePullSettings(self.neutralizeAmount_, self.whiteColor_)};
  return neutralizer::Render<Level, Sample>(filter.Host(), request, settings);
}
