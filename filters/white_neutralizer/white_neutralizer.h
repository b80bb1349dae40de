// White Neutralizer: neutralises a colour cast from a picked colour that
// ought to be white. Balance curves lift the channels the picked colour
// lacks; pixels resembling it are then pulled part of the way toward grey.
#pragma once

#include <cstdint>

#include "framework/common_filter.h"
#include "framework/tone_curve.h"

class WhiteNeutralizer : public ipmCommonFilter {
 public:
  // The default picked colour, a warm cream: (255, 235, 160) in 8-bit levels.
  static constexpr double kDefaultWhite[3] = {1.0, 235.0 / 255.0, 160.0 / 255.0};

  explicit WhiteNeutralizer(ipmHost* host);

  int32_t Prepare(ipmRenderRequest* request) override;
  int32_t DeclareParameters() override;
  int32_t GetUIDescription(const char** document) override;

  template <class Level, class Sample>
  static int32_t Kernel(ipmCommonFilter& filter, const ipmRenderRequest& request);

  int32_t NeutralizeAmount() const { return neutralizeAmount_; }
  int32_t BalanceAmount() const { return balanceAmount_; }
  const double* WhiteColor() const { return whiteColor_; }
  int32_t ProtectShadows() const { return protectShadows_; }
  int32_t ProtectHighlights() const { return protectHighlights_; }
  const cToneCurve& ProtectCurve() const { return protectCurve_; }
  const cToneCurve& RedBalanceCurve() const { return redBalanceCurve_; }
  const cToneCurve& GreenBalanceCurve() const { return greenBalanceCurve_; }
  const cToneCurve& BlueBalanceCurve() const { return blueBalanceCurve_; }

 private:
  // Until the first Prepare the amounts are 0 and the tables identity, so a
  // render copies the source (as far as the sample width allows).
  int32_t neutralizeAmount_ = 0;
  int32_t balanceAmount_ = 0;
  double whiteColor_[3] = {kDefaultWhite[0], kDefaultWhite[1], kDefaultWhite[2]};
  int32_t protectShadows_ = 0;
  int32_t protectHighlights_ = 0;
  cToneCurve protectCurve_;
  cToneCurve redBalanceCurve_;
  cToneCurve greenBalanceCurve_;
  cToneCurve blueBalanceCurve_;
};
