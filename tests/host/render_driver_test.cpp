/*
 * Renders small noise images through a fake filter that inverts every sample, and checks the
 * pixels, the order of the filter's calls and the resulting report. Each test fills in a
 * Behaviour, builds a Bench from it, sets RenderOptions, calls RenderImage or RenderRectangle, and
 * then compares destination with source. The callbacks in the options hold assertions of their
 * own, which run while the render is still under way. The grid tests repeat the same checks over
 * several tile sizes, image layouts, sample types and thread counts.
 */
#include "host/render_driver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "fake_filter.h"
#include "host/filter_instance.h"
#include "host/host_image.h"
#include "host/reference_host.h"
#include "tile_access.h"
#include "tests/support/test_images.h"
#include "tests/support/test_host.h"

namespace {

using ipm::host::HostImage;
using ipm::host::ImageLayout;
using ipm::host::RenderOptions;
using ipm::host::RenderReport;

// A host, the fake filter and a pattern source with an unwritten destination.
struct Bench {
  // The default 25 x 17 picture divides evenly by none of the tile sizes used with it except the
  // widths 5 and 25, so edge rectangles come out short.
  explicit Bench(fake::Behaviour behaviour = {}, int32_t type = 24, int32_t width = 25,
                 int32_t height = 17, ImageLayout layout = {})
      : filter(host.Record(), behaviour),
        instance(host, filter.Interface(), "fake::Invert"),
        source(testing_support::PatternImage(type, width, height, layout)),
        destination(ipmtest::NewImage(type, width, height, layout)) {
    // Marks every pixel beforehand, so that a test can tell one the filter never reached from one
    // it wrote, as the cancel test does with IsUnwritten.
    destination->Checks()->FillUnwritten();
  }

  // True only when all three planes hold the maximum minus the source sample: where the maximum is
  // 255, a source sample of 10 must have become 245. It reads the source as it is now, so during a
  // gradual fill it means something only for rows already filled.
  bool Inverted(int32_t x, int32_t y) const {
    for (int p = 0; p < 3; ++p) {
      if (destination->Sample(x, y, p) != source->MaxSample() - source->Sample(x, y, p)) {
        return false;
      }
    }
    return true;
  }
  // Adds each true as 1, so a complete render gives width times height.
  int64_t CountInverted() const {
    int64_t n = 0;
    for (int32_t y = 0; y < source->Height(); ++y) {
      for (int32_t x = 0; x < source->Width(); ++x) n += Inverted(x, y);
    }
    return n;
  }

  // Members are built in the order declared here: the filter takes the host's record and the
  // instance takes both, so host, filter and instance must keep this order. They are destroyed in
  // reverse, the instance before what it refers to.
  ipmtest::TestHost host;
  fake::FakeFilter filter;
  ipm::host::FilterInstance instance;
  std::unique_ptr<HostImage> source;
  std::unique_ptr<HostImage> destination;
};

// The grid the host chooses, by what it promises rather than how it counts:
// a filter that reads nothing beyond its rectangle gets full-width strips
// that cover the picture, as many as the minimum where the rows allow,
// none longer than a strip's pixels unless it is a single row; a filter
// with margins gets the same blocks whatever the size, never full-width
// strips of a wide picture.
TEST(RenderDriver, ChoosesFullWidthStripsForPointFiltersAndBlocksForTheRest) {
  // Besides ordinary pictures these include a row twice as long as a strip's pixel limit, pictures
  // with very few rows, and a very narrow, tall one.
  const std::pair<int32_t, int32_t> sizes[] = {
      {6000, 4000}, {1600, 1200}, {6000, 20}, {ipm::host::kStripPixels * 2, 3}, {1, 1}, {7, 100000}, {97, 61}};
  for (const auto& [width, height] : sizes) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    Bench point(fake::Behaviour{});
    const ipm::host::RequestGrid strips = ipm::host::ChooseRequestGrid(point.instance, width, height);
    EXPECT_EQ(strips.width, width);
    EXPECT_GE(strips.height, 1);
    EXPECT_LE(strips.height, height);
    // Division rounded up, so a short last strip counts too: 17 rows in strips of 5 give (17 + 4)
    // / 5 = 4.
    const int64_t count = (int64_t(height) + strips.height - 1) / strips.height;
    // A picture with fewer rows than kMinStrips cannot give that many strips, so its height is the
    // bound instead.
    EXPECT_GE(count, std::min<int64_t>(ipm::host::kMinStrips, height));
    // A single row cannot be cut further while strips stay full width, so only taller strips are
    // held to the pixel limit.
    if (strips.height > 1) {
      EXPECT_LE(int64_t(strips.width) * strips.height, ipm::host::kStripPixels);
    }

    fake::Behaviour margins;
    margins.margin = 2;
    Bench wide(margins);
    const ipm::host::RequestGrid blocks = ipm::host::ChooseRequestGrid(wide.instance, width, height);
    // The 6000 x 4000 choice is the yardstick: each other size must get the same block, even where
    // the block is larger than the picture.
    const ipm::host::RequestGrid elsewhere = ipm::host::ChooseRequestGrid(wide.instance, 6000, 4000);
    EXPECT_EQ(blocks.width, elsewhere.width);
    EXPECT_EQ(blocks.height, elsewhere.height);
    EXPECT_LT(elsewhere.width, 6000);
  }
}

