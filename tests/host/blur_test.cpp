/*
 * Checks the box blur from its parts upward: first the rounding division, then the choice of box
 * widths for a radius, then BlurImage on whole pictures. ReferenceBlur repeats the computation in
 * the plainest way, but takes its passes from the same BoxPassesForRadius, so a wrong plan would
 * go unnoticed there and is caught only by the table of widths. The other tests cover properties:
 * crops equal the whole, flat pictures stay flat, a point spreads evenly, mismatched images are
 * refused, and a source may still be filling.
 */
#include "host/blur.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

#include "host/host_image.h"
#include "tile_access.h"
#include "tests/support/test_images.h"

namespace {

using ipm::host::BlurImage;
using ipm::host::BoxPassesForRadius;
using ipm::host::HostImage;
using ipm::host::ImageLayout;
using testing_support::PatternImage;

TEST(WidthDivider, RoundsEverySumToTheNearestMean) {
  for (uint32_t width : {1u, 3u, 13u, 15u, 129u}) {
    const ipm::host::WidthDivider divide(width);
    // Each sum that width 16-bit samples can reach, up to 65535 * 129 = 8454015 for the widest box
    // here. Halves of the width are added before dividing: for width 3, a sum of 4 gives 1 and a
    // sum of 5 gives 2.
    for (uint32_t sum = 0; sum <= 65535u * width; ++sum) {
      ASSERT_EQ(divide.Rounded(sum), (sum + width / 2) / width) << sum << " / " << width;
    }
  }
  // The widest boxes, at the sums around every rounding step.
  for (uint32_t width : {4095u, 32767u}) {
    const ipm::host::WidthDivider divide(width);
    for (uint32_t mean = 0; mean <= 65535u; mean += 97u) {
      // The result steps up between width / 2 and width / 2 + 1 above a multiple. For 4095, a
      // remainder of 2047 still rounds down and 2048 rounds up.
      for (uint32_t below : {0u, 1u, width / 2, width / 2 + 1, width - 1}) {
        const uint32_t sum = mean * width + below;
        if (sum > 65535u * width) continue;
        ASSERT_EQ(divide.Rounded(sum), (sum + width / 2) / width) << sum << " / " << width;
      }
    }
  }
}

TEST(BoxPasses, WidthsAndDivisionsForRadius) {
  // A half width h means a box of 2h + 1 samples, so 6, 6, 7 are boxes of 13, 13 and 15. A pass
  // that keeps its sums leaves its width to a later divisor: radius 20 divides once, by 13 * 13 *
  // 15 = 2535, and radius 60 divides by 39 * 39 after the second pass and by 41 after the third.
  struct Case {
    double radius;
    int32_t h[3];
    uint32_t divisor[3];  // 0: the pass keeps its sums whole
  };
  // Zero, negative, NaN and very small radii share one plan, boxes of one sample and a division by
  // 1, which leaves the picture as it was.
  for (const Case& c : {Case{0.0, {0, 0, 0}, {0, 0, 1}}, Case{-4.0, {0, 0, 0}, {0, 0, 1}},
                        Case{NAN, {0, 0, 0}, {0, 0, 1}}, Case{1.0, {0, 0, 0}, {0, 0, 1}},
                        Case{20.0, {6, 6, 7}, {0, 0, 13 * 13 * 15}},
                        Case{60.0, {19, 19, 20}, {0, 39 * 39, 41}},
                        Case{1000.0, {333, 333, 333}, {667, 667, 667}}}) {
    const ipm::host::BoxPasses p = BoxPassesForRadius(c.radius);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(p.halfWidth[i], c.h[i]) << c.radius << " pass " << i;
      EXPECT_EQ(p.divides[i], c.divisor[i] != 0) << c.radius << " pass " << i;
      // The divisor of a pass that does not divide is left open; only the flag is checked for it.
      if (c.divisor[i] != 0) {
        EXPECT_EQ(p.divisor[i], c.divisor[i]) << c.radius << " pass " << i;
      }
    }
  }
}

