// The kernel's run form against its per-pixel form: every 8-bit colour, a
// dense sweep of 16-bit ones, runs of every length at every alignment, and
// the weights and tables at the edges of its fast path.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <vector>

#include "skylight_filter.h"
#include "skylight_kernel.h"
#include "tests/support/filter_harness.h"

namespace {

using ipmtest::FilterHarness;

// Pixels as three planes of samples, in the bytes the reader hands out.
template <class Sample>
struct Planes {
  std::vector<Sample> p[3];
  explicit Planes(size_t n) {
    for (auto& plane : p) plane.assign(n, 0);
  }
  size_t Size() const { return p[0].size(); }
};

// What Pixel gives, sample by sample, for all of `in`.
template <class Sample>
Planes<Sample> Reference(const skylight::PixelOp& op, const Planes<Sample>& in) {
  using Scale = ipm::SampleScale<Sample>;
  Planes<Sample> out(in.Size());
  for (size_t i = 0; i < in.Size(); ++i) {
    int32_t v[3];
    op.Pixel(Scale::In(reinterpret_cast<const uint8_t*>(&in.p[0][i])),
             Scale::In(reinterpret_cast<const uint8_t*>(&in.p[1][i])),
             Scale::In(reinterpret_cast<const uint8_t*>(&in.p[2][i])), v);
    for (int c = 0; c < 3; ++c) out.p[c][i] = Scale::Out(v[c]);
  }
  return out;
}

// Run over all of `in` in runs of the lengths the walk hands out (1 up to a
// whole staging block) and some longer ones, one after another.
template <class Sample>
Planes<Sample> ByRuns(const skylight::PixelOp& op, const Planes<Sample>& in, uint32_t seed) {
  Planes<Sample> out(in.Size());
  std::mt19937 random(seed);
  size_t at = 0;
  while (at < in.Size()) {
    const auto n = int32_t(std::min<size_t>(in.Size() - at, 1 + random() % 300));
    op.Run(reinterpret_cast<const uint8_t*>(&in.p[0][at]),
           reinterpret_cast<const uint8_t*>(&in.p[1][at]),
           reinterpret_cast<const uint8_t*>(&in.p[2][at]), &out.p[0][at], &out.p[1][at],
           &out.p[2][at], n);
    at += size_t(n);
  }
  return out;
}

template <class Sample>
void ExpectSame(const skylight::PixelOp& op, const Planes<Sample>& in, const char* what) {
  const Planes<Sample> expected = Reference(op, in);
  const Planes<Sample> got = ByRuns(op, in, uint32_t(in.Size()));
  for (int c = 0; c < 3; ++c) {
    for (size_t i = 0; i < in.Size(); ++i) {
      ASSERT_EQ(got.p[c][i], expected.p[c][i])
          << what << ", weight " << op.weight << ", plane " << c << ", input (" << in.p[0][i]
          << ", " << in.p[1][i] << ", " << in.p[2][i] << ")";
    }
  }
}

// The filter after Prepare at `strength` (or, with `prepare` false, as
// constructed), with the op its kernel builds.
struct Prepared {
  FilterHarness harness{"vt2::SkylightFilter"};
  skylight::RunTables tables;
  skylight::PixelOp op{};

  Prepared(int32_t strength, bool prepare) {
    harness.Set("slider1val", strength);
    if (prepare) {
      EXPECT_EQ(harness.Prepare(), 0);
    }
    const auto& filter = harness.As<SkylightFilter>();
    tables.Build(filter.ContrastCurve(), filter.WarmthCurve());
    const int32_t weight = skylight::MixWeight(filter.Strength());
    op = {filter.ContrastCurve().Zero(), filter.WarmthCurve().Zero(), weight, 128 - weight,
          &tables};
  }
};

template <class Sample>
Planes<Sample> RandomPixels(size_t n, uint32_t seed) {
  Planes<Sample> in(n);
  std::mt19937 random(seed);
  for (auto& plane : in.p) {
    for (Sample& v : plane) v = Sample(random());
  }
  return in;
}

TEST(SkylightRun, EveryEightBitColourAtFullStrength) {
  // The indices do not depend on the strength; at 100 every result is the
  // contrast curve's entry alone.
  for (int32_t strength : {100}) {
    Prepared f(strength, true);
    ASSERT_TRUE(f.tables.inRange);
    // One blue level at a time: all 65536 red and green pairs.
    Planes<uint8_t> in(65536);
    for (size_t i = 0; i < in.Size(); ++i) {
      in.p[0][i] = uint8_t(i);
      in.p[1][i] = uint8_t(i >> 8);
    }
    for (int32_t blue = 0; blue < 256; ++blue) {
      std::fill(in.p[2].begin(), in.p[2].end(), uint8_t(blue));
      ExpectSame(f.op, in, "8-bit");
      if (HasFatalFailure()) return;
    }
  }
}

TEST(SkylightRun, SixteenBitSweepWithEveryLowBitPattern) {
  Prepared f(25, true);
  // Every working-scale red and green, blue at its ends and between, each
  // sample with changing low bits (which the working scale drops).
  Planes<uint16_t> in(2048 * 2048);
  const uint16_t blues[] = {0, 32768, 65535};
  for (uint16_t blue : blues) {
    for (size_t i = 0; i < in.Size(); ++i) {
      in.p[0][i] = uint16_t(((i & 2047) << 5) | (i % 29 & 31));
      in.p[1][i] = uint16_t(((i >> 11) << 5) | (i % 31 & 31));
      in.p[2][i] = uint16_t(blue ^ (i & 31));
    }
    ExpectSame(f.op, in, "16-bit");
    if (HasFatalFailure()) return;
  }
}

TEST(SkylightRun, WeightsAtAndBeyondTheEndsOfTheFastPath) {
  // 0 and 100 are the weights 0 and 128; just outside, and far outside,
  // the run form falls back to Pixel.
  for (int32_t strength : {0, 1, 25, 99, 100, 101, -1, -100, 5000, INT32_MAX, INT32_MIN}) {
    Prepared f(strength, true);
    ExpectSame(f.op, RandomPixels<uint8_t>(20000, uint32_t(strength)), "8-bit");
    ExpectSame(f.op, RandomPixels<uint16_t>(20000, uint32_t(strength) + 1), "16-bit");
  }
}

TEST(SkylightRun, TablesAsConstructedBeforeAnyPrepare) {
  Prepared f(25, false);
  ExpectSame(f.op, RandomPixels<uint8_t>(50000, 3), "8-bit");
  ExpectSame(f.op, RandomPixels<uint16_t>(50000, 4), "16-bit");
}

TEST(SkylightRun, TablesOutOfTheWorkingRangeUseThePixelForm) {
  Prepared f(40, true);
  auto& contrast = const_cast<cToneCurve&>(f.harness.As<SkylightFilter>().ContrastCurve());
  contrast[1200] = 5000;
  contrast[-3] = -77;
  f.tables.Build(contrast, f.harness.As<SkylightFilter>().WarmthCurve());
  EXPECT_FALSE(f.tables.inRange);
  ExpectSame(f.op, RandomPixels<uint8_t>(20000, 5), "8-bit");
}

}  // namespace