TEST(RenderDriver, AsksRegionsThenPreparesOnceThenRendersTheGridInOrder) {
  fake::Behaviour behaviour;
  behaviour.margin = 2;
  Bench bench(behaviour);
  RenderOptions options;
  // Tiles of 10 x 8 on 25 x 17 give columns of 10, 10 and 5 and rows of 8, 8 and 1: nine
  // rectangles, listed row by row below.
  options.tileWidth = 10;
  options.tileHeight = 8;
  RenderReport report;
  ASSERT_EQ(ipm::host::RenderImage(bench.instance, *bench.source, *bench.destination, options,
                                 &report), 0);
  const std::vector<std::string> grid = {"(0, 0, 10 x 8)",  "(10, 0, 10 x 8)",  "(20, 0, 5 x 8)",
                                         "(0, 8, 10 x 8)",  "(10, 8, 10 x 8)",  "(20, 8, 5 x 8)",
                                         "(0, 16, 10 x 1)", "(10, 16, 10 x 1)", "(20, 16, 5 x 1)"};
  std::vector<std::string> expected;
  for (const auto& r : grid) expected.push_back("ROI " + r);
  expected.push_back("Prepare (0, 0, 25 x 0)");
  for (const auto& r : grid) expected.push_back("Render " + r);
  expected.push_back("UpdateDisplay");
  // Comparing the whole list also catches a repeated or extra call, not just a wrong order.
  EXPECT_EQ(bench.filter.Calls(), expected);
  // Must stop the test on failure, because the next check indexes the fifth region.
  ASSERT_EQ(report.regions.size(), 9u);
  // Rectangle 4 is (10, 8, 10 x 8); a margin of 2 on each side makes it (8, 6, 14 x 12). It ends
  // at row 18, one past the picture's 17 rows, so the region is reported as asked for and not
  // clipped.
  EXPECT_EQ(fake::ToText(report.regions[4].needed), "(8, 6, 14 x 12)");
  EXPECT_TRUE(report.Clean()) << report.Describe();
}

// One setup for the grid tests. Where tile sizes are given they do not divide 41 x 29, and the
// tiled layouts use other sizes than the requests, so requests cross the borders of the stored
// tiles: 8 x 6 requests over 5 x 7 tiles, for example.
struct GridCase {
  const char* name;
  int32_t tileWidth, tileHeight;
  int threads;
  ImageLayout layout;
  int32_t type;
};

class RenderGridTest : public ::testing::TestWithParam<GridCase> {};

TEST_P(RenderGridTest, EveryPixelRenderedOnceAndNothingLeftBehind) {
  const GridCase& c = GetParam();
  Bench bench({}, c.type, 41, 29, c.layout);
  RenderOptions options;
  options.tileWidth = c.tileWidth;
  options.tileHeight = c.tileHeight;
  options.threads = c.threads;
  int64_t lastDone = 0, lastTotal = 0;
  options.progress = [&](int64_t done, int64_t total) {
    // Strictly greater, starting from 0: a report that adds no finished pixels fails.
    EXPECT_GT(done, lastDone);
    lastDone = done;
    lastTotal = total;
  };
  RenderReport report;
  ASSERT_EQ(ipm::host::RenderImage(bench.instance, *bench.source, *bench.destination, options,
                                 &report), 0);
  // A missed pixel would leave this count below 1189, while a rectangle counted twice would push
  // the progress total past it.
  EXPECT_EQ(bench.CountInverted(), 41 * 29);
  EXPECT_EQ(lastDone, 41 * 29);
  EXPECT_EQ(lastTotal, 41 * 29);
  EXPECT_TRUE(report.displayUpdated);
  EXPECT_TRUE(report.Clean()) << report.Describe();
}

