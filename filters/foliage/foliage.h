// Foliage: strengthens green vegetation in one of three colourings chosen
// from a pop-up of picture swatches, by a strength slider.
#pragma once

#include <cstdint>

#include "foliage_kernel.h"
#include "framework/filter_base.h"

class Foliage : public cFilterBase<Foliage> {
 public:
  static constexpr bool kHasAdvancedTab = false;

  explicit Foliage(ipmHost* host);

  // The level's kernel with what the last Prepare built (the base's
  // kernel table calls it).
  template <class Level, class Sample>
  int32_t RenderLevel(const ipmRenderRequest& request) const;

  int32_t Strength() const { return strength_; }
  int32_t ColorVariant() const { return colorVariant_; }

 private:
  friend cFilterBase<Foliage>;

  // The host writes straight into the fields; only the last read is checked,
  // so a failing strength read keeps whatever the host left there.
  int32_t strength_ = kDefault<&Foliage::strength_>;
  int32_t colorVariant_ = kDefault<&Foliage::colorVariant_>;

 public:
  static constexpr ipm::Control<Foliage> kControls[] = {
      ipm::Slider("slider1val", "@oruVT.Foliage.slider1", ipm::kPercent, {0, 100}, 50, &Foliage::strength_),
      // Swatches 3300.. are shared images: they belong to the module.
      ipm::Popup("popup", "@oruVT.Foliage.slider2", 3, {3300, ipm::platform::BitmapOwnership::kShared}, 0,
                 &Foliage::colorVariant_),
  };
};
