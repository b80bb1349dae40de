// The copies between a caller's interleaved picture and the host's planes,
// on their own: every format, widths around the 16-pixel groups of the
// shuffled path, tiled host images whose runs end inside a row, and views
// whose strides are not the packed ones (padded rows, channels in reverse,
// columns first).
#include "host/embed/plane_copy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "host/embed/view_check.h"

namespace {

using ipm::embed::ConstImageView;
using ipm::embed::ImageView;
using ipm::embed::PixelFormat;

struct CopyCase {
  int channels;
  int bits;
  bool alpha;
  int width;
  ipm::host::ImageLayout layout;
  const char* strides = "packed";  // "packed", "padded", "reversed" or "columns"
};

// The strides of `c`'s view over a buffer of width x height pixels, and
// the offset of sample (0, 0, 0) in it, in bytes.
struct ViewSteps {
  // A pixel or channel step of 0 stands for the packed distance, and the channel step may be
  // negative.
  std::ptrdiff_t row, pixel, channel, origin;
};

ViewSteps StepsFor(const CopyCase& c, int height) {
  // Alpha counts as one more interleaved channel, so it widens the pixel although it never goes to
  // the host's planes.
  const int bands = c.channels + (c.alpha ? 1 : 0);
  const std::ptrdiff_t bytes = c.bits / 8;
  const std::string kind = c.strides;
  // Five spare samples end each row: 49 pixels of 8-bit RGB take 49 * 3 + 5 = 152 bytes instead of
  // 147.
  if (kind == "padded") return {(c.width * bands + 5) * bytes, 0, 0, 0};
  // Channel 0 comes last in the pixel. For 8-bit RGB the origin is byte 2 and the channel step -1,
  // so channels 0, 1, 2 are at bytes 2, 1, 0.
  if (kind == "reversed") return {c.width * bands * bytes, bands * bytes, -bytes, (bands - 1) * bytes};
  // Pixels of a column are neighbours, so the row step is one pixel and the pixel step a whole
  // column: 7 * 3 = 21 bytes for 8-bit RGB of height 7.
  if (kind == "columns") return {bands * bytes, height * bands * bytes, 0, 0};
  return {c.width * bands * bytes, 0, 0, 0};
}

TEST(PlaneCopy, RowsGoToThePlanesAndComeBackUnchanged) {
  std::vector<CopyCase> cases;
  // Widths just below, at and just above one and three groups of 16 exercise the leftover pixels,
  // and 1 has no full group at all.
  for (int width : {1, 15, 16, 17, 47, 48, 49, 333}) {
    for (int channels : {1, 3}) {
      for (int bits : {8, 16}) {
        for (bool alpha : {false, true}) cases.push_back({channels, bits, alpha, width, ipm::host::ImageLayout::Whole()});
      }
    }
  }
  cases.push_back({3, 8, false, 333, ipm::host::ImageLayout::Tiles(37, 5)});
  // Tiles 16 wide leave a last run of 100 - 6 * 16 = 4 pixels.
  cases.push_back({3, 16, true, 100, ipm::host::ImageLayout::Tiles(16, 3)});
  for (const char* strides : {"padded", "reversed", "columns"}) {
    cases.push_back({3, 8, false, 49, ipm::host::ImageLayout::Whole(), strides});
    cases.push_back({1, 16, true, 17, ipm::host::ImageLayout::Tiles(5, 4), strides});
  }

  // A fixed seed makes a failure repeat with the same bytes.
  std::mt19937 random(5);
  for (const CopyCase& c : cases) {
    const PixelFormat format{c.channels, c.bits, c.alpha};
    const int height = 7;
    const int bytes = c.bits / 8;
    const ViewSteps steps = StepsFor(c, height);
    // The 64 extra samples leave room for the padded rows, which need 7 * 5 = 35 more than the
    // packed picture.
    std::vector<uint8_t> buffer(size_t(c.width) * height * size_t(format.Channels()) * bytes + 64 * size_t(bytes));
    for (uint8_t& byte : buffer) byte = uint8_t(random());
    const ConstImageView whole(buffer.data() + steps.origin, c.width, height, format, steps.row, steps.pixel,
                               steps.channel);
    const std::string what = std::to_string(c.channels) + " channels, " + std::to_string(c.bits) + " bits" +
                             (c.alpha ? " with alpha" : "") + ", " + std::to_string(c.width) + " wide, " + c.strides;
    ASSERT_TRUE(ipm::embed::CheckView(whole, c.width, height, format, "view").Ok()) << what;
    auto planes = ipm::host::HostImage::Create(c.channels * c.bits, c.width, height, c.layout);
    ASSERT_NE(planes, nullptr);
    std::vector<uint8_t> alpha(size_t(c.width) * height * bytes);
    // In two calls, as a decoder hands over strips.
    ConstImageView top = whole, rest = whole;
    top.height = 3;
    rest.height = height - 3;
    // The start moves by the view's own row step, so it also holds for the columns case, where
    // three rows are just three pixels on.
    rest.data = static_cast<const uint8_t*>(whole.data) + 3 * steps.row;
    ipm::embed::ViewToPlanes(top, 0, *planes, alpha.data());
    // The second strip passes its first row, 3, together with the same alpha pointer, since the
    // alpha buffer covers the full picture.
    ipm::embed::ViewToPlanes(rest, 3, *planes, alpha.data());
    // Works out addresses from the strides on its own, so the copies are checked against separate
    // arithmetic.
    auto sampleAt = [&](const uint8_t* origin, int x, int y, int channel) {
      const std::ptrdiff_t pixel = steps.pixel != 0 ? steps.pixel : format.Channels() * bytes;
      const std::ptrdiff_t step = steps.channel != 0 ? steps.channel : bytes;
      const uint8_t* at = origin + y * steps.row + x * pixel + channel * step;
      uint16_t value = *at;
      // Copied bytewise because nothing here promises that a 16-bit sample is aligned.
      if (bytes == 2) std::memcpy(&value, at, 2);
      return value;
    };
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        for (int channel = 0; channel < c.channels; ++channel) {
          ASSERT_EQ(planes->Sample(x, y, channel), sampleAt(buffer.data() + steps.origin, x, y, channel))
              << what << " at " << x << "," << y;
        }
      }
    }
    // Filled with a value of its own so that samples the copy back leaves out are likely to differ
    // from the random input.
    std::vector<uint8_t> back(buffer.size(), 0xEE);
    const ImageView out{back.data() + steps.origin, c.width, height, format, steps.row, steps.pixel, steps.channel};
    ipm::embed::PlanesToView(*planes, alpha.data(), 0, out);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        // Includes alpha, which the check of the planes above could not see; the round trip is
        // what tests it.
        for (int channel = 0; channel < format.Channels(); ++channel) {
          ASSERT_EQ(sampleAt(back.data() + steps.origin, x, y, channel),
                    sampleAt(buffer.data() + steps.origin, x, y, channel))
              << what << " at " << x << "," << y << " channel " << channel;
        }
      }
    }
  }
}

}  // namespace
