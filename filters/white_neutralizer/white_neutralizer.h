// White Neutralizer: neutralises a colour cast from a picked colour that
// ought to be white. Balance curves lift the channels the picked colour
// lacks; pixels resembling it are then pulled part of the way toward grey.
#pragma once

#include <cstdint>

#include "framework/filter_base.h"
#include "framework/tone_curve.h"
#include "white_neutralizer_kernel.h"

class WhiteNeutralizer : public cFilterBase<WhiteNeutralizer> {
 public:
  static constexpr bool kHasAdvancedTab = true;
  // The default picked colour, a warm cream: (255, 235, 160) in 8-bit levels.
  static constexpr double kDefaultWhite[3] = {1.0, 235.0 / 255.0, 160.0 / 255.0};

  explicit WhiteNeutralizer(ipmHost* host);

  // The level's kernel with what the last Prepare built (the base's
  // kernel table calls it).
  template <class Level, class Sample>
  int32_t RenderLevel(const ipmRenderRequest& request) const;

  int32_t NeutralizeAmount() const { return neutralizeAmount_; }
  int32_t BalanceAmount() const { return balanceAmount_; }
  const double* WhiteColor() const { return whiteColor_; }
  int32_t ProtectShadows() const { return protectShadows_; }
  int32_t ProtectHighlights() const { return protectHighlights_; }
  const cToneCurve& ProtectCurve() const { return protectCurve_; }
  const cToneCurve& RedBalanceCurve() const { return redBalanceCurve_; }
  const cToneCurve& GreenBalanceCurve() const { return greenBalanceCurve_; }
  const cToneCurve& BlueBalanceCurve() const { return blueBalanceCurve_; }
  // What the kernels read, as the last Prepare (or the construction) left it.
  const neutralizer::RenderSettings& Settings() const { return settings_; }

 private:
  friend cFilterBase<WhiteNeutralizer>;
  void BuildTables();
  void BuildRenderState();

  // Until the first Prepare the amounts are 0, not their controls' defaults,
  // and the tables the identity, so a render copies the source (as far as
  // the sample width allows).
  int32_t neutralizeAmount_ = 0;
  int32_t balanceAmount_ = 0;
  double whiteColor_[3] = {kDefaultWhite[0], kDefaultWhite[1], kDefaultWhite[2]};
  int32_t protectShadows_ = 0;
  int32_t protectHighlights_ = 0;
  cToneCurve protectCurve_;
  cToneCurve redBalanceCurve_;
  cToneCurve greenBalanceCurve_;
  cToneCurve blueBalanceCurve_;
  neutralizer::LaneTables lanes_;
  neutralizer::RenderSettings settings_ = {};

 public:
  static constexpr ipm::Control<WhiteNeutralizer> kControls[] = {
      ipm::Slider("slider1val", "@oruVT.WhiteNeutralizer.slider1", ipm::kPercent, {0, 100}, {20, 70}, 30,
                  &WhiteNeutralizer::neutralizeAmount_),
      ipm::Slider("slider2val", "@oruVT.WhiteNeutralizer.slider2", ipm::kPercent, {0, 100}, {20, 70}, 30,
                  &WhiteNeutralizer::balanceAmount_),
      ipm::Color("advancedColor1", "@oruVT.WhiteNeutralizer.slider3", kDefaultWhite,
                 &WhiteNeutralizer::whiteColor_),
      ipm::ProtectShadows(0, &WhiteNeutralizer::protectShadows_),
      ipm::ProtectHighlights(0, &WhiteNeutralizer::protectHighlights_),
  };
};
