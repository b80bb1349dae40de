// cToneCurve: the look-up table with which the filters shape tones, 6143
// int32 entries over the indices -2048..4094 on the 0..2047 working scale.
#pragma once

#include <cstdint>

class cToneCurve {
 public:
  static constexpr int32_t kFirst = -2048;
  static constexpr int32_t kLast = 4094;
  static constexpr int32_t kSize = kLast - kFirst + 1;  // 6143

  cToneCurve();
  ~cToneCurve();
  cToneCurve(const cToneCurve&) = delete;
  cToneCurve& operator=(const cToneCurve&) = delete;

  // Entry for index 0; valid indices run from kFirst to kLast.
  int32_t* Zero() { return zero_; }
  const int32_t* Zero() const { return zero_; }
  int32_t& operator[](int32_t index) { return zero_[index]; }
  int32_t operator[](int32_t index) const { return zero_[index]; }

  void Reset();
  void Clamp();
  void SetLinear(int32_t pivot, int32_t slopePercent);
  void AddContrast(int32_t amount, int32_t pivot);
  void AddOffset(int32_t amount);
  void AddMidtoneBump(int32_t amount);
  void Smooth(int32_t radius);

 private:
  int32_t* first_;
  int32_t* zero_;
};
