// Checks a pixel operation's whole-run form (Run, framework/pixel_walk.h)
// against its per-pixel form (Pixel): both go over the same pixels of one
// row in raster order, Run in runs of every length the walk hands out and
// some longer ones, and every output sample must agree.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "framework/sample_scale.h"

namespace ipmtest {

// Pixels as three planes of samples, laid out as a tile row lends them.
template <class Sample>
struct RunPlanes {
  std::vector<Sample> p[3];
  explicit RunPlanes(size_t n) {
    for (auto& plane : p) plane.assign(n, 0);
  }
  size_t Size() const { return p[0].size(); }
  const uint8_t* Bytes(int plane, size_t at) const {
    return reinterpret_cast<const uint8_t*>(&p[plane][at]);
  }
};

template <class Sample>
RunPlanes<Sample> RandomRunPlanes(size_t n, uint32_t seed) {
  RunPlanes<Sample> in(n);
  std::mt19937 random(seed);
  for (auto& plane : in.p) {
    for (Sample& v : plane) v = Sample(random());
  }
  return in;
}

// 65536 pixels: every red and green level with blue at `blue`.
inline RunPlanes<uint8_t> RedGreenSquare(uint8_t blue) {
  RunPlanes<uint8_t> in(65536);
  for (size_t i = 0; i < in.Size(); ++i) {
    in.p[0][i] = uint8_t(i);
    in.p[1][i] = uint8_t(i >> 8);
    in.p[2][i] = blue;
  }
  return in;
}

// 2048 x 2048 pixels: every working-scale red and green (16-bit samples
// with changing low bits, which the working scale drops) with blue near
// `blue`.
inline RunPlanes<uint16_t> WorkingRedGreenSquare(uint16_t blue) {
  RunPlanes<uint16_t> in(2048 * 2048);
  for (size_t i = 0; i < in.Size(); ++i) {
    in.p[0][i] = uint16_t(((i & 2047) << 5) | (i % 29 & 31));
    in.p[1][i] = uint16_t(((i >> 11) << 5) | (i % 31 & 31));
    in.p[2][i] = uint16_t(blue ^ (i & 31));
  }
  return in;
}

// Runs `prototype` (a fresh copy for each form, started with BeginRow(row))
// over `in` both ways and expects the same samples; `what` names the case.
template <class Op, class Sample>
void ExpectRunEqualsPixel(const Op& prototype, const RunPlanes<Sample>& in, const std::string& what,
                          int32_t row = 0) {
  using Scale = ipm::SampleScale<Sample>;
  RunPlanes<Sample> expected(in.Size()), got(in.Size());
  Op reference = prototype;
  reference.BeginRow(row);
  for (size_t i = 0; i < in.Size(); ++i) {
    int32_t v[3];
    reference.Pixel(Scale::In(in.Bytes(0, i)), Scale::In(in.Bytes(1, i)), Scale::In(in.Bytes(2, i)),
                    v);
    for (int c = 0; c < 3; ++c) expected.p[c][i] = Scale::Out(v[c]);
  }
  Op running = prototype;
  running.BeginRow(row);
  std::mt19937 random(uint32_t(in.Size()));
  for (size_t at = 0; at < in.Size();) {
    const auto n = int32_t(std::min<size_t>(in.Size() - at, 1 + random() % 300));
    running.Run(in.Bytes(0, at), in.Bytes(1, at), in.Bytes(2, at), &got.p[0][at], &got.p[1][at],
                &got.p[2][at], n);
    at += size_t(n);
  }
  for (int c = 0; c < 3; ++c) {
    for (size_t i = 0; i < in.Size(); ++i) {
      ASSERT_EQ(got.p[c][i], expected.p[c][i])
          << what << ": plane " << c << " of pixel " << i << ", input (" << in.p[0][i] << ", "
          << in.p[1][i] << ", " << in.p[2][i] << ")";
    }
  }
}

// The same for an operation that also reads plane 2 of a work image: its
// samples, pixel by pixel, are `work`.
template <class Op, class Sample>
void ExpectRunWithWorkEqualsPixel(const Op& prototype, const RunPlanes<Sample>& in,
                                  const std::vector<Sample>& work, const std::string& what,
                                  int32_t row = 0) {
  using Scale = ipm::SampleScale<Sample>;
  auto workAt = [&](size_t i) { return reinterpret_cast<const uint8_t*>(&work[i]); };
  RunPlanes<Sample> expected(in.Size()), got(in.Size());
  Op reference = prototype;
  reference.BeginRow(row);
  for (size_t i = 0; i < in.Size(); ++i) {
    int32_t v[3];
    reference.Pixel(Scale::In(in.Bytes(0, i)), Scale::In(in.Bytes(1, i)), Scale::In(in.Bytes(2, i)),
                    Scale::In(workAt(i)), v);
    for (int c = 0; c < 3; ++c) expected.p[c][i] = Scale::Out(v[c]);
  }
  Op running = prototype;
  running.BeginRow(row);
  std::mt19937 random(uint32_t(in.Size()) + 1);
  for (size_t at = 0; at < in.Size();) {
    const auto n = int32_t(std::min<size_t>(in.Size() - at, 1 + random() % 300));
    running.Run(in.Bytes(0, at), in.Bytes(1, at), in.Bytes(2, at), workAt(at), &got.p[0][at],
                &got.p[1][at], &got.p[2][at], n);
    at += size_t(n);
  }
  for (int c = 0; c < 3; ++c) {
    for (size_t i = 0; i < in.Size(); ++i) {
      ASSERT_EQ(got.p[c][i], expected.p[c][i])
          << what << ": plane " << c << " of pixel " << i << ", input (" << in.p[0][i] << ", "
          << in.p[1][i] << ", " << in.p[2][i] << "), work " << work[i];
    }
  }
}

}  // namespace ipmtest
