// FuzzBytes: the fuzzer's input read as a stream of decisions. Every read is
// defined for every input: past the end it yields zeros, so a short input is
// a case with its remaining choices at their first option, and the same
// bytes always decode to the same case (the corpus replays exactly).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace ipmfuzz {

class FuzzBytes {
 public:
  FuzzBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  // The next sizeof(T) bytes, little-endian; missing bytes count as zero.
  template <class T>
  T Take() {
    static_assert(std::is_integral_v<T>, "integral types only");
    using U = std::make_unsigned_t<T>;
    U value = 0;
    for (size_t i = 0; i < sizeof(T); ++i) value = U(value | U(U(TakeByte()) << (8 * i)));
    return T(value);
  }

  // 0 .. n-1 (n > 0), from as few bytes as that takes, so that a choice
  // costs the fuzzer one byte to change.
  uint32_t Below(uint32_t n) {
    if (n <= 1) return 0;
    if (n <= 256) return Take<uint8_t>() % n;
    if (n <= 65536) return Take<uint16_t>() % n;
    return Take<uint32_t>() % n;
  }
  // lo .. hi, both included (a span of at most 2^32 - 1 values).
  int32_t Between(int32_t lo, int32_t hi) {
    const uint64_t span = uint64_t(int64_t(hi) - lo) + 1;
    return int32_t(int64_t(lo) + int64_t(Below(uint32_t(span))));
  }
  // Eight bytes as the bits of a double: NaNs and infinities included.
  double TakeDoubleBits() {
    const uint64_t bits = Take<uint64_t>();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  template <class T, size_t N>
  const T& Pick(const T (&table)[N]) {
    return table[Below(uint32_t(N))];
  }

  size_t Left() const { return size_ - used_; }
  const uint8_t* Rest() const { return data_ + used_; }

 private:
  uint8_t TakeByte() { return used_ < size_ ? data_[used_++] : 0; }

  const uint8_t* data_;
  size_t size_;
  size_t used_ = 0;
};

}  // namespace ipmfuzz
