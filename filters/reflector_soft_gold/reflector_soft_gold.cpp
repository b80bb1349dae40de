#include "reflector_soft_gold.h"

#include <cmath>
#include <new>

#include "framework/ui/ui_document.h"
#include "module/ipm_registry.h"
#include "reflector_kernel.h"

namespace {

constexpr ipmFilterDescriptor kDescriptor = {
    nullptr, "vt2::ReflectorSoftGold", "Reflector: Soft Gold", "Oru Vivetone 2.0: Traditional", 2};

constexpr ipm::KernelTable kKernels = ipm::MakeKernelTable<ReflectorSoftGold>();

// The blur radius is a fifth of the margin: 20 pixels at full size.
constexpr double kBlurRadiusPerScale = 20.0;
constexpr double kMarginPerScale = 100.0;

// The work image a render blurs the source into, released on every path.
class WorkImage {
 public:
  WorkImage(const ipmImageServices* images, ipmImage* like, const ipmRect& rect)
      : images_(images), image_(images->CreateImage(like, &rect)) {}
  ~WorkImage() {
    if (image_ != nullptr) images_->ReleaseImage(image_);
  }
  WorkImage(const WorkImage&) = delete;
  WorkImage& operator=(const WorkImage&) = delete;

  ipmImage* Get() const { return image_; }

 private:
  const ipmImageServices* images_;
  ipmImage* image_;
};

}  // namespace

IPM_REGISTER_FILTER(ReflectorSoftGold, kDescriptor)

ReflectorSoftGold::ReflectorSoftGold(ipmHost* host) : ipmCommonFilter(host, false, kKernels) {}

int32_t ReflectorSoftGold::DeclareParameters() {
  ipmHost* host = Host();
  const ipmParameterServices* services = host->parameters;
  services->SetParameterDefault(host, "slider1val", kDefaultLightAngle);
  services->SetParameterDefault(host, "slider2val", kDefaultGradientShift);
  services->SetParameterDefault(host, "slider3val", kDefaultGradientSpread);
  return services->SetParameterDefault(host, "slider4val", kDefaultStrength);
}

void ReflectorSoftGold::GetMargins(double scale, int32_t* horizontal, int32_t* vertical) {
  // Five blur radii on every side, truncated toward zero. A scale that is
  // not a number, negative or too large for int32 is limited so that the
  // conversion stays defined; a negative margin would shrink the rectangle.
  const double margin = std::trunc(scale * kMarginPerScale);
  int32_t pixels = 0;
  if (margin >= double(INT32_MAX)) {
    pixels = INT32_MAX;
  } else if (margin > 0) {
    pixels = int32_t(margin);
  }
  *horizontal = pixels;
  *vertical = pixels;
}

int32_t ReflectorSoftGold::GetUIDescription(const char** document) {
  *document = ipm::kModuleUiDocument;
  return 0;
}

int32_t ReflectorSoftGold::Prepare(ipmRenderRequest* request) {
  if (request->rect.height != 0) return 0;
  ipmHost* host = Host();
  const ipmParameterServices* services = host->parameters;
  // Only the last read is checked; the earlier ones write straight into the
  // members, whatever their outcome.
  services->GetParameter(host, "slider1val", &lightAngle_);
  services->GetParameter(host, "slider2val", &gradientShift_);
  services->GetParameter(host, "slider3val", &gradientSpread_);
  const int32_t status = services->GetParameter(host, "slider4val", &strength_);
  if (status != 0) return status;

  // Neither table depends on a control.
  highlightCurve_.Reset();
  highlightCurve_.SetLinear(256, 100);
  highlightCurve_.Clamp();
  highlightCurve_.Smooth(120);

  contrastCurve_.Reset();
  contrastCurve_.AddContrast(300, 1024);
  contrastCurve_.Clamp();
  return 0;
}

template <class Level, class Sample>
int32_t ReflectorSoftGold::Kernel(ipmCommonFilter& filter, const ipmRenderRequest& request) {
  const auto& self = static_cast<const ReflectorSoftGold&>(filter);
  ipmHost* host = filter.Host();
  const ipmImageServices* images = host != nullptr ? host->images : nullptr;
  if (images == nullptr) return kStatusNoWorkImage;

  const reflector::RenderSettings settings = reflector::MakeRenderSettings(
      self.highlightCurve_.Zero(), self.contrastCurve_.Zero(), request.source->width,
      request.source->height, self.lightAngle_, self.gradientShift_, self.gradientSpread_,
      self.strength_);

  // Without its blurred neighbourhood a pixel's gain has no meaning: a render
  // whose work image cannot be made or blurred writes nothing and reports it.
  const WorkImage work(images, request.source, request.rect);
  if (work.Get() == nullptr) return kStatusNoWorkImage;
  const int32_t blurred = images->BlurImage(request.source, work.Get(),
                                            request.scale * kBlurRadiusPerScale, &request.rect);
  if (blurred != 0) return blurred;

  return reflector::Render<Level, Sample>(host, request, settings, work.Get());
}
