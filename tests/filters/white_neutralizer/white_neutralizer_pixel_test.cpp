// The per-render settings and the pull toward grey, against the worked
// distances and weights and against a 64-bit reference of the same steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "white_neutralizer_curves.h"
#include "white_neutralizer_kernel.h"

namespace {

using neutralizer::MakePullSettings;
using neutralizer::PixelOp;
using neutralizer::PullSettings;

// Tests the arithmetic of the pull on single pixels, without a filter object or an image.
// MakePullSettings turns an amount and a picked colour into cap, spread and levels; PixelOp
// combines these with four curves, one for protection and three for balance. Distance and Weight
// are first checked by themselves on worked numbers. Pixel is then compared with Reference, which
// repeats the steps in 64 bits so that extreme amounts cannot overflow.
constexpr double kCream[3] = {1.0, 235.0 / 255.0, 160.0 / 255.0};
constexpr double kDark[3] = {0.3, 0.25, 0.2};

// The cap is the smaller of 2 * amount and amount / 2 + 50, held between -524288 and 120; the
// spread is amount + 50, held between 1 and INT32_MAX. Amount 30 gives min(60, 65) = 60 and 80.
// The limit of 120 costs nothing, since the weight starts at 120 and falls with distance.
TEST(WhiteNeutralizerPullSettings, CapAndSpreadForEveryAmount) {
  struct Case {
    int32_t amount, cap, spread;
  };
  const Case cases[] = {
      {30, 60, 80},          {100, 100, 150},   {0, 0, 50},     {10, 20, 60},
      {101, 100, 151},       {1000, 120, 1050}, {INT32_MAX, 120, INT32_MAX},
      {-1, -2, 49},          {-49, -98, 1},     {-50, -100, 1}, {-51, -102, 1},
      {-262144, -524288, 1}, {INT32_MIN, -524288, 1},
  };
  for (const Case& c : cases) {
    const PullSettings s = MakePullSettings(c.amount, kCream);
    EXPECT_EQ(s.cap, c.cap) << "amount " << c.amount;
    EXPECT_EQ(s.spread, c.spread) << "amount " << c.amount;
  }
}

TEST(WhiteNeutralizerPullSettings, LevelsAndMeanOfThePickedColour) {
  PullSettings s = MakePullSettings(30, kCream);
  // Components are scaled by 255 and truncated, so 0.25 * 255 = 63.75 gives 63. The mean truncates
  // too: 650 / 3 = 216.
  EXPECT_EQ(s.level, (std::array<int32_t, 3>{255, 235, 160}));
  EXPECT_EQ(s.meanLevel, 216);
  s = MakePullSettings(30, kDark);
  EXPECT_EQ(s.level, (std::array<int32_t, 3>{76, 63, 51}));
  EXPECT_EQ(s.meanLevel, 63);
}

TEST(WhiteNeutralizerPull, WorkedDistancesAndWeights) {
  struct Case {
    const char* name;
    const double* color;
    int32_t amount;
    int32_t pixel[3];  // 8-bit, through the identity protection curve
    int32_t distance, weight;
  };
  const Case cases[] = {
      {"picked colour at the defaults", kCream, 30, {255, 235, 160}, 193, 24},
      {"picked colour at amount 100", kCream, 100, {255, 235, 160}, 193, 69},
      {"picked colour at amount 0", kCream, 0, {255, 235, 160}, 193, 0},
      {"dark picked colour reaches the cap", kDark, 30, {76, 63, 51}, 57, 60},
      {"white is too far for any pull", kCream, 30, {255, 255, 255}, 419, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Distance and Weight work from their arguments and the settings, so the curve pointers can
    // stay null here.
    const PixelOp op{nullptr, nullptr, nullptr, nullptr, MakePullSettings(c.amount, c.color), nullptr};
    // Times 8 takes 8-bit levels to the curve scale. For the picked cream both channel differences
    // cancel and 5200 / 224 - 216 = -193 remains, a distance of 193. At amount 30 the weight is
    // 120 - 7720 / 80 = 24.
    const int32_t d = op.Distance(c.pixel[0] * 8, c.pixel[1] * 8, c.pixel[2] * 8);
    EXPECT_EQ(d, c.distance);
    EXPECT_EQ(op.Weight(d), c.weight);
  }
}

// The steps of the pull in 64-bit arithmetic; where the spread is zero or
// negative the weight is the cap, which it is for every other amount of 0 or
// below.
void Reference(const cToneCurve* curves, int32_t amount, const double color[3], const int32_t in[3],
               int32_t out[3]) {
  const int64_t t[3] = {neutralizer::ColorLevel(color[0]), neutralizer::ColorLevel(color[1]),
                        neutralizer::ColorLevel(color[2])};
  const int64_t pm = (t[0] + t[1] + t[2]) / 3;
  const int64_t cap = std::min<int64_t>(2 * int64_t(amount), int64_t(amount) / 2 + 50);
  const int64_t spread = int64_t(amount) + 50;
  int64_t p[3], q[3];
  for (int c = 0; c < 3; ++c) {
    p[c] = curves[0][in[c]];
    q[c] = curves[1 + c][int32_t(p[c])];
  }
  const int64_t qm = (q[0] + q[1] + q[2]) / 3;
  // The distance uses the protected values p, the grey and the mix use the balanced values q.
  // Division truncates toward zero, which a right shift would not do: -9 / 8 is -1, not -2.
  const int64_t aRB = 2 * ((p[0] - p[2]) / 8 - (t[0] - t[2]));
  const int64_t aRG = 2 * ((p[0] - p[1]) / 8 - (t[0] - t[1]));
  const int64_t aL = (p[0] + p[1] + p[2]) / 224 - pm;
  const int64_t d = std::llabs(aRB) + std::llabs(aRG) + std::llabs(aL);
  int64_t w = spread > 0 ? 120 - 40 * d / spread : cap;
  // The order matters: a weight raised to 0 here is then lowered to a negative cap, which turns
  // the pull into a push.
  if (w < 0) w = 0;
  if (w > cap) w = cap;
  for (int c = 0; c < 3; ++c) {
    out[c] = int32_t(std::clamp<int64_t>((w * qm + (100 - w) * q[c]) / 100, 0, 2047));
  }
}

TEST(WhiteNeutralizerPull, MatchesTheReferenceForAnyAmountAndColour) {
  cToneCurve curves[4];
  neutralizer::BuildProtectCurve(curves[0], 20, 10);
  for (int c = 0; c < 3; ++c) neutralizer::BuildBalanceCurve(curves[1 + c], 15 * c);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double hostile[3] = {nan, 2.0, -1.0};
  const double* colors[] = {kCream, kDark, hostile};
  // At INT32_MIN the cap of the settings stops at -524288 while the reference goes on to twice the
  // amount. The results still agree, because a channel one step from its grey already moves by
  // 5242 steps and ends at 0 or 2047.
  const int32_t amounts[] = {INT32_MIN, -1000000, -262144, -51, -50, -49, -1, 0,
                             1,         30,       100,     101, 1000, INT32_MAX};
  const int32_t values[] = {0, 300, 1024, 1500, 1700, 2040, 2047};
  for (const double* color : colors) {
    for (int32_t amount : amounts) {
      const PixelOp op{curves[0].Zero(), curves[1].Zero(), curves[2].Zero(), curves[3].Zero(),
                       MakePullSettings(amount, color), nullptr};
      for (int32_t r : values) {
        for (int32_t g : values) {
          for (int32_t b : values) {
            const int32_t in[3] = {r, g, b};
            int32_t expected[3], actual[3];
            Reference(curves, amount, color, in, expected);
            op.Pixel(r, g, b, actual);
            for (int c = 0; c < 3; ++c) {
              ASSERT_EQ(actual[c], expected[c])
                  << "amount " << amount << ", pixel " << r << "," << g << "," << b;
            }
          }
        }
      }
    }
  }
}

TEST(WhiteNeutralizerPull, NegativeAmountsPushAwayFromGrey) {
  // Below 0 the weight is the (negative) cap for every pixel: channels move
  // away from their grey, and a grey pixel stays as it is.
  cToneCurve identity;
  identity.Clamp();
  const PixelOp op{identity.Zero(), identity.Zero(), identity.Zero(), identity.Zero(),
                   MakePullSettings(-25, kCream), nullptr};
  int32_t out[3];
  op.Pixel(1000, 1100, 1200, out);  // grey 1100, weight -50
  EXPECT_EQ(out[0], 950);
  EXPECT_EQ(out[1], 1100);
  EXPECT_EQ(out[2], 1250);
  op.Pixel(700, 700, 700, out);
  EXPECT_EQ(out[0], 700);
  EXPECT_EQ(out[2], 700);
}

}  // namespace
