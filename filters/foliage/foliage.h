// Foliage: strengthens green vegetation in one of three colourings chosen
// from a pop-up of picture swatches, by a strength slider.
#pragma once

#include <cstdint>

#include "framework/common_filter.h"
#include "framework/swatch_set.h"

class Foliage : public ipmCommonFilter {
 public:
  static constexpr int kSwatches = 3;
  static constexpr int kFirstSwatchResource = 3300;

  explicit Foliage(ipmHost* host);

  int32_t Prepare(ipmRenderRequest* request) override;
  int32_t DeclareParameters() override;
  int32_t GetUIDescription(const char** document) override;

  template <class Level, class Sample>
  static int32_t Kernel(ipmCommonFilter& filter, const ipmRenderRequest& request);

  int32_t Strength() const { return strength_; }
  int32_t ColorVariant() const { return colorVariant_; }
  ipmBitmapHandle Swatch(int index) const { return swatches_[index]; }

 private:
  // The defaults until the first Prepare reads the controls.
  int32_t strength_ = 50;
  int32_t colorVariant_ = 0;
  // Shared images: they belong to the module and are never freed here.
  cSwatchSet<kSwatches> swatches_{kFirstSwatchResource, ipm::platform::BitmapOwnership::kShared};
};
