// Reflector Soft Gold: the pixel arithmetic, the same for every code path
// and sample depth (framework/pixel_walk.h runs it with the blurred work
// image). A pixel is gained by a fill-light gain that follows its luminance
// and the brightness of its neighbourhood, warm (red most, blue least) with a
// lift of the shadows, shaped by the contrast curve, and blended over the
// input by the falloff weight.
#pragma once

#include <algorithm>
#include <cstdint>

#include "framework/sample_scale.h"
#include "reflector_falloff.h"

namespace reflector {

// Gain and opacity limits that keep every product of the pixel path inside
// int32 for any control value. For the gain limit the clamp changes no
// result: above 2^19 the local gain (below 35000) never reaches it and the
// lifts push every value to 3000; below -2^19 every value ends at -1000.
constexpr int64_t kGainLimit = int64_t(1) << 19;
// The opacity W × strength / 100 stays within ±2^19 for strengths within
// ±25600; beyond that the strength counts as ±25600.
constexpr int32_t kOpacityStrengthLimit = 25600;

// The range in which the contrast curve is read.
constexpr int32_t kLiftedMin = -1000;
constexpr int32_t kLiftedMax = 3000;

// k: the largest gain in percent, 100..800 for strengths 0..100.
inline int32_t MaxGain(int32_t strength) {
  return int32_t(std::clamp<int64_t>(7 * int64_t(strength) + 100, -kGainLimit, kGainLimit));
}

inline int32_t OpacityStrength(int32_t strength) {
  return std::clamp(strength, -kOpacityStrengthLimit, kOpacityStrengthLimit);
}

// The shadow lifts k/9, k/8, k/6 added to red, green and blue.
struct Lift {
  int32_t lift[3];
};

inline Lift LiftFor(int32_t maxGain) { return {{maxGain / 9, maxGain / 8, maxGain / 6}}; }

// The intermediate values of one pixel before the blend.
struct GainedPixel {
  int32_t luminance;  // L
  int32_t localGain;  // R, percent
  int32_t gain;       // F, percent
  int32_t lifted[3];  // S0, S1, S2, within -1000..3000
};

// c0..c2 the source and `blurredBlue` plane 2 of the work image, all on the
// working scale; `highlight` is highlightCurve at index 0.
inline GainedPixel GainPixel(int32_t c0, int32_t c1, int32_t c2, int32_t blurredBlue,
                             int32_t maxGain, const Lift& lift, const int32_t* highlight) {
  GainedPixel p;
  p.luminance = (c0 + 2 * c1 + c2) / 4;
  const int32_t l = p.luminance;
  // A pixel as bright as its neighbourhood is brought toward 1400 %; the
  // gain never darkens and never exceeds k.
  int32_t r = (l * 1400 / (blurredBlue + 4)) * 100 / (l + 4);
  r = std::max(r, 100);
  r = std::min(r, maxGain);
  p.localGain = r;
  // Bright pixels keep a gain near 100 %, dark ones take the local gain.
  const int32_t h = highlight[l];
  p.gain = (h * 100 + (2048 - h) * r) / 2048;
  const int32_t f = p.gain;
  p.lifted[0] = std::clamp(f * c0 / 100 + lift.lift[0], kLiftedMin, kLiftedMax);
  p.lifted[1] = std::clamp(f * c1 / 110 + lift.lift[1], kLiftedMin, kLiftedMax);
  p.lifted[2] = std::clamp(f * c2 / 120 + lift.lift[2], kLiftedMin, kLiftedMax);
  return p;
}

// A: the opacity of the processed pixel, 0..2048 for strengths 0..100.
inline int32_t Opacity(int32_t weight, int32_t opacityStrength) {
  return weight * opacityStrength / 100;
}

// The processed value `shaped` over the input `c` with opacity `a` out of 2048.
inline int32_t Blend(int32_t shaped, int32_t a, int32_t c) {
  return ipm::ClampWork((shaped * a + (2048 - a) * c) / 2048);
}

// Everything a render derives once per call from the filter's settings.
struct RenderSettings {
  const int32_t* highlight;  // highlightCurve, at index 0
  const int32_t* contrast;   // contrastCurve, at index 0
  int32_t maxGain;           // k
  int32_t opacityStrength;   // strength, limited for the opacity
  Falloff falloff;
};

inline RenderSettings MakeRenderSettings(const int32_t* highlight, const int32_t* contrast,
                                         int32_t imageWidth, int32_t imageHeight,
                                         int32_t lightAngle, int32_t gradientShift,
                                         int32_t gradientSpread, int32_t strength) {
  return {highlight, contrast, MaxGain(strength), OpacityStrength(strength),
          MakeFalloff(imageWidth, imageHeight, lightAngle, gradientShift, gradientSpread)};
}

class PixelOp {
 public:
  // `rectX`, `rectY`: the request's rectangle origin, where rows start and
  // the dither is seeded.
  PixelOp(const RenderSettings& settings, int32_t rectX, int32_t rectY)
      : s_(settings), rectX_(rectX), dither_(Dither::ForRectangle(rectX, rectY)) {}

  void BeginRow(int32_t y) {
    lift_ = LiftFor(s_.maxGain);
    distance_ = Distance(s_.falloff, rectX_, y);
  }

  void Pixel(int32_t c0, int32_t c1, int32_t c2, int32_t blurredBlue, int32_t out[3]) {
    const GainedPixel p = GainPixel(c0, c1, c2, blurredBlue, s_.maxGain, lift_, s_.highlight);
    const int32_t r = dither_.Next();
    const int32_t w = FalloffWeight(distance_, s_.falloff.scale, s_.falloff.shift, r);
    const int32_t a = Opacity(w, s_.opacityStrength);
    out[0] = Blend(s_.contrast[p.lifted[0]], a, c0);
    out[1] = Blend(s_.contrast[p.lifted[1]], a, c1);
    out[2] = Blend(s_.contrast[p.lifted[2]], a, c2);
    distance_ += s_.falloff.direction.cs;
  }

 private:
  RenderSettings s_;
  int32_t rectX_;
  Dither dither_;
  Lift lift_{{0, 0, 0}};
  int64_t distance_ = 0;  // N of the next pixel
};

}  // namespace reflector
