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

// floor(x / d) = (x * Reciprocal(d)) >> 33 for every x below 2^33 / 2051
// (4188302) and d in 4..2051: the error of the rounded-up reciprocal is
// below d, so x times it stays below 2^33.
uint32_t Reciprocal(int32_t d) { return uint32_t(((uint64_t(1) << 33) + uint64_t(d) - 1) / uint64_t(d)); }

}  // namespace

void reflector::BuildLaneTables(LaneTables& lanes, const RenderSettings& s) {
  lanes.usable = s.maxGain >= 100 && s.maxGain <= 800 && s.opacityStrength >= 0 && s.opacityStrength <= 100;
  for (int32_t l = 0; l <= ipm::kWorkMax && lanes.usable; ++l) {
    const int32_t h = s.highlight[l];
    lanes.usable = h >= 0 && h <= kFullWeight;
    lanes.byLuminance[l] = Reciprocal(l + 4) | uint64_t(uint32_t(h)) << 32;
  }
  for (int32_t i = 0; i < LaneTables::kContrastEntries && lanes.usable; ++i) {
    const int32_t v = s.contrast[i + kLiftedMin];
    lanes.usable = v >= 0 && v <= ipm::kWorkMax;
    lanes.contrast[i] = int16_t(v);
  }
  if (!lanes.usable) return;
  for (int32_t i = 0; i < LaneTables::kDivisors; ++i) lanes.reciprocal[i] = i >= 4 ? Reciprocal(i) : 0;
  for (int32_t u = 0; u < 256; ++u) lanes.byBlurredSample[u] = Reciprocal(8 * u + 4);
  // With q1 >= ceil(k * 2051 / 100), 100 q1 / (L + 4) >= k for every L.
  lanes.quotientCap = (s.maxGain * (ipm::kWorkMax + 4) + 99) / 100;
}

ReflectorSoftGold::ReflectorSoftGold(ipmHost* host) : cFilterBase(host) { BuildRenderState(); }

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

void ReflectorSoftGold::BuildRenderState() {
  const reflector::RenderSettings tables{highlightCurve_.Zero(), contrastCurve_.Zero(),
                                         reflector::MaxGain(strength_), reflector::OpacityStrength(strength_),
                                         {}, nullptr};
  reflector::BuildLaneTables(lanes_, tables);
}

reflector::RenderSettings ReflectorSoftGold::SettingsFor(int32_t width, int32_t height) const {
  reflector::RenderSettings s =
      reflector::MakeRenderSettings(highlightCurve_.Zero(), contrastCurve_.Zero(), width, height, lightAngle_,
                                    gradientShift_, gradientSpread_, strength_);
  s.lanes = &lanes_;
  return s;
}

int32_t ReflectorSoftGold::RenderBlurred(const ipmRenderRequest& request, LevelKernel kernel) const {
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

template <class Level, class Sample>
int32_t ReflectorSoftGold::RenderLevel(const ipmRenderRequest& request) const {
  return RenderBlurred(request, &reflector::Render<Level, Sample>);
}
