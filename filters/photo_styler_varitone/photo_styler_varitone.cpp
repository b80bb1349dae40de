#include "photo_styler_varitone.h"

#include <new>

#include "framework/pixel_walk.h"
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

PhotoStylerVaritone::PhotoStylerVaritone(ipmHost* host) : ipmCommonFilter(host, true, kKernels) {
  // A swatch that fails to load stays null; the host then shows no picture.
  for (int i = 0; i < kSwatchCount; ++i) {
    swatchBitmaps_[i] = ipm::platform::LoadBitmapResource(kFirstSwatchResource + i,
                                                          ipm::platform::BitmapOwnership::kOwned);
  }
}

PhotoStylerVaritone::~PhotoStylerVaritone() {
  for (ipmBitmapHandle& bitmap : swatchBitmaps_) {
    ipm::platform::DeleteBitmap(bitmap);
    bitmap = nullptr;
  }
}

int32_t PhotoStylerVaritone::DeclareParameters() {
  ipmHost* host = Host();
  if (host == nullptr || host->parameters == nullptr) return 0;
  const ipmParameterServices* services = host->parameters;
  services->SetParameterDefault(host, "slider1val", 90);
  services->SetParameterDefault(host, "popup", 0);
  services->SetParameterDefault(host, "slider1adv", 0);
  services->SetParameterDefault(host, "slider2adv", 0);
  // "popupa1".."popupa7": the last character of "popupa0" becomes the item's digit.
  char name[] = "popupa0";
  int32_t status = 0;
  for (int i = 0; i < kSwatchCount; ++i) {
    name[sizeof name - 2] = char('1' + i);
    status = services->SetImageLabel(host, name, swatchBitmaps_[i]);
  }
  return status;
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
  photo_styler::PixelOp op{self.inputCurve_.Zero(), self.styleCurve_.Zero(), self.style_,
                           photo_styler::StrengthFactor(self.amount_)};
  return ipm::WalkPixels<Level, Sample>(filter.Host(), request, op);
}