// A source still being filled from the top, as the command-line program
// decodes its picture: every read waits for its rows, and each report of
// finished rows comes only once every pixel above it is final.
TEST_P(RenderGridTest, FollowsASourceBeingFilledAndReportsFinishedRows) {
  const GridCase& c = GetParam();
  Bench bench({}, c.type, 41, 29, c.layout);
  // The bench's own source is zeroed when the filling starts, so the expected picture has to be a
  // second image from the same seed.
  const auto complete = testing_support::PatternImage(c.type, 41, 29, c.layout);
  // The zeroing and the start of filling happen before this call returns, so the render cannot see
  // the old pattern. The thread keeps references to both images, which must therefore outlive it.
  std::thread filler = testing_support::FillRowsGradually(*complete, *bench.source);
  RenderOptions options;
  options.tileWidth = c.tileWidth;
  options.tileHeight = c.tileHeight;
  options.threads = c.threads;
  options.checkSourceUnchanged = false;  // the filler changes it
  std::vector<int32_t> reported;
  options.rowsDone = [&](int32_t endRow) {
    EXPECT_TRUE(reported.empty() || endRow > reported.back()) << endRow;
    reported.push_back(endRow);
    for (int32_t y = 0; y < endRow; ++y) {
      // A failed ASSERT leaves only this callback; the render carries on and the test still counts
      // as failed.
      for (int32_t x = 0; x < 41; ++x) ASSERT_TRUE(bench.Inverted(x, y)) << x << ", " << y;
    }
  };
  RenderReport report;
  const int32_t status = ipm::host::RenderImage(bench.instance, *bench.source, *bench.destination, options, &report);
  // Joined before any ASSERT can return: destroying a thread that is still joinable ends the whole
  // program.
  filler.join();
  ASSERT_EQ(status, 0);
  // The source must end up equal to the complete picture, which stands in for the unchanged-source
  // check switched off above.
  EXPECT_EQ(bench.source->PixelHash(), complete->PixelHash());
  EXPECT_EQ(bench.CountInverted(), 41 * 29);
  ASSERT_FALSE(reported.empty());
  EXPECT_EQ(reported.back(), 29);
  EXPECT_TRUE(report.Clean()) << report.Describe();
}

// Source rows are reported free only once no rectangle still to render
// needs them: with one thread, exactly the top of the next rectangles'
// regions; with several, never past the region of a rectangle not started.
TEST_P(RenderGridTest, ReportsSourceRowsNoRectangleStillNeeds) {
  const GridCase& c = GetParam();
  fake::Behaviour behaviour;
  behaviour.margin = 2;
  Bench bench(behaviour, c.type, 41, 29, c.layout);
  RenderOptions options;
  options.tileWidth = c.tileWidth;
  options.tileHeight = c.tileHeight;
  options.threads = c.threads;
  // Built from the same options as the render, so the indices match the order in which rectangles
  // are handed out; counting the started ones is then enough to know which remain.
  const std::vector<ipmRect> rects = ipm::host::RenderRectangles(options, 41, 29);
  std::mutex mutex;
  size_t started = 0;  // rects[0, started) have been handed to a thread
  options.beforeRender = [&](const ipmRect&, const std::function<bool()>&) {
    // Rectangles start on several threads, and the row reports read this count, so both callbacks
    // take the same lock.
    std::lock_guard<std::mutex> lock(mutex);
    ++started;
  };
  std::vector<int32_t> reported;
  options.sourceRowsDone = [&](int32_t endRow) {
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_TRUE(reported.empty() || endRow > reported.back()) << endRow;
    reported.push_back(endRow);
    // Starting at the height means that with no rectangle left to start, all 29 rows may be free.
    int32_t firstNeeded = 29;
    // The margin reaches 2 rows above a rectangle, cut off at the top of the picture. With 8 x 6
    // tiles, once the six rectangles of the first row have started, the next one begins at row 6
    // and needs rows from 4 on, so 4 is the end row expected.
    for (size_t i = started; i < rects.size(); ++i) firstNeeded = std::min(firstNeeded, std::max(rects[i].y - 2, 0));
    if (c.threads == 1) {
      EXPECT_EQ(endRow, firstNeeded) << "after " << started << " rectangle(s)";
    } else {
      // Rectangles already started may still be reading on other threads, so the report may lag
      // behind this bound but not pass it.
      EXPECT_LE(endRow, firstNeeded) << "after " << started << " rectangle(s) started";
    }
  };
  RenderReport report;
  ASSERT_EQ(ipm::host::RenderImage(bench.instance, *bench.source, *bench.destination, options, &report), 0);
  ASSERT_FALSE(reported.empty());
  EXPECT_EQ(reported.back(), 29);
  EXPECT_EQ(bench.CountInverted(), 41 * 29);
  EXPECT_TRUE(report.Clean()) << report.Describe();
}

