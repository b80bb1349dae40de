// The White Neutralizer's pixel arithmetic, the same for every code path and
// sample depth (framework/pixel_walk.h runs it): each channel through the
// protection curve and its own balance curve, then a pull toward the grey of
// the balanced pixel that grows the more the pixel resembles the picked
// colour. Pixel is the arithmetic as documented, one pixel at a time; Run
// gives exactly the same results for a whole run, eight pixels at a time in
// the SSE2 level's units and four at a time in the SSE level's.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "framework/kernel_level.h"
#include "framework/pixel_run.h"
#include "framework/run_lanes.h"
#include "framework/run_sse2.h"
#include "framework/sample_scale.h"
#include "module/ipm_records.h"
#include "white_color.h"

namespace neutralizer {

// The weight never exceeds 120 (its value at distance 0), so a larger cap
// changes nothing; below -2^19 every pixel that is not already grey leaves
// 0..2047 and clamps to the same end, and the mix products stay inside int32.
constexpr int64_t kMaxCap = 120;
constexpr int64_t kMinCap = -(int64_t(1) << 19);

// What a render derives once from the pull amount and the picked colour.
struct PullSettings {
  std::array<int32_t, 3> level;  // tR, tG, tB
  int32_t meanLevel;             // pm
  int32_t cap;                   // upper limit of the weight, in percent
  int32_t spread;                // tolerance of the distance
};

inline PullSettings MakePullSettings(int32_t neutralizeAmount, const double whiteColor[3]) {
  PullSettings s{};
  s.level = ColorLevels(whiteColor);
  s.meanLevel = (s.level[0] + s.level[1] + s.level[2]) / 3;
  const int64_t amount = neutralizeAmount;
  const int64_t cap = std::min(2 * amount, amount / 2 + 50);
  s.cap = int32_t(std::clamp(cap, kMinCap, kMaxCap));
  // For amounts of 0 and below the cap is 0 or negative and alone decides the
  // weight, whatever the distance; there a spread of zero or less (amounts of
  // -50 and below) is replaced by 1, which changes no result.
  s.spread = int32_t(std::clamp<int64_t>(amount + 50, 1, INT32_MAX));
  return s;
}

// The largest distance: |aRB|, |aRG| <= 2 * (255 + 255), |aL| <= 255.
constexpr int32_t kMaxDistance = 2295;

// What the lane forms read, made with the curves and the pull
// (BuildLaneTables, white_neutralizer_curves.h): per channel, a table from
// the sample straight to both the protected value p and its balanced value
// q (p in the low, q in the high 16 bits), so that one look-up brings both;
// and the weight of every distance.
struct LaneTables {
  // The protection curve maps 0..2047 into 0..2047, the balance curves
  // hold 0..2047 there, and every weight and 100 - weight fit 16 bits:
  // then every look-up stays in its table and every product in 32 bits.
  bool usable = false;
  // Every weight lies in 0..100 (the cap of amounts up to 100 does): then
  // each mix is a sum of two non-negative products no larger than 100 *
  // 2047, and its quotient needs no sign and no clamp.
  bool convex = false;
  int32_t bySample[3][256];              // 8-bit samples u: at 8 u
  int32_t byWork[3][ipm::kWorkMax + 1];  // working-scale values
  int16_t weight[kMaxDistance + 1];
};

// What a render hands to its level's kernel.
struct RenderSettings {
  const int32_t* protect;  // protectCurve, at index 0
  const int32_t* red;      // redBalanceCurve, at index 0
  const int32_t* green;    // greenBalanceCurve, at index 0
  const int32_t* blue;     // blueBalanceCurve, at index 0
  PullSettings settings;
  const LaneTables* lanes;  // for the lane forms; without them they run pixel by pixel
};

// Renders `request` with the kernel of Level, defined in that level's unit
// (white_neutralizer_kernel.cpp).
template <class Level, class Sample>
int32_t Render(ipmHost* host, const ipmRenderRequest& request, const RenderSettings& settings);

inline namespace IPM_LEVEL_NAMESPACE {

#if defined(IPM_RUN_LANES)
// floor(y / 25) = (y * kMixMultiplier) >> 20 for every y = mix / 32 of the
// eight-lane form's 8-bit stores (mixes up to 100 * 2047).
constexpr uint32_t kMixMultiplier = 41944;
constexpr bool MixQuotientsExact() {
  for (uint32_t y = 0; y <= 100 * ipm::kWorkMax / 32; ++y) {
    if ((y * kMixMultiplier) >> 20 != y / 25) return false;
  }
  return true;
}
static_assert(MixQuotientsExact(), "the 8-bit mixes' quotients are exact");
#endif

struct PixelOp : RenderSettings {
  void BeginRow(int32_t) {}

  // D: how far the protected pixel is from the picked colour, in 8-bit
  // levels of red minus blue, red minus green and brightness. The brightness
  // term divides by 224, so it stays near the picked colour's mean level.
  int32_t Distance(int32_t pR, int32_t pG, int32_t pB) const {
    const std::array<int32_t, 3>& t = settings.level;
    const int32_t aRB = 2 * ((pR - pB) / 8 - (t[0] - t[2]));
    const int32_t aRG = 2 * ((pR - pG) / 8 - (t[0] - t[1]));
    const int32_t aL = (pR + pG + pB) / 224 - settings.meanLevel;
    return std::abs(aRB) + std::abs(aRG) + std::abs(aL);
  }

  // W: the share in percent of the grey in the output.
  int32_t Weight(int32_t distance) const {
    int32_t w = 120 - 40 * distance / settings.spread;
    if (w < 0) w = 0;
    if (w > settings.cap) w = settings.cap;
    return w;
  }

  void Pixel(int32_t r, int32_t g, int32_t b, int32_t out[3]) const {
    const int32_t pR = protect[r];
    const int32_t pG = protect[g];
    const int32_t pB = protect[b];
    const int32_t qR = red[pR];
    const int32_t qG = green[pG];
    const int32_t qB = blue[pB];
    const int32_t grey = (qR + qG + qB) / 3;
    const int32_t w = Weight(Distance(pR, pG, pB));
    const int32_t greyPart = w * grey;
    const int32_t keep = 100 - w;
    out[0] = ipm::ClampWork((greyPart + keep * qR) / 100);
    out[1] = ipm::ClampWork((greyPart + keep * qG) / 100);
    out[2] = ipm::ClampWork((greyPart + keep * qB) / 100);
  }

  // The whole-run form, in the lanes of this unit where they hold.
  template <class Sample>
  void Run(const uint8_t* s0, const uint8_t* s1, const uint8_t* s2, Sample* d0, Sample* d1,
           Sample* d2, int32_t n) const {
    ipm::RunInLanes(*this, s0, s1, s2, d0, d1, d2, n);
  }

#if defined(IPM_RUN_LANES)
  static constexpr int32_t kChunk = ipm::kLaneChunk;

  // Mixes that are not convex divide 32-bit lanes, which MMX cannot.
  bool LanesHold() const {
    return lanes != nullptr && lanes->usable && (lanes->convex || ipm::UnitLanes::kDivides32);
  }

  // Pixel for `count` pixels (a multiple of the lanes, at most kChunk),
  // exactly, when the lane tables are usable (and, on four lanes, the mixes
  // convex). The look-ups go in passes of their own between the vector
  // passes.
  template <class L, class Sample>
  void Chunk(const uint8_t* s0, const uint8_t* s1, const uint8_t* s2, Sample* d0, Sample* d1,
             Sample* d2, int32_t count) const {
    using V = typename L::V;
    constexpr int32_t kBytes = int32_t(sizeof(Sample));
    alignas(16) int32_t pq[3][kChunk];
    alignas(16) int16_t x[kChunk], distance[kChunk], w[kChunk];
    const uint8_t* source[3] = {s0, s1, s2};
    for (int c = 0; c < 3; ++c) {
      if constexpr (kBytes == 1) {
        L::GatherBytes32(lanes->bySample[c], source[c], pq[c], count);
      } else {
        for (int32_t i = 0; i < count; i += L::kWidth) {
          L::Store(x + i, L::template LoadWork<Sample>(source[c] + i * kBytes));
        }
        L::Gather32(lanes->byWork[c], x, pq[c], count);
      }
    }

    const std::array<int32_t, 3>& t = settings.level;
    const V redBlue = L::Set(t[0] - t[2]);
    const V redGreen = L::Set(t[0] - t[1]);
    const V meanLevel = L::Set(settings.meanLevel);
    for (int32_t i = 0; i < count; i += L::kWidth) {
      V pR, pG, pB, q;
      L::SplitHalves(pq[0] + i, &pR, &q);
      L::SplitHalves(pq[1] + i, &pG, &q);
      L::SplitHalves(pq[2] + i, &pB, &q);
      const V aRB = L::template ShiftLeft<1>(L::Sub(L::template DivideTruncating<3>(L::Sub(pR, pB)), redBlue));
      const V aRG = L::template ShiftLeft<1>(L::Sub(L::template DivideTruncating<3>(L::Sub(pR, pG)), redGreen));
      // sum / 224 = (sum >> 5) / 7, and y / 7 = (y * 9363) >> 16 for y < 4096.
      const V sum = L::Add(L::Add(pR, pG), pB);
      const V aL = L::Sub(L::MulHigh(L::template ShiftRight<5>(sum), L::Set(9363)), meanLevel);
      L::Store(distance + i, L::Add(L::Add(L::Magnitude(aRB), L::Magnitude(aRG)), L::Magnitude(aL)));
    }
    L::Gather(lanes->weight, distance, w, count);

    Sample* destination[3] = {d0, d1, d2};
    for (int32_t i = 0; i < count; i += L::kWidth) {
      V p, qs[3];
      for (int c = 0; c < 3; ++c) L::SplitHalves(pq[c] + i, &p, &qs[c]);
      // sum / 3 = (sum * 43691) >> 17 for every sum below 2^17.
      const V sum = L::Add(L::Add(qs[0], qs[1]), qs[2]);
      const V grey = L::template ShiftRight<1>(L::MulHigh(sum, L::Set(43691)));
      const V weight = L::Load(w + i);
      const V keep = L::Sub(L::Set(100), weight);
      // (w * grey + keep * q) per lane: pairs (grey, q) against (w, keep).
      const V pairsLow = L::InterleaveLow(weight, keep);
      const V pairsHigh = L::InterleaveHigh(weight, keep);
      for (int c = 0; c < 3; ++c) {
        V low, high;
        L::MixWide(grey, qs[c], pairsLow, pairsHigh, &low, &high);
        if (lanes->convex) {
          StoreMix<L>(destination[c] + i, low, high);
        } else {
#if defined(IPM_RUN_SSE2)
          // Narrowing saturates quotients beyond 16 bits, which clamp to the
          // same end of 0..2047 as they would unsaturated.
          using namespace ipm::sse2;
          StoreClamped(destination[c] + i, Narrow(DivideTruncating32<100>(low), DivideTruncating32<100>(high)));
#endif
        }
      }
    }
  }

  // The 32-bit mixes v in 0..100 * 2047 of `low` and `high`, divided by 100
  // and stored as samples. Floors of floors of quotients are floors of the
  // whole quotient, so both forms stay in 16-bit lanes: 16-bit samples take
  // floor(floor(v / 4) / 5) / 5, v / 4 being below 2^16, whose low halves,
  // sign extended, pass the signed pack unchanged; 8-bit samples take
  // floor(v / 100) >> 3 = floor(floor(v / 32) / 25), v / 32 being below
  // 6400 (kMixMultiplier, checked where it is defined).
  template <class L>
  static void StoreMix(uint8_t* d, typename L::V low, typename L::V high) {
    const typename L::V y = L::template Narrow<0, 5>(low, high);
    L::StoreBytes(d, L::template ShiftRight<4>(L::MulHigh(y, L::Set(kMixMultiplier))));
  }
  template <class L>
  static void StoreMix(uint16_t* d, typename L::V low, typename L::V high) {
    const typename L::V quarters = L::template Narrow<14, 16>(low, high);
    L::StoreWork(d, L::template DivideUnsigned<5>(L::template DivideUnsigned<5>(quarters)));
  }
#endif
};

}  // namespace IPM_LEVEL_NAMESPACE
}  // namespace neutralizer