// The blur written the plain way: every pass over the whole image, every
// window sample fetched with clamped coordinates, each sum divided where the
// passes say so.
std::vector<uint32_t> ReferenceBlur(const HostImage& image, int plane, double radius) {
  const int32_t w = image.Width(), h = image.Height();
  // 8-bit samples are raised to the 16-bit scale, so the passes round at a finer step than the
  // final sample.
  const uint32_t shift = image.SampleBytes() == 1 ? 8 : 0;
  std::vector<uint32_t> a(size_t(w) * size_t(h)), b(a.size());
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) a[size_t(y * w + x)] = uint32_t(image.Sample(x, y, plane)) << shift;
  }
  const ipm::host::BoxPasses passes = BoxPassesForRadius(radius);
  // Three passes along the rows, then the same three down the columns. The order matters, because
  // the divisions round in between.
  for (int vertical = 0; vertical < 2; ++vertical) {
    for (int p = 0; p < 3; ++p) {
      const int32_t hw = passes.halfWidth[p];
      const uint32_t divisor = passes.divisor[p];
      for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
          uint32_t sum = 0;
          for (int32_t d = -hw; d <= hw; ++d) {
            // Clamping repeats the edge sample for every window position outside the picture.
            const int32_t sx = vertical ? x : std::clamp(x + d, 0, w - 1);
            const int32_t sy = vertical ? std::clamp(y + d, 0, h - 1) : y;
            sum += a[size_t(sy * w + sx)];
          }
          // An undivided sum goes on to the next pass as it is. The largest stays within 32 bits:
          // at radius 20 it is 65535 * 2535, about 166 million.
          b[size_t(y * w + x)] = passes.divides[p] ? (sum + divisor / 2) / divisor : sum;
        }
      }
      // The output becomes the next pass's input, so after the sixth pass the result is in a.
      a.swap(b);
    }
  }
  if (shift != 0) {
    // Back to 8 bits with rounding: 200 was raised to 51200, and (51200 + 128) >> 8 is 200 again.
    for (uint32_t& v : a) v = (v + 128) >> 8;
  }
  return a;
}

TEST(Blur, EqualsThePlainComputation) {
  struct Size {
    int32_t width;
    int32_t height;
  };
  // A wide picture too: rows longer than any buffer the passes might keep.
  for (const Size size : {Size{23, 17}, Size{2100, 5}}) {
    for (int32_t type : {24, 16}) {
      // 24.5 and 25: the widest boxes whose first two window sums of 8-bit
      // samples still fit 16 bits (15 x 17 x 255), and the next.
      for (double radius : {2.0, 7.5, 20.0, 24.5, 25.0, 60.0, 400.0}) {
        // Of the listed radii this leaves out only 400, and only for the wide picture.
        if (size.width > 100 && radius > 60.0) continue;  // the plain computation takes long
        const int32_t w = size.width, h = size.height;
        auto source = PatternImage(type, w, h);
        auto blurred = ipmtest::NewImage(type, w, h);
        ASSERT_EQ(BlurImage(*source, *blurred, radius, ipmRect{0, 0, w, h}), 0);
        for (int p = 0; p < source->Channels(); ++p) {
          const std::vector<uint32_t> expected = ReferenceBlur(*source, p, radius);
          for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
              ASSERT_EQ(blurred->Sample(x, y, p), expected[size_t(y * w + x)])
                  << w << " x " << h << " type " << type << " radius " << radius << " at " << x << "," << y;
            }
          }
        }
      }
    }
  }
}

// The layout applies to the source alone; the destinations are made without one.
struct SubRectCase {
  int32_t type;
  double radius;
  ImageLayout layout;
};

class BlurSubRectangleTest : public ::testing::TestWithParam<SubRectCase> {};

// Blurring part of the image gives exactly the whole image's values there,
// and writes nothing else.
TEST_P(BlurSubRectangleTest, EqualsTheWholeImageBlurCropped) {
  const SubRectCase& c = GetParam();
  auto source = PatternImage(c.type, 64, 48, c.layout);
  auto whole = ipmtest::NewImage(c.type, 64, 48);
  ASSERT_EQ(BlurImage(*source, *whole, c.radius, ipmRect{0, 0, 64, 48}), 0);
  // A corner, an inner piece, the last single pixel, a strip of full height, and one rectangle
  // that hangs over the left and bottom edges.
  for (const ipmRect& rect : {ipmRect{0, 0, 10, 7}, ipmRect{20, 15, 13, 9}, ipmRect{63, 47, 1, 1},
                              ipmRect{50, 0, 14, 48}, ipmRect{-5, 30, 12, 30}}) {
    auto part = HostImage::CreateWork(*source, rect);
    part->Checks()->FillUnwritten();
    ASSERT_EQ(BlurImage(*source, *part, c.radius, rect), 0);
    // The loop follows the part's own extent and not the rectangle, since the last rectangle names
    // pixels that the whole image does not have.
    const ipmRect area = part->Extent();
    for (int32_t y = area.y; y < area.y + area.height; ++y) {
      for (int32_t x = area.x; x < area.x + area.width; ++x) {
        for (int p = 0; p < source->Channels(); ++p) {
          ASSERT_EQ(part->Sample(x, y, p), whole->Sample(x, y, p))
              << "rect " << ipm::host::ToString(rect) << " at " << x << "," << y << " plane " << p;
        }
      }
    }
  }
  auto partOfImage = ipmtest::NewImage(c.type, 64, 48);
  partOfImage->Checks()->FillUnwritten();
  ASSERT_EQ(BlurImage(*source, *partOfImage, c.radius, ipmRect{8, 8, 4, 4}), 0);
  // The 4 x 4 square covers 8 to 11 both ways, so columns 7 and 12 are its direct neighbours and
  // must stay unwritten.
  EXPECT_TRUE(partOfImage->Checks()->IsUnwritten(7, 8));
  EXPECT_TRUE(partOfImage->Checks()->IsUnwritten(12, 11));
  EXPECT_FALSE(partOfImage->Checks()->IsUnwritten(8, 8));
}

