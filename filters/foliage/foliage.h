// Foliage: strengthens green vegetation in one of three colourings chosen
// from a pop-up of picture swatches, by a strength slider.
#pragma once

#include <cstdint>

#include "foliage_kernel.h"
#include "framework/filter_base.h"
#include "framework/swatch_set.h"

class Foliage : public cFilterBase<Foliage> {
 public:
  static constexpr bool kHasAdvancedTab = false;
  static constexpr int kSwatches = 3;
  static constexpr int kFirstSwatchResource = 3300;

  explicit Foliage(ipmHost* host);

  template <class Level, class Sample>
  int32_t RenderLevel(const ipmRenderRequest& request) const {
    return foliage::Render<Level, Sample>(Host(), request, {strength_, colorVariant_});
  }

  int32_t Strength() const { return strength_; }
  int32_t ColorVariant() const { return colorVariant_; }
  ipmBitmapHandle Swatch(int index) const { return swatches_[index]; }

 private:
  friend cFilterBase<Foliage>;
  int32_t DeclarePictures(int32_t) { return swatches_.Declare(Host()); }

  // The host writes straight into the fields; only the last read is checked,
  // so a failing strength read keeps whatever the host left there.
  int32_t strength_ = kDefault<&Foliage::strength_>;
  int32_t colorVariant_ = kDefault<&Foliage::colorVariant_>;
  // Shared images: they belong to the module and are never freed here.
  cSwatchSet<kSwatches> swatches_{kFirstSwatchResource, ipm::platform::BitmapOwnership::kShared};

 public:
  static constexpr ipm::Control<Foliage> kControls[] = {
      ipm::Slider("slider1val", "@oruVT.Foliage.slider1", ipm::kPercent, {0, 100}, 50, &Foliage::strength_),
      ipm::Popup("popup", "@oruVT.Foliage.slider2", kSwatches, 0, &Foliage::colorVariant_),
  };
};
