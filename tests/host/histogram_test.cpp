/*
 * Checks how the host counts image samples into 256 levels per channel, and how it hands the
 * counts to a filter. The first tests call CountLevels on an image directly. The later ones go
 * through the host's image service, which needs the image bound to the host first and returns a
 * record that the caller must release.
 */
#include "host/histogram.h"

#include <gtest/gtest.h>

#include "host/host_image.h"
#include "host/reference_host.h"
#include "tests/support/test_images.h"
#include "tests/support/test_host.h"

namespace {

using ipm::host::HostImage;

TEST(Histogram, SixteenBitSamplesFallIntoTheLevelOfTheirTopByte) {
  auto image = ipmtest::NewImage(48, 4, 1);
  // Each inner triple is one pixel in the order red, green, blue. The level is the sample shifted
  // right by 8, so 0x00FF falls into 0 and 0x0100 into 1; red gets levels 00, FF, 7F and 00.
  const uint16_t samples[4][3] = {
      {0x00FF, 0x0100, 0xFFFF}, {0xFF00, 0x01FF, 0x0000}, {0x7F80, 0x8000, 0x80FF},
      {0x0001, 0xFEFF, 0x0100}};
  for (int32_t x = 0; x < 4; ++x) {
    for (int p = 0; p < 3; ++p) image->SetSample(x, 0, p, samples[x][p]);
  }
  ipm::host::HistogramCounts counts;
  ASSERT_TRUE(ipm::host::CountLevels(*image, &counts));
  EXPECT_EQ(counts.red[0x00], 2);
  EXPECT_EQ(counts.red[0xFF], 1);
  EXPECT_EQ(counts.red[0x7F], 1);
  EXPECT_EQ(counts.green[0x01], 2);
  EXPECT_EQ(counts.green[0x80], 1);
  EXPECT_EQ(counts.green[0xFE], 1);
  EXPECT_EQ(counts.blue[0xFF], 1);
  EXPECT_EQ(counts.blue[0x00], 1);
  EXPECT_EQ(counts.blue[0x80], 1);
  EXPECT_EQ(counts.blue[0x01], 1);
}

TEST(Histogram, GreyImageCountsItsPlaneInEveryChannel) {
  auto image = ipmtest::NewImage(8, 3, 2);
  image->Fill(17);
  // One of the 3 x 2 pixels changes, leaving five at 17.
  image->SetSample(2, 1, 0, 250);
  ipm::host::HistogramCounts counts;
  ASSERT_TRUE(ipm::host::CountLevels(*image, &counts));
  for (const auto* channel : {&counts.red, &counts.green, &counts.blue}) {
    EXPECT_EQ((*channel)[17], 5);
    EXPECT_EQ((*channel)[250], 1);
  }
}

TEST(Histogram, ServiceHandsOutARecordThatItsReleaseFrees) {
  ipmtest::TestHost host;
  auto image = ipmtest::NewImage(24, 5, 5);
  image->Fill(9);
  image->BindHost(&host);
  ipmHistogram* h = host.Record()->images->GetHistogram(image->Record());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(host.LiveHistograms(), 1);
  EXPECT_EQ(h->red[9], 25);
  EXPECT_EQ(h->combined[9], 0) << "the combined counts are the filter's to fill";
  // The record carries its own release function and must not be read after this call.
  h->release(h);
  EXPECT_EQ(host.LiveHistograms(), 0);

  host.FailGetHistogram(true);
  EXPECT_EQ(host.Record()->images->GetHistogram(image->Record()), nullptr);
}

TEST(Histogram, RowsGivenUpKeepTheirCountsOrLeaveNoHistogram) {
  ipmtest::TestHost host;
  auto kept = ipmtest::NewImage(24, 5, 5);
  auto lost = ipmtest::NewImage(24, 5, 5);
  for (auto* image : {kept.get(), lost.get()}) {
    image->Fill(9);
    image->BindHost(&host);
  }
  kept->DiscardRowsAbove(3);
  // With false the counts are not kept, so the service returns null below.
  lost->DiscardRowsAbove(3, false);
  ipmHistogram* h = host.Record()->images->GetHistogram(kept->Record());
  ASSERT_NE(h, nullptr);
  // All 25 pixels are still counted, not just those of the rows that remain.
  EXPECT_EQ(h->red[9], 25);
  h->release(h);
  EXPECT_EQ(host.Record()->images->GetHistogram(lost->Record()), nullptr);
  EXPECT_EQ(host.LiveHistograms(), 0);
}

}  // namespace
