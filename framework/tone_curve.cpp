#include "framework/tone_curve.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

namespace {

int32_t Saturate(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// floor(v + 0.5) as an entry increment; the amounts a filter passes keep it
// far inside int32, the saturation only keeps hostile amounts defined.
int32_t RoundHalfUp(double v) {
  const double r = std::floor(v + 0.5);
  if (!(r > double(INT32_MIN))) return INT32_MIN;
  if (!(r < double(INT32_MAX))) return INT32_MAX;
  return int32_t(r);
}

}  // namespace

cToneCurve::cToneCurve() : first_(new int32_t[kSize]), zero_(first_ - kFirst) { Reset(); }

cToneCurve::~cToneCurve() { delete[] first_; }

void cToneCurve::Reset() {
  for (int32_t x = kFirst; x <= kLast; ++x) zero_[x] = x;
}

void cToneCurve::Clamp() {
  for (int32_t x = kFirst; x <= kLast; ++x) zero_[x] = std::clamp(zero_[x], 0, 2047);
}

void cToneCurve::SetLinear(int32_t pivot, int32_t slopePercent) {
  // 64-bit intermediates: the product overflows int32 for slopes a host may
  // hand over, and the result is limited to 0..2048 anyway.
  for (int32_t x = kFirst; x <= kLast; ++x) {
    const int64_t v = int64_t(pivot) + (int64_t(slopePercent) * (int64_t(x) - pivot) + 50) / 100;
    zero_[x] = int32_t(std::clamp<int64_t>(v, 0, 2048));
  }
}

void cToneCurve::AddContrast(int32_t amount, int32_t pivot) {
  const double a = amount;
  const double p = pivot;
  for (int32_t x = 1; x < 2048; ++x) {
    if (x < pivot) {
      const double e = (x - p * 0.5) * 2 / p;
      zero_[x] = Saturate(int64_t(zero_[x]) - RoundHalfUp(a * (1 - e * e)));
    } else if (x > pivot) {
      const double e = (x - (p + 2048) * 0.5) * 2 / (2048 - p);
      zero_[x] = Saturate(int64_t(zero_[x]) + RoundHalfUp(a * (1 - e * e)));
    }
  }
}

void cToneCurve::AddOffset(int32_t amount) {
  for (int32_t x = kFirst; x <= kLast; ++x) zero_[x] = Saturate(int64_t(zero_[x]) + amount);
}

void cToneCurve::AddMidtoneBump(int32_t amount) {
  for (int32_t x = kFirst; x <= kLast; ++x) {
    const double e = (x - 1024) * 0.0009765625;
    zero_[x] = Saturate(int64_t(zero_[x]) + RoundHalfUp((1 - e * e) * amount));
  }
}

void cToneCurve::Smooth(int32_t radius) {
  // A negative radius mirrors a positive one in pass 1; pass 2 reads the same
  // clamped neighbours. Sums are 64-bit so any entries stay defined.
  std::unique_ptr<int64_t[]> sums(new int64_t[kSize]);
  int64_t* b = sums.get() - kFirst;
  auto at = [](int64_t index) { return int32_t(std::clamp<int64_t>(index, kFirst, kLast)); };
  for (int32_t x = kFirst; x <= kLast; ++x) {
    b[x] = int64_t(zero_[at(int64_t(x) + radius)]) + zero_[at(int64_t(x) - radius)] + zero_[x];
  }
  for (int32_t x = kFirst; x <= kLast; ++x) {
    const int64_t up = at((2 * int64_t(x) + 1 + radius) / 2);
    const int64_t down = at((2 * int64_t(x) + 1 - radius) / 2);
    zero_[x] = Saturate((b[up] + b[down] + b[x] + 4) / 9);
  }
}
