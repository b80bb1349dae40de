// The copies between interleaved rows and the host's planes, on their own:
// every layout, widths around the 16-pixel groups of the shuffled path, and
// tiled host images whose runs end inside a row.
#include "plane_copy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace ipmtest {
namespace {

struct CopyCase {
  int channels;
  int bits;
  bool alpha;
  int width;
  ipm::host::ImageLayout layout;
};

TEST(PlaneCopy, RowsGoToThePlanesAndComeBackUnchanged) {
  std::vector<CopyCase> cases;
  // 15, 16 and 17 lie around one group of 16 pixels, 47, 48 and 49 around three; 333 is 20 groups
  // with 13 pixels left over for the slower tail.
  for (int width : {1, 15, 16, 17, 47, 48, 49, 333}) {
    for (int channels : {1, 3}) {
      for (int bits : {8, 16}) {
        for (bool alpha : {false, true}) {
          cases.push_back({channels, bits, alpha, width, ipm::host::ImageLayout::Whole()});
        }
      }
    }
  }
  cases.push_back({3, 8, false, 333, ipm::host::ImageLayout::Tiles(37, 5)});
  cases.push_back({3, 16, true, 100, ipm::host::ImageLayout::Tiles(16, 3)});

  // The fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 random(5);
  for (const CopyCase& c : cases) {
    const ipmhost::PixelLayout layout{c.channels, c.bits, c.alpha};
    const int height = 7;
    const int bytes = c.bits / 8;
    const std::size_t rowBytes = std::size_t(c.width) * layout.Bands() * bytes;
    std::vector<uint8_t> rows(rowBytes * height);
    for (uint8_t& byte : rows) byte = uint8_t(random());
    auto planes = ipm::host::HostImage::Create(layout.HostPixelType(), c.width, height, c.layout);
    ASSERT_NE(planes, nullptr);
    std::vector<uint8_t> alpha(std::size_t(c.width) * height * bytes);
    const std::string what = std::to_string(c.channels) + " channels, " + std::to_string(c.bits) + " bits" +
                             (c.alpha ? " with alpha" : "") + ", " + std::to_string(c.width) + " wide";
    // In two calls, as the decoder hands over strips.
    ipmhost::RowsToPlanes(rows.data(), rowBytes, 0, 3, layout, *planes, alpha.data());
    // The source pointer moves on by three rows, while the planes and the alpha buffer are passed
    // from their start; the first-row argument 3 places the remaining four rows.
    ipmhost::RowsToPlanes(rows.data() + 3 * rowBytes, rowBytes, 3, height - 3, layout, *planes, alpha.data());
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        for (int channel = 0; channel < c.channels; ++channel) {
          // This counts samples, not bytes, hence the multiplication by bytes below. With 16 bits
          // the two bytes are joined in the machine's own order by memcpy, which needs no
          // alignment.
          const std::size_t at = (std::size_t(y) * c.width + x) * layout.Bands() + channel;
          uint16_t expected = rows[at * bytes];
          if (bytes == 2) std::memcpy(&expected, &rows[at * 2], 2);
          ASSERT_EQ(planes->Sample(x, y, channel), expected) << what << " at " << x << "," << y;
        }
      }
    }
    // The filler makes a byte that is never written back show up as a difference. This round trip
    // is also the only check on alpha, which the loop above does not look at.
    std::vector<uint8_t> back(rows.size(), 0xEE);
    ipmhost::RowsFromPlanes(*planes, alpha.data(), layout, 0, height, back.data(), rowBytes);
    ASSERT_EQ(back, rows) << what;
  }
}

}  // namespace
}  // namespace ipmtest
