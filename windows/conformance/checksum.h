// FNV-1a, 64 bits: a checksum that is the same on every platform, so the
// outputs of two builds can be compared line by line.
#pragma once

#include <cstddef>
#include <cstdint>

namespace conformance {

class Fnv1a64 {
 public:
  void Add(const void* data, size_t bytes) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < bytes; ++i) {
      hash_ ^= p[i];
      hash_ *= 0x100000001B3ull;
    }
  }
  void AddByte(uint8_t value) { Add(&value, 1); }
  // Little-endian, whatever the machine.
  void AddU16(uint16_t value) {
    AddByte(uint8_t(value & 0xFF));
    AddByte(uint8_t(value >> 8));
  }
  uint64_t Value() const { return hash_; }

 private:
  uint64_t hash_ = 0xCBF29CE484222325ull;
};

}  // namespace conformance
