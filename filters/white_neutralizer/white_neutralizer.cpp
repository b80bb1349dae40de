/*
 * Derives protect and balance curves from the controls, then the settings and lane tables that the
 * kernels read from them.
 */
#include "white_neutralizer.h"

#include "white_neutralizer_curves.h"

WhiteNeutralizer::WhiteNeutralizer(ipmHost* host) : cFilterBase(host) { BuildRenderState(); }

void WhiteNeutralizer::BuildTables() {
  neutralizer::BuildProtectCurve(protectCurve_, protectShadows_, protectHighlights_);
  // Levels (255, 235, 160) at amount 30 give h = 0, 3 and 26, so the weakest channel is lifted
  // most.
  const neutralizer::ColorAnalysis analysis = neutralizer::AnalyzeColor(whiteColor_, balanceAmount_);
  neutralizer::BuildBalanceCurve(redBalanceCurve_, analysis.h[0]);
  neutralizer::BuildBalanceCurve(greenBalanceCurve_, analysis.h[1]);
  neutralizer::BuildBalanceCurve(blueBalanceCurve_, analysis.h[2]);
}

void WhiteNeutralizer::BuildRenderState() {
  settings_ = {protectCurve_.Zero(),   redBalanceCurve_.Zero(), greenBalanceCurve_.Zero(),
               blueBalanceCurve_.Zero(), neutralizer::MakePullSettings(neutralizeAmount_, whiteColor_),
               &lanes_};
  // Must follow the assignment, because the lane weights are computed from the settings just
  // stored.
  neutralizer::BuildLaneTables(lanes_, settings_);
}

template <class Level, class Sample>
int32_t WhiteNeutralizer::RenderLevel(const ipmRenderRequest& request) const {
  return neutralizer::Render<Level, Sample>(Host(), request, settings_);
}
