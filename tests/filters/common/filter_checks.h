// What the filters' own tests check alike, each once: a filter prepared
// with chosen controls, the defaults it declared, its regions of interest,
// a render cancelled before its first row, and its swatch pictures (as the
// host received them and as their generator draws them).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "framework/dispatch.h"
#include "module/ipm_records.h"
#include "tests/framework/fake_image.h"
#include "tests/support/filter_harness.h"
#include "tests/support/test_host.h"

namespace filtertest {

struct Setting {
  const char* control;
  int32_t value;
};

// Sets each control on the filter's host, then prepares (with a zero-height
// request) and expects success.
void PrepareWith(ipmtest::FilterHarness& f, std::initializer_list<Setting> settings);

// The declared defaults in their order, as "name=value" ("name=colour" for
// a colour control).
std::vector<std::string> Declared(ipmtest::FilterHarness& f);

// The names of the image labels handed to the host, in their order.
std::vector<std::string> ImageLabels(ipmtest::FilterHarness& f);

// What a `Filter` made on a host that logs the declaration calls does in
// DeclareParameters when the image label `failingLabel` answers `result`:
// the calls in their order, and DeclareParameters' answer.
struct Declaration {
  std::vector<std::string> calls;
  int32_t status;
};
template <class Filter>
Declaration DeclareWithFailingLabel(const std::string& failingLabel, int32_t result) {
  ipmtest::TestHost log;
  Filter filter(log.Record());
  log.ClearCalls();
  log.FailImageLabel(failingLabel, result);
  const int32_t status = filter.DeclareParameters();
  return {log.Calls(), status};
}

// A request of a `width` x `height` picture at `scale` and the source
// rectangle it needs.
struct RegionCase {
  double scale;
  ipmRect requested, needed;
};
void ExpectRegionsOfInterest(ipmtest::FilterHarness& f, int32_t width, int32_t height,
                             std::initializer_list<RegionCase> cases);

// A render whose host cancels before the first row returns 0, cleanly, and
// writes no pixel.
void ExpectCancelBeforeTheFirstRowWritesNothing(ipmtest::FilterHarness& f);

// A `Filter` as constructed, before any Prepare, renders a copy of its
// source at every level (16-bit samples lose their five lowest bits).
template <class Filter>
void ExpectRenderBeforeTheFirstPrepareCopiesTheSource() {
  Filter filter(nullptr);
  for (int32_t type : {24, 48}) {
    for (ipm::ImplementationLevel level : {ipm::kLevelAnsic, ipm::kLevelSse, ipm::kLevelSse2}) {
      // Warm light colours, near the kind a cast filter would move.
      fake::Image source(37, 11, type), destination(37, 11, type);
      const uint32_t scale = type == 48 ? 257 : 1;
      for (int32_t y = 0; y < 11; ++y) {
        for (int32_t x = 0; x < 37; ++x) {
          source.Set(x, y, 0, (200 + uint32_t(x * 7) % 56) * scale);
          source.Set(x, y, 1, (180 + uint32_t(y * 13) % 60) * scale);
          source.Set(x, y, 2, (120 + uint32_t((x + y) * 5) % 80) * scale);
        }
      }
      const ipmRenderRequest request{source.Record(), destination.Record(), {0, 0, 37, 11}, 1.0};
      ASSERT_EQ(ipm::RunDriver(level, filter.Kernels(), filter, request), 0);
      const uint32_t lost = type == 48 ? 31 : 0;
      for (int32_t y = 0; y < 11; ++y) {
        for (int32_t x = 0; x < 37; ++x) {
          for (int32_t plane = 0; plane < 3; ++plane) {
            ASSERT_EQ(destination.Get(x, y, plane), source.Get(x, y, plane) & ~lost)
                << "type " << type << ", level " << level << " at " << x << "," << y;
          }
        }
      }
    }
  }
}

// The pixels of the swatch pictures the filter handed over (every image
// label but the logo), after checking that there are `count` of them, each
// 87 x 18, none null, no two alike.
std::vector<std::vector<uint8_t>> SwatchPictures(ipmtest::FilterHarness& f, size_t count);

// Runs the swatch generator into a scratch folder and expects popupa1.bmp ..
// popupa<count>.bmp there to equal the committed ones in `committed`;
// `target` is the build target that draws them again.
void ExpectGeneratorDrawsTheCommittedSwatches(const std::string& generator, const std::string& committed,
                                              int count, const std::string& target);

}  // namespace filtertest
