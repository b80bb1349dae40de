// Rendering through the reference host: the worked pixels, the neutral and
// extreme tones, the work image's life, failures, cancelling, tiny pictures,
// and the same pixels on every code path, tile layout and thread count.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "reflector_kernel.h"
#include "reflector_soft_gold.h"
#include "tests/support/filter_harness.h"

namespace {

using ipmtest::FilterHarness;
using ipmtest::Pixel;

constexpr const char* kId = "vt2::ReflectorSoftGold";

// Fields other than the tile size and the thread count keep their defaults, so a test that needs
// another scale sets it on the result. With one thread the host's call lists stay in rectangle
// order, which EachRequestBlursItsOwnRectangle relies on.
ipm::host::RenderOptions Tiles(int32_t width, int32_t height, int threads = 1) {
  ipm::host::RenderOptions options;
  options.tileWidth = width;
  options.tileHeight = height;
  options.threads = threads;
  return options;
}

// Compares hashes only, so a failure says that two images differ but not at which pixel.
bool SameImage(const ipm::host::HostImage& a, const ipm::host::HostImage& b) {
  return a.PixelHash() == b.PixelHash();
}

// Every pixel of `out` is that of `in`, with the five low bits cleared on
// 16-bit pictures.
void ExpectCopy(const ipm::host::HostImage& in, const ipm::host::HostImage& out) {
  // Two-byte samples lose their remainder modulo 32: 15420 must come back as 15392, which is 481 *
  // 32. For one-byte samples the mask is all ones and the copy must be exact.
  const int32_t mask = in.SampleBytes() == 2 ? ~31 : ~0;
  for (int32_t y = 0; y < in.Height(); ++y) {
    for (int32_t x = 0; x < in.Width(); ++x) {
      Pixel expected = ipmtest::PixelAt(in, x, y);
      for (int32_t& v : expected) v &= mask;
      // A failed assertion leaves this helper, not the calling test, so each bad picture reports
      // its first wrong pixel and the caller's loops go on.
      ASSERT_EQ(ipmtest::PixelAt(out, x, y), expected) << "at " << x << "," << y;
    }
  }
}

// The 3000 x 2000 picture at the defaults, source (100, 80, 60), the work
// image's plane 2 at 50, one 1 x 1 request per pixel.
TEST(ReflectorRender, WorkedPixelsOfTheLargePicture) {
  const struct {
    int32_t x, y;
    Pixel out;
  } rows[] = {
      {0, 999, {177, 158, 109}},
      {1499, 999, {138, 119, 84}},
      {2999, 999, {100, 80, 60}},  // away from the light: W clamps to 0
      {0, 0, {177, 158, 109}},     // towards it W clamps to 2048
      {0, 1999, {177, 158, 109}},
  };
  FilterHarness f(kId);
  // The fixed fill stands in for the blur, so the expected values need no neighbourhood of the
  // source.
  f.Host().SetWorkImageFill(50);
  for (const auto& row : rows) {
    EXPECT_EQ(f.RenderPixel(24, 3000, 2000, row.x, row.y, {100, 80, 60}), row.out)
        << "pixel " << row.x << "," << row.y;
  }
}

TEST(ReflectorRender, WorkedSixteenBitPixels) {
  FilterHarness f(kId);
  // Fill and source are the 8-bit case times 257 (50 * 257 = 12850, 100 * 257 = 25700). The
  // results are only close to 257 times the 8-bit ones, because 25700 >> 5 is 803 where 100 * 8 is
  // 800.
  f.Host().SetWorkImageFill(12850);
  const Pixel in{25700, 20560, 15420};
  EXPECT_EQ(f.RenderPixel(48, 3000, 2000, 0, 999, in), (Pixel{45600, 40704, 27872}));
  // Away from the light only the five low bits go.
  EXPECT_EQ(f.RenderPixel(48, 3000, 2000, 2999, 999, in), (Pixel{25696, 20544, 15392}));
}

TEST(ReflectorRender, RequestsWalkTheFalloffAndTheDitherInRasterOrder) {
  // Every pixel of each request against the per-pixel formulas: the
  // distance of its own column and row, and the dither stepped once per
  // pixel from the request's seed, on through its rows. The picture is small
  // enough for the falloff to pass through all weights.
  FilterHarness f(kId);
  f.Set("slider1val", 130);
  f.Host().SetWorkImageFill(100);
  auto source = ipmtest::NoiseImage(24, 50, 20, 4);
  const ipm::host::RenderOptions grid = Tiles(16, 8);
  auto out = f.Render(*source, grid);
  ASSERT_NE(out, nullptr);

  const auto& filter = f.As<ReflectorSoftGold>();
  const int32_t* highlight = filter.HighlightCurve().Zero();
  const int32_t* contrast = filter.ContrastCurve().Zero();
  const reflector::Falloff falloff = reflector::MakeFalloff(50, 20, 130, 50, 50);
  // Pins the falloff of this small picture before it is used, so a change in MakeFalloff shows
  // here and not as a puzzling pixel mismatch.
  ASSERT_EQ(falloff.scale, 18);
  const int32_t k = reflector::MaxGain(50);
  int weights[3] = {};  // none, partial, full
  for (const ipmRect& rect : ipm::host::RenderRectangles(grid, 50, 20)) {
    // Seeded once per rectangle and never again at a row start. Reseeding per row would shift the
    // dither from the second row of each request on.
    reflector::Dither dither = reflector::Dither::ForRectangle(rect.x, rect.y);
    for (int32_t y = rect.y; y < rect.y + rect.height; ++y) {
      for (int32_t x = rect.x; x < rect.x + rect.width; ++x) {
        const Pixel in = ipmtest::PixelAt(*source, x, y);
        // Next() must run exactly once for every pixel, also where the weight ends up at 0 or
        // 2048. Skipping it there would put all later pixels of the request out of step.
        const int32_t w = reflector::FalloffWeight(reflector::Distance(falloff, x, y),
                                                   falloff.scale, falloff.shift, dither.Next());
        ++weights[w == 0 ? 0 : (w == 2048 ? 2 : 1)];
        const int32_t a = reflector::Opacity(w, 50);
        // The factor 8 takes 8-bit samples to the working scale, where 255 becomes 2040. The 800
        // is the work image's fill of 100 on that scale, so it has to change together with the
        // fill.
        const reflector::GainedPixel g = reflector::GainPixel(
            in[0] * 8, in[1] * 8, in[2] * 8, 800, k, reflector::LiftFor(k), highlight);
        Pixel expected;
        for (size_t i = 0; i < 3; ++i) {
          // The contrast curve is applied to the lifted value before it is blended with the
          // untouched source at opacity a. The shift by 3 then drops the working fraction and
          // returns to 8 bits.
          expected[i] = reflector::Blend(contrast[g.lifted[i]], a, in[i] * 8) >> 3;
        }
        ASSERT_EQ(ipmtest::PixelAt(*out, x, y), expected) << "at " << x << "," << y;
      }
    }
  }
  // Guards the test itself: of the 1000 pixels more than half must have a weight strictly between
  // 0 and 2048, or the comparison above would say little about falloff and dither.
  EXPECT_GT(weights[1], 500) << "most pixels lie on the falloff";
}

TEST(ReflectorRender, WhiteOverAWhiteNeighbourhoodOnTheStrongSide) {
  FilterHarness f(kId);
  f.Host().SetWorkImageFill(255);
  // Source and neighbourhood are both at the top of the range here, so a result that ran over
  // would show as a wrapped, dark sample.
  EXPECT_EQ(f.RenderPixel(24, 3000, 2000, 0, 999, {255, 255, 255}), (Pixel{255, 255, 253}));
}

TEST(ReflectorRender, BlackStaysBlack) {
  for (int32_t strength : {50, 100}) {
    FilterHarness f(kId);
    f.Set("slider4val", strength);
    for (int32_t type : {24, 48, 8}) {
      auto source = ipmtest::FlatImage(type, 61, 40, {0, 0, 0});
      auto out = f.Render(*source, Tiles(32, 16));
      ASSERT_NE(out, nullptr);
      ExpectCopy(*source, *out);
    }
  }
}

TEST(ReflectorRender, StrengthZeroCopiesTheSource) {
  FilterHarness f(kId);
  f.Set("slider4val", 0);
  for (int32_t type : {24, 48, 8, 16}) {
    // Noise rather than a flat colour, so that the 16-bit types have low bits to lose and a
    // misplaced pixel is noticed.
    auto source = ipmtest::NoiseImage(type, 70, 45, 3);
    auto out = f.Render(*source, Tiles(32, 20));
    ASSERT_NE(out, nullptr);
    ExpectCopy(*source, *out);
  }
}

TEST(ReflectorRender, EachRequestBlursItsOwnRectangle) {
  for (double scale : {1.0, 0.25}) {
    FilterHarness f(kId);
    auto source = ipmtest::NoiseImage(24, 100, 60, 5);
    // The picture keeps its 100 x 60 pixels at both scales; the scale acts on the blur radius (20
    // or 5) and on the margin around a request (100 or 25).
    ipm::host::RenderOptions options = Tiles(64, 32);
    options.scale = scale;
    ipm::host::RenderReport report;
    auto out = f.Render(*source, options, ipmtest::kModuleDispatch, &report);
    ASSERT_EQ(report.status, 0);
    ASSERT_TRUE(report.Clean()) << report.Describe();

    const std::vector<ipmRect> rects = ipm::host::RenderRectangles(options, 100, 60);
    const std::vector<ipmRect> created = f.Host().CreateImageCalls();
    const std::vector<ipmtest::BlurCall> blurs = f.Host().BlurCalls();
    ASSERT_EQ(created.size(), rects.size());
    ASSERT_EQ(blurs.size(), rects.size());
    for (size_t i = 0; i < rects.size(); ++i) {
      // Compared by index, so creating and blurring must follow the order of the requests, with
      // one work image for each.
      EXPECT_EQ(ipm::host::ToString(created[i]), ipm::host::ToString(rects[i]));
      EXPECT_EQ(ipm::host::ToString(blurs[i].rect), ipm::host::ToString(rects[i]));
      EXPECT_EQ(blurs[i].radius, 20.0 * scale);
    }
    EXPECT_EQ(f.Host().LiveWorkImages(), 0);
    const int32_t margin = scale == 1.0 ? 100 : 25;
    for (const ipm::host::RegionRecord& region : report.regions) {
      const ipmRect& r = region.requested;
      // The needed region is the request grown by the margin and cut to the picture. At scale 0.25
      // the request 0, 0, 64 x 32 needs 89 x 57 pixels. At scale 1 the margin is at least as large
      // as the picture, so every request needs all of it.
      EXPECT_EQ(region.needed.x, std::max(0, r.x - margin));
      EXPECT_EQ(region.needed.y, std::max(0, r.y - margin));
      EXPECT_EQ(region.needed.x + region.needed.width, std::min(100, r.x + r.width + margin));
      EXPECT_EQ(region.needed.y + region.needed.height, std::min(60, r.y + r.height + margin));
    }
  }
}

TEST(ReflectorRender, TilesSeeTheSameBlurredNeighbourhoodAsTheWholePicture) {
  // slider2val far beyond its range puts every pixel at full weight, so the
  // dither (seeded per request) cannot show; what remains depends on the blur.
  FilterHarness f(kId);
  f.Set("slider2val", 1000000);
  for (int32_t type : {24, 48}) {
    // The source's own 16 x 8 tiles fit none of the request grids below, so requests cross source
    // tile borders.
    auto source = ipmtest::NoiseImage(type, 120, 90, 11, ipm::host::ImageLayout::Tiles(16, 8));
    auto whole = f.Render(*source, {});
    ASSERT_NE(whole, nullptr);
    for (const ipm::host::RenderOptions& grid : {Tiles(37, 23), Tiles(64, 1), Tiles(13, 29, 4)}) {
      auto tiled = f.Render(*source, grid);
      ASSERT_NE(tiled, nullptr);
      EXPECT_TRUE(SameImage(*whole, *tiled)) << "type " << type << " grid " << grid.tileWidth
                                             << "x" << grid.tileHeight;
    }
    // The blur matters: a flat neighbourhood gives other pixels.
    f.Host().SetWorkImageFill(type == 24 ? 128 : 32768);
    auto flat = f.Render(*source, {});
    // The fill has to be taken off again: left on, the 48-bit round would compare renders over a
    // constant neighbourhood, and tiles would match whatever the blur does.
    f.Host().SetWorkImageFill(std::nullopt);
    ASSERT_NE(flat, nullptr);
    EXPECT_FALSE(SameImage(*whole, *flat));
  }

  // Far the other way no pixel is touched.
  f.Set("slider2val", -1000000);
  auto source = ipmtest::NoiseImage(24, 50, 30, 12);
  auto out = f.Render(*source, Tiles(16, 16));
  ASSERT_NE(out, nullptr);
  ExpectCopy(*source, *out);
}

TEST(ReflectorRender, SamePixelsAtEveryLevelTileLayoutAndThreadCount) {
  FilterHarness f(kId);
  f.Set("slider1val", 200);
  f.Set("slider3val", 10);
  ipmtest::SamePixelsOptions options;
  // With the seed taken from a request's corner, two different grids give different pixels by
  // design. Levels, layouts and threads are therefore compared on one fixed grid at a time.
  options.requestGridMayVary = false;  // the dither starts afresh per request
  options.fixedGrid = Tiles(37, 23);
  for (int32_t type : {24, 48, 8, 16}) ipmtest::ExpectSamePixelsEverywhere(f, type, options);
  options.fixedGrid = {};
  ipmtest::ExpectSamePixelsEverywhere(f, 24, options);
}

TEST(ReflectorRender, WithoutAWorkImageNothingIsWritten) {
  const struct {
    bool failCreate;
    int32_t blurCode;
    int32_t status;
    size_t blurCalls;
  } rows[] = {
      {true, 0, ReflectorSoftGold::kStatusNoWorkImage, 0},
      {false, 5, 5, 1},
  };
  for (const auto& row : rows) {
    // A new harness for each row, so the blur count and the live work images start from zero. A
    // failed creation must end the render before any blur; a failed blur passes its own code, 5,
    // on as the status.
    FilterHarness f(kId);
    f.Host().FailCreateImage(row.failCreate);
    f.Host().FailBlur(row.blurCode);
    auto source = ipmtest::NoiseImage(24, 40, 30, 7);
    ipm::host::RenderReport report;
    auto out = f.Render(*source, {}, ipmtest::kModuleDispatch, &report);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(report.status, row.status);
    EXPECT_EQ(report.failedCall, "Render");
    // Clean: no lock left open and the work image, if any, released.
    EXPECT_TRUE(report.Clean()) << report.Describe();
    EXPECT_EQ(f.Host().BlurCalls().size(), row.blurCalls);
    EXPECT_EQ(f.Host().LiveWorkImages(), 0);
    for (int32_t y = 0; y < 30; ++y) {
      for (int32_t x = 0; x < 40; ++x) ASSERT_TRUE(out->Checks()->IsUnwritten(x, y));
    }
  }
}

TEST(ReflectorRender, CancelKeepsTheRowsDoneAndReleasesTheWorkImage) {
  for (int64_t call : {0, 3}) {
    FilterHarness f(kId);
    auto source = ipmtest::NoiseImage(48, 40, 30, 8);
    f.Host().CancelAtCall(call);
    ipm::host::RenderReport report;
    auto out = f.Render(*source, {}, ipmtest::kModuleDispatch, &report);
    ASSERT_NE(out, nullptr);
    // Cancelling is not an error: the status stays 0 although rows are missing.
    EXPECT_EQ(report.status, 0);
    EXPECT_TRUE(report.Clean()) << report.Describe();
    EXPECT_EQ(f.Host().LiveWorkImages(), 0);
    for (int32_t y = 0; y < 30; ++y) {
      for (int32_t x = 0; x < 40; ++x) {
        // Cancel queries count from 0, with one before each row. Cancelling at query 3 leaves rows
        // 0 to 2 written and rows 3 to 29 untouched; at query 0 nothing is written.
        ASSERT_EQ(out->Checks()->IsUnwritten(x, y), y >= call) << "call " << call << " at " << x << "," << y;
      }
    }
  }
}

TEST(ReflectorRender, TinyPicturesRender) {
  // D would be 0 for both; the host's blur of a 1 x 1 picture is the picture.
  FilterHarness f(kId);
  ASSERT_EQ(f.Prepare(), 0);
  const auto& filter = f.As<ReflectorSoftGold>();
  for (int32_t type : {24, 48, 8, 16}) {
    for (const auto& [width, height] : {std::pair{1, 1}, std::pair{2, 3}}) {
      auto source = ipmtest::NoiseImage(type, width, height, 9);
      auto out = f.Render(*source, {});
      ASSERT_NE(out, nullptr) << type << " " << width << "x" << height;
      // The 2 x 3 picture only has to render without failing; the exact check below needs the blur
      // to equal the source, which holds for the single pixel.
      if (width != 1) continue;
      // Only the sign is used: positive for one-byte samples, which go up by 3 bits, negative for
      // two-byte samples, which go down by 5.
      const int32_t shift = type == 24 || type == 8 ? 3 : -5;
      auto in = [&](int32_t v) { return shift > 0 ? v << 3 : v >> 5; };
      const Pixel p = ipmtest::PixelAt(*source, 0, 0);
      const reflector::RenderSettings settings = reflector::MakeRenderSettings(
          filter.HighlightCurve().Zero(), filter.ContrastCurve().Zero(), 1, 1, 90, 50, 50, 50);
      reflector::PixelOp op(settings, 0, 0);
      op.BeginRow(0);
      int32_t o[3];
      // The fourth argument is the blurred level. It is read from plane 2, so for a single pixel
      // it equals the third argument, the pixel's own blue.
      op.Pixel(in(p[0]), in(p[1]), in(p[2]), in(p[2]), o);
      Pixel expected;
      for (int i = 0; i < 3; ++i) expected[size_t(i)] = shift > 0 ? o[i] >> 3 : o[i] << 5;
      // A grey picture has one plane behind all three channels, and the blue result, written last,
      // is the one that stays.
      if (type == 8 || type == 16) expected = {expected[2], expected[2], expected[2]};
      EXPECT_EQ(ipmtest::PixelAt(*out, 0, 0), expected) << "type " << type;
    }
  }
}

TEST(ReflectorRender, ControlsAcrossTheInt32RangeRender) {
  const char* controls[] = {"slider1val", "slider2val", "slider3val", "slider4val"};
  // One control at a time goes out of range while the other three keep their defaults.
  for (const char* control : controls) {
    for (int32_t value : {INT32_MIN, -1000000, -10, -1, 101, 361, 25601, INT32_MAX}) {
      FilterHarness f(kId);
      f.Set(control, value);
      for (int32_t type : {24, 48}) {
        auto source = ipmtest::NoiseImage(type, 23, 11, uint32_t(value));
        auto out = f.Render(*source, Tiles(16, 8));
        ASSERT_NE(out, nullptr) << control << " " << value;
        if (type != 48) continue;
        for (int32_t y = 0; y < 11; ++y) {
          for (int32_t x = 0; x < 23; ++x) {
            // With no expected values at such settings, the check is that 16-bit results are still
            // whole steps of 32.
            for (int32_t v : ipmtest::PixelAt(*out, x, y)) ASSERT_EQ(v & 31, 0);
          }
        }
      }
    }
  }
}

}  // namespace
