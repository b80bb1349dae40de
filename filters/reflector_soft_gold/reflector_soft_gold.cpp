#include "reflector_soft_gold.h"

#include <cmath>

namespace {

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

ReflectorSoftGold::ReflectorSoftGold(ipmHost* host) : cFilterBase(host) {}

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

void ReflectorSoftGold::BuildTables() {
  // Neither table depends on a control.
  highlightCurve_.Reset();
  highlightCurve_.SetLinear(256, 100);
  highlightCurve_.Clamp();
  highlightCurve_.Smooth(120);

  contrastCurve_.Reset();
  contrastCurve_.AddContrast(300, 1024);
  contrastCurve_.Clamp();
}

reflector::RenderSettings ReflectorSoftGold::SettingsFor(int32_t width, int32_t height) const {
  return reflector::MakeRenderSettings(highlightCurve_.Zero(), contrastCurve_.Zero(), width, height, lightAngle_,
                                       gradientShift_, gradientSpread_, strength_);
}

int32_t ReflectorSoftGold::RenderBlurred(const ipmRenderRequest& request, Kernel kernel) const {
  ipmHost* host = Host();
  const ipmImageServices* images = host != nullptr ? host->images : nullptr;
  if (images == nullptr) return kStatusNoWorkImage;

  const reflector::RenderSettings settings = SettingsFor(request.source->width, request.source->height);

  // Without its blurred neighbourhood a pixel's gain has no meaning: a render
  // whose work image cannot be made or blurred writes nothing and reports it.
  const WorkImage work(images, request.source, request.rect);
  if (work.Get() == nullptr) return kStatusNoWorkImage;
  const int32_t blurred = images->BlurImage(request.source, work.Get(),
                                            request.scale * kBlurRadiusPerScale, &request.rect);
  if (blurred != 0) return blurred;

  return kernel(host, request, settings, work.Get());
}
