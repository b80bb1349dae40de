// Every host service a filter calls fails in turn. The filter must return
// its documented status, release every lock and work image it took, show
// nothing it should not and write no pixel it has no input for.
#include <gtest/gtest.h>

#include <functional>

#include "built_filters.h"
#include "host/render_driver.h"
#include "tests/support/test_images.h"

namespace reliability {
namespace {

using ipm::host::HostImage;

constexpr int32_t kHostCode = 77;
constexpr int32_t kStatusNoWorkImage = 84;

class HostServiceFails : public testing::TestWithParam<size_t> {
 protected:
  const BuiltFilter& Filter() const { return BuiltFilters()[GetParam()]; }
  const FilterFacts& Facts() const { return Filter().facts; }
};

std::string FilterName(const testing::TestParamInfo<size_t>& info) {
  return ShortName(BuiltFilters()[info.param].facts.identifier);
}

// What the filter answers and whether it writes the picture.
struct Outcome {
  int32_t status;
  bool written;
};

struct ServiceFault {
  const char* name;
  std::function<void(ipmtest::TestHost&, HostImage& source, HostImage& destination, const FilterFacts&)> inject;
  std::function<Outcome(const FilterFacts&)> expected;
};

Outcome WorkImageFault(const FilterFacts& f, int32_t status) {
  return f.usesWorkImage ? Outcome{status, false} : Outcome{0, true};
}

const ServiceFault kServiceFaults[] = {
    {"the checked parameter read fails",
     [](ipmtest::TestHost& h, HostImage&, HostImage&, const FilterFacts& f) { h.FailParameter(f.lastRead, kHostCode); },
     [](const FilterFacts&) { return Outcome{kHostCode, false}; }},
    {"CreateImage gives no image",
     [](ipmtest::TestHost& h, HostImage&, HostImage&, const FilterFacts&) { h.FailCreateImage(true); },
     [](const FilterFacts& f) { return WorkImageFault(f, kStatusNoWorkImage); }},
    {"BlurImage fails",
     [](ipmtest::TestHost& h, HostImage&, HostImage&, const FilterFacts&) { h.FailBlur(kHostCode); },
     [](const FilterFacts& f) { return WorkImageFault(f, kHostCode); }},
    {"GetHistogram gives no histogram",
     [](ipmtest::TestHost& h, HostImage&, HostImage&, const FilterFacts&) { h.FailGetHistogram(true); },
     [](const FilterFacts&) { return Outcome{0, true}; }},
    {"the write lock yields no tile",
     [](ipmtest::TestHost&, HostImage&, HostImage& d, const FilterFacts&) { ipmtest::LendNoTiles(d, ipmLockWrite); },
     [](const FilterFacts&) { return Outcome{0, false}; }},
};

TEST_P(HostServiceFails, EveryImageServiceAndTheCheckedReadGiveTheDocumentedStatus) {
  for (const ServiceFault& fault : kServiceFaults) {
    SCOPED_TRACE(fault.name);
    FilterOnHost f(Filter());
    ASSERT_NE(f.instance, nullptr);
    auto source = NoisePicture(48, 45, 31);
    auto destination = UnwrittenLike(*source);
    fault.inject(f.host, *source, *destination, Facts());
    ipm::host::RenderReport report;
    ipm::host::RenderImage(*f.instance, *source, *destination, {}, &report);

    const Outcome expected = fault.expected(Facts());
    EXPECT_EQ(report.status, expected.status) << report.Describe();
    // Guards, locks, work images, histogram records and the violation log.
    EXPECT_TRUE(report.Clean()) << report.Describe();
    if (expected.written) {
      EXPECT_TRUE(AllWritten(*destination)) << "pixels left unwritten";
    } else {
      EXPECT_TRUE(Untouched(*destination)) << "pixels written without their input";
    }
    if (!Facts().usesWorkImage) {
      EXPECT_TRUE(f.host.CreateImageCalls().empty());
      EXPECT_TRUE(f.host.BlurCalls().empty());
    }
  }
}

// Reads Prepare does not check go unnoticed: the render goes on, clean.
TEST_P(HostServiceFails, UncheckedParameterReadsFailOneByOne) {
  FilterOnHost probe(Filter());
  for (const ipm::host::ParameterDeclaration& control : probe.host.Declarations()) {
    if (control.name == Facts().lastRead) continue;
    SCOPED_TRACE(control.name);
    FilterOnHost f(Filter());
    f.host.FailParameter(control.name, kHostCode);
    auto source = NoisePicture(24, 33, 20);
    auto destination = UnwrittenLike(*source);
    ipm::host::RenderReport report;
    EXPECT_EQ(ipm::host::RenderImage(*f.instance, *source, *destination, {}, &report), 0);
    EXPECT_TRUE(report.Clean()) << report.Describe();
    EXPECT_TRUE(AllWritten(*destination));
  }
}

// A Prepare whose checked read fails leaves the tables of the last good
// one: with the host's values unchanged, the next render is the same.
TEST_P(HostServiceFails, FailedPrepareKeepsThePreviousTables) {
  FilterOnHost f(Filter());
  auto source = NoisePicture(24, 40, 24);
  auto before = UnwrittenLike(*source);
  auto after = UnwrittenLike(*source);
  source->BindHost(&f.host);
  before->BindHost(&f.host);
  after->BindHost(&f.host);
  const ipmRect rect{0, 0, 40, 24};
  ipmRenderRequest prepare{source->Record(), before->Record(), {0, 0, 40, 0}, 1.0};
  ASSERT_EQ(f.instance->Prepare(prepare), 0);
  ipmRenderRequest first{source->Record(), before->Record(), rect, 1.0};
  ASSERT_EQ(f.instance->Render(first), 0);

  f.host.FailParameter(Facts().lastRead, kHostCode);
  EXPECT_EQ(f.instance->Prepare(prepare), kHostCode);
  ipmRenderRequest second{source->Record(), after->Record(), rect, 1.0};
  ASSERT_EQ(f.instance->Render(second), 0);
  EXPECT_EQ(after->PixelHash(), before->PixelHash());
  EXPECT_TRUE(f.host.Violations().Entries().empty());
}

// Without a histogram the display stays as it was: no statistics texts and
// no histogram beyond those shown before.
TEST_P(HostServiceFails, NoHistogramLeavesTheDisplay) {
  for (bool fail : {false, true}) {
    SCOPED_TRACE(fail ? "GetHistogram gives nothing" : "GetHistogram works");
    FilterOnHost f(Filter());
    f.host.FailGetHistogram(fail);
    const size_t textsBefore = f.host.Texts().size();
    auto source = NoisePicture(24, 20, 10);
    auto destination = UnwrittenLike(*source);
    ipm::host::RenderReport report;
    ASSERT_EQ(ipm::host::RenderImage(*f.instance, *source, *destination, {}, &report), 0);
    EXPECT_TRUE(report.displayUpdated);
    EXPECT_EQ(report.displayStatus, 0);
    const bool shown = Facts().hasAdvancedTab && !fail;
    EXPECT_EQ(f.host.Texts().size(), textsBefore + (shown ? 4 : 0));
    EXPECT_EQ(f.host.Histograms().size(), shown ? 1u : 0u);
    EXPECT_EQ(f.host.LiveHistograms(), 0);
  }
}

// Read locks that yield no tiles read as black: the same pixels as a black
// picture (whose work image, blurred, is black too).
TEST_P(HostServiceFails, ReadLocksWithoutTilesReadBlack) {
  auto render = [&](HostImage& source) {
    FilterOnHost f(Filter());
    auto destination = UnwrittenLike(source);
    ipm::host::RenderReport report;
    EXPECT_EQ(ipm::host::RenderImage(*f.instance, source, *destination, {}, &report), 0);
    EXPECT_TRUE(report.Clean()) << report.Describe();
    return destination->PixelHash();
  };
  for (int32_t type : {8, 24, 48}) {
    SCOPED_TRACE(type);
    auto lent = NoisePicture(type, 30, 18, ipm::host::ImageLayout::Tiles(7, 5));
    ipmtest::LendNoTiles(*lent, ipmLockRead);
    auto black = ipmtest::NewImage(type, 30, 18);
    black->Fill(0);
    EXPECT_EQ(render(*lent), render(*black));
  }
}

INSTANTIATE_TEST_SUITE_P(EveryFilter, HostServiceFails, testing::Range<size_t>(0, 6), FilterName);

}  // namespace
}  // namespace reliability