// The case name becomes part of the test name, where GoogleTest accepts only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Grids, RenderGridTest,
    ::testing::Values(GridCase{"WholeImage", 0, 0, 1, ImageLayout::Whole(), 24},
                      GridCase{"TilesOnTiledImages", 8, 6, 1, ImageLayout::Tiles(5, 7), 48},
                      GridCase{"FourThreads", 7, 5, 4, ImageLayout::Whole(), 8},
                      GridCase{"FourThreadsTiled", 16, 3, 4, ImageLayout::Tiles(9, 4), 24}),
    [](const auto& test) { return std::string(test.param.name); });

// Progress counts the pixels of each request that lie in the image; the
// areas of far-out requests would overflow the sum.
TEST(RenderDriver, ProgressCountsOnlyThePixelsInTheImage) {
  // Ends at -1 in both directions, so it lies wholly outside the picture. Its area is about
  // 4.6e18: two still fit in a signed 64-bit sum, the third would not.
  const ipmRect farOut{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  fake::Behaviour behaviour;
  behaviour.failAt = farOut;  // with renderStatus 0: rendered as nothing
  Bench bench(behaviour);
  RenderOptions options;
  options.rectangles = {farOut, farOut, farOut, ipmRect{0, 0, 25, 17}};
  // Starts at -1, so a progress callback that is never called cannot pass for a real count.
  int64_t lastDone = -1, lastTotal = -1;
  options.progress = [&](int64_t done, int64_t total) {
    lastDone = done;
    lastTotal = total;
  };
  ASSERT_EQ(ipm::host::RenderImage(bench.instance, *bench.source, *bench.destination, options), 0);
  EXPECT_EQ(lastDone, 25 * 17);
  EXPECT_EQ(lastTotal, 25 * 17);
}

TEST(RenderDriver, CancelStopsTheRowsAndTheGrid) {
  {
    Bench bench;
    bench.host.CancelAtCall(5);  // one IsCancelled per row: rows 0..4
    RenderReport report;
    // Cancelling is not a failure: the status stays 0, and the report's cancelled flag alone tells
    // the two apart.
    EXPECT_EQ(ipm::host::RenderImage(bench.instance, *bench.source, *bench.destination, {},
                                   &report), 0);
    EXPECT_TRUE(report.cancelled);
    EXPECT_FALSE(report.displayUpdated);
    EXPECT_TRUE(bench.Inverted(24, 4));
    EXPECT_TRUE(bench.destination->Checks()->IsUnwritten(0, 5));
    EXPECT_TRUE(report.Clean()) << report.Describe();
  }
  {
    Bench bench;
    bench.host.CancelAtCall(3);  // inside the first 4-row tile
    RenderOptions options;
    options.tileWidth = 25;
    options.tileHeight = 4;
    RenderReport report;
    ipm::host::RenderImage(bench.instance, *bench.source, *bench.destination, options, &report);
    // The rectangle cut short still counts as rendered, and no further one is started.
    EXPECT_EQ(report.renderedRectangles, 1);
    EXPECT_TRUE(report.cancelled);
  }
}

TEST(RenderDriver, ReportsTheFirstFailingCallAndStops) {
  {
    fake::Behaviour behaviour;
    behaviour.prepareStatus = 9;
    Bench bench(behaviour);
    RenderReport report;
    EXPECT_EQ(ipm::host::RenderImage(bench.instance, *bench.source, *bench.destination, {},
                                   &report), 9);
    EXPECT_EQ(report.failedCall, "Prepare");
    EXPECT_EQ(bench.instance.RenderCalls(), 0);
  }
  {
    fake::Behaviour behaviour;
    behaviour.renderStatus = 4;
    // The fifth rectangle of the 10 x 8 grid. The count of 5 expected below therefore includes the
    // failing one.
    behaviour.failAt = ipmRect{10, 8, 10, 8};
    Bench bench(behaviour);
    RenderOptions options;
    options.tileWidth = 10;
    options.tileHeight = 8;
    RenderReport report;
    EXPECT_EQ(ipm::host::RenderImage(bench.instance, *bench.source, *bench.destination, options,
                                   &report), 4);
    EXPECT_EQ(report.failedCall, "Render");
    EXPECT_EQ(fake::ToText(report.failedRect), "(10, 8, 10 x 8)");
    EXPECT_EQ(report.renderedRectangles, 5);
    EXPECT_FALSE(report.displayUpdated);
  }
}

// A caller that holds rectangles back (until what it consumes catches up)
// is let go when the render stops: here every rectangle but the first
// waits for that, and the first fails.
TEST(RenderDriver, RectanglesHeldBackAreLetGoWhenTheRenderStops) {
  fake::Behaviour behaviour;
  behaviour.renderStatus = 6;
  behaviour.failAt = ipmRect{0, 0, 5, 5};
  Bench bench(behaviour);
  RenderOptions options;
  options.tileWidth = 5;
  options.tileHeight = 5;
  options.threads = 3;
  std::atomic<int> heldBack{0};
  options.beforeRender = [&](const ipmRect& rect, const std::function<bool()>& stopping) {
    if (rect.x == 0 && rect.y == 0) {
      // The failing rectangle goes once another thread is held back.
      for (int i = 0; i < 5000 && heldBack == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return;
    }
    ++heldBack;
    while (!stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  RenderReport report;
  EXPECT_EQ(ipm::host::RenderImage(bench.instance, *bench.source, *bench.destination, options, &report), 6);
  // Only the failing rectangle counts; those let go afterwards must not be rendered.
  EXPECT_EQ(report.renderedRectangles, 1);
  EXPECT_GE(heldBack.load(), 1);
  EXPECT_TRUE(report.Clean()) << report.Describe();
}

TEST(RenderDriver, PrepareFailsOnAnUndeclaredControl) {
  fake::Behaviour behaviour;
  behaviour.readInPrepare = "slider1val";
  Bench bench(behaviour);
  RenderReport report;
  // Reading the control makes Prepare fail, and the same read shows up as the one violation in the
  // report.
  EXPECT_EQ(ipm::host::RenderImage(bench.instance, *bench.source, *bench.destination, {}, &report),
            ipm::host::kUndeclaredParameter);
  EXPECT_EQ(report.violations.size(), 1u);
}

TEST(RenderDriver, FindsStrayWritesAndLocksLeftOpen) {
  struct Case {
    const char* name;
    fake::Behaviour behaviour;
    bool guardsDamaged;
    int64_t openLocks;
  };
  fake::Behaviour stray, locked;
  stray.strayWrite = true;
  locked.leaveSourceLocked = true;
  // Tiles of 13 x 9 cut 25 x 17 into two columns and two rows, so one lock left per rectangle
  // makes 4.
  for (const Case& c : {Case{"stray write", stray, true, 0}, Case{"lock left", locked, false, 4}}) {
    Bench bench(c.behaviour);
    RenderOptions options;
    options.tileWidth = 13;
    options.tileHeight = 9;
    RenderReport report;
    ipm::host::RenderImage(bench.instance, *bench.source, *bench.destination, options, &report);
    EXPECT_EQ(!report.guardFailures.empty(), c.guardsDamaged) << c.name;
    EXPECT_EQ(report.openLocks, c.openLocks) << c.name;
    EXPECT_FALSE(report.Clean()) << c.name;
  }
}

TEST(RenderDriver, RendersOneExplicitRectangle) {
  Bench bench;
  RenderReport report;
  ASSERT_EQ(ipm::host::RenderRectangle(bench.instance, *bench.source, *bench.destination,
                                     ipmRect{3, 4, 1, 1}, &report), 0);
  EXPECT_TRUE(bench.Inverted(3, 4));
  // Of the picture's 425 pixels only the requested one may come out inverted.
  EXPECT_EQ(bench.CountInverted(), 1);
  EXPECT_TRUE(report.Clean()) << report.Describe();
}

TEST(FilterInstance, CallsOutOfOrderAreViolations) {
  Bench bench;
  ipmRenderRequest request{bench.source->Record(), bench.destination->Record(),
                           ipmRect{0, 0, 2, 2}, 1.0};
  // The status is ignored here; what matters is that the host recorded the call. Violations add up
  // over the instance's life, hence 1 now and 2 after the next misuse.
  bench.instance.Render(request);
  EXPECT_EQ(bench.host.Violations().Size(), 1u) << "Render before Prepare";
  bench.instance.Release();
  EXPECT_TRUE(bench.filter.released());
  EXPECT_EQ(bench.instance.Prepare(request), ipm::host::kReleasedFilter);
  EXPECT_EQ(bench.host.Violations().Size(), 2u) << "Prepare after Release";
}

}  // namespace
