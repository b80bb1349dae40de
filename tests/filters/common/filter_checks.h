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

#include "module/ipm_records.h"
#include "tests/support/filter_harness.h"
#include "tests/support/foliage_extra.h"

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
  declaration_test::DeclarationLog log;
  Filter filter(log.Record());
  log.calls.clear();
  log.failingLabel = failingLabel;
  log.failingLabelResult = result;
  const int32_t status = filter.DeclareParameters();
  return {log.calls, status};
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
