// Photo Styler: Varitone — re-tones the picture into one of seven
// colour-toned styles with adjustable colour strength; the advanced tab's
// sliders protect shadows and highlights through the input curve.
#pragma once

#include <cstdint>

#include "framework/common_filter.h"
#include "framework/swatch_set.h"
#include "framework/tone_curve.h"
#include "photo_styler_kernel.h"

class PhotoStylerVaritone : public ipmCommonFilter {
 public:
  // Swatch pictures of the style selector: resources 2500..2506.
  static constexpr int kFirstSwatchResource = 2500;
  static constexpr int kSwatchCount = photo_styler::kStyleCount;

  explicit PhotoStylerVaritone(ipmHost* host);

  int32_t Prepare(ipmRenderRequest* request) override;
  int32_t DeclareParameters() override;
  int32_t GetUIDescription(const char** document) override;

  template <class Level, class Sample>
  static int32_t Kernel(ipmCommonFilter& filter, const ipmRenderRequest& request);

  int32_t Amount() const { return amount_; }
  int32_t ProtectShadows() const { return protectShadows_; }
  int32_t ProtectHighlights() const { return protectHighlights_; }
  int32_t Style() const { return style_; }
  const cToneCurve& InputCurve() const { return inputCurve_; }
  const cToneCurve& StyleCurve() const { return styleCurve_; }
  ipmBitmapHandle SwatchBitmap(int index) const { return swatchBitmaps_[index]; }

 private:
  // The host's last values, not limited to the sliders' ranges. Until the
  // first Prepare both tables are the identity.
  int32_t amount_ = 0;
  int32_t protectShadows_ = 0;
  int32_t protectHighlights_ = 0;
  int32_t style_ = 0;
  cToneCurve inputCurve_;
  cToneCurve styleCurve_;
  cSwatchSet<kSwatchCount> swatchBitmaps_{kFirstSwatchResource, ipm::platform::BitmapOwnership::kOwned};
};