// Tiles of 16 x 16 divide the 64 x 48 source evenly; those of 10 x 7 leave cut tiles at its right
// and bottom edges.
INSTANTIATE_TEST_SUITE_P(
    TypesAndRadii, BlurSubRectangleTest,
    ::testing::Values(SubRectCase{24, 3.0, ImageLayout::Whole()},
                      SubRectCase{24, 20.0, ImageLayout::Tiles(16, 16)},
                      SubRectCase{8, 60.0, ImageLayout::Whole()},
                      SubRectCase{48, 20.0, ImageLayout::Whole()},
                      SubRectCase{16, 9.0, ImageLayout::Tiles(10, 7)}));

TEST(Blur, FlatImageStaysFlat) {
  struct Case {
    int32_t type;
    uint16_t value;
  };
  // Includes 255 and 65535, the top of their ranges, where a sum that overflowed or a mean rounded
  // one too high would show at once.
  for (const Case& c : {Case{24, 200}, Case{8, 255}, Case{48, 54321}, Case{16, 65535}}) {
    // At 1000 the boxes reach 333 samples to each side, far past the 40 x 30 picture, so nearly
    // the whole window is repeated edge.
    for (double radius : {1.6, 20.0, 24.5, 25.0, 150.0, 1000.0}) {
      auto source = ipmtest::NewImage(c.type, 40, 30);
      source->Fill(c.value);
      auto blurred = ipmtest::NewImage(c.type, 40, 30);
      ASSERT_EQ(BlurImage(*source, *blurred, radius, ipmRect{0, 0, 40, 30}), 0);
      for (int32_t y = 0; y < 30; ++y) {
        for (int32_t x = 0; x < 40; ++x) {
          ASSERT_EQ(blurred->Sample(x, y, 0), c.value) << c.type << " radius " << radius;
        }
      }
    }
  }
}

TEST(Blur, SpreadsAPointAsFarAsItsReachAndSymmetrically) {
  auto source = ipmtest::NewImage(16, 41, 41);
  source->Fill(0);
  // One bright sample in the exact centre of 41 x 41 leaves 20 samples on each side, so the reach
  // must be at most 19 for the lookup one past it to stay inside.
  source->SetSample(20, 20, 0, 65535);
  auto blurred = ipmtest::NewImage(16, 41, 41);
  ASSERT_EQ(BlurImage(*source, *blurred, 12.0, ipmRect{0, 0, 41, 41}), 0);
  const int32_t reach = BoxPassesForRadius(12.0).Reach();
  EXPECT_GT(blurred->Sample(20, 20, 0), blurred->Sample(21, 20, 0));
  // Tested one short of the full reach, where the weight is larger; at the reach itself the share
  // may round down to 0.
  EXPECT_GT(blurred->Sample(20 + reach - 1, 20, 0), 0);
  EXPECT_EQ(blurred->Sample(20 + reach + 1, 20, 0), 0);
  for (int32_t d = 1; d <= reach; ++d) {
    EXPECT_EQ(blurred->Sample(20 - d, 20, 0), blurred->Sample(20 + d, 20, 0)) << d;
    EXPECT_EQ(blurred->Sample(20, 20 - d, 0), blurred->Sample(20, 20 + d, 0)) << d;
    // Along the other axis the passes round in another order.
    EXPECT_NEAR(blurred->Sample(20, 20 + d, 0), blurred->Sample(20 + d, 20, 0), 1) << d;
  }
}

TEST(Blur, RefusesImagesThatDoNotPair) {
  auto source = ipmtest::NewImage(24, 10, 10);
  auto otherType = ipmtest::NewImage(48, 10, 10);
  auto otherSize = ipmtest::NewImage(24, 10, 11);
  // A differing type and a differing height are each enough for the error result 2.
  EXPECT_EQ(BlurImage(*source, *otherType, 5.0, ipmRect{0, 0, 10, 10}), 2);
  EXPECT_EQ(BlurImage(*source, *otherSize, 5.0, ipmRect{0, 0, 10, 10}), 2);
}



TEST(Blur, WaitsForTheRowsOfASourceStillBeingFilled) {
  const auto complete = PatternImage(24, 40, 60);
  auto expected = ipmtest::NewImage(24, 40, 60);
  // The reference result comes from a source that is complete before the blur starts.
  ASSERT_EQ(BlurImage(*complete, *expected, 6.0, ipmRect{0, 0, 40, 60}), 0);

  auto filling = ipmtest::NewImage(24, 40, 60);
  std::thread filler = testing_support::FillRowsGradually(*complete, *filling);
  auto blurred = ipmtest::NewImage(24, 40, 60);
  // The blur begins before the join, so any waiting has to happen inside it. A row used before it
  // was filled would change the result and with it the hash.
  ASSERT_EQ(BlurImage(*filling, *blurred, 6.0, ipmRect{0, 0, 40, 60}), 0);
  filler.join();
  EXPECT_EQ(blurred->PixelHash(), expected->PixelHash());
}

}  // namespace
