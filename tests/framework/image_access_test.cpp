/*
 * Runs the tile reader, the plane writer and the pixel walk over fake images and compares the
 * outcome sample by sample. Reader tests hold what they read against Get at clamped coordinates;
 * writer tests look at the whole destination, where the 0xEE fill marks what was not written. The
 * walk tests join both sides through small pixel operations defined here, which a walk drives with
 * BeginRow per row and then Pixel or Run. The images' lock log and open-lock counter show how
 * often memory was locked and that it was given back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "fake_image.h"
#include "framework/pixel_walk.h"
#include "framework/plane_writer.h"
#include "framework/tile_reader.h"

namespace {

using LevelAnsic = ipm::LevelTraits<ipm::kLevelAnsic>;
using LevelSse = ipm::LevelTraits<ipm::kLevelSse>;
using LevelSse2 = ipm::LevelTraits<ipm::kLevelSse2>;

// The bound hi is exclusive, like a width: with hi 19, -3 becomes 0 and 22 becomes 18.
int32_t Clamp(int32_t v, int32_t hi) { return std::clamp(v, 0, hi - 1); }

// Planes 1 and 2 are reached from plane 0 by the current plane stride, which can change from tile
// to tile, so it is asked for anew at each sample. Two-byte samples are put together low byte
// first.
uint32_t ReadSample(const ipm::TileReader& reader, int plane, int32_t bytes) {
  const uint8_t* p = reader.Plane0() + plane * int64_t(reader.PlaneStride());
  return bytes == 1 ? *p : uint32_t(p[0] | p[1] << 8);
}

// The rectangle may reach outside the 19 x 11 image. The one at {-4, -2, 27, 16} covers columns -4
// to 22 and rows -2 to 13, which is 4 columns too many on either side, 2 rows above and 3 below.
struct ReadCase {
  const char* what;
  int32_t tileWidth, tileHeight;
  ipmRect rect;
};

// Every read outside the image gives the nearest edge pixel of the same row;
// rows above and below read the first and last row; tile edges are seamless.
TEST(TileReader, ReadsAcrossTilesWithEdgeReplication) {
  const ReadCase cases[] = {
      {"one tile, left margin", 0, 0, {-3, 2, 8, 3}},
      {"one tile, past the right and bottom edges", 0, 0, {15, 9, 9, 5}},
      {"tiles, row crossing three tiles", 5, 4, {1, 1, 14, 6}},
      {"tiles, everything outside around", 5, 4, {-4, -2, 27, 16}},
      {"tiles of one column", 1, 3, {-1, 0, 20, 12}},
  };
  for (int32_t type : {24, 48, 8}) {
    const int32_t bytes = type == 48 ? 2 : 1;
    for (const ReadCase& c : cases) {
      SCOPED_TRACE(c.what);
      fake::Image image(19, 11, type, c.tileWidth, c.tileHeight);
      image.FillPattern();
      ipm::TileReader reader(image.Record(), c.rect, bytes);
      for (int32_t y = c.rect.y; y < c.rect.y + c.rect.height; ++y) {
        reader.BeginRow(y, c.rect.x);
        for (int32_t x = c.rect.x; x < c.rect.x + c.rect.width; ++x) {
          for (int plane = 0; plane < 3; ++plane) {
            // A one-channel image has to deliver its single sample for all three planes; its tiles
            // carry a plane stride of 0.
            const int source = image.Channels() == 3 ? plane : 0;
            ASSERT_EQ(ReadSample(reader, plane, bytes), image.Get(Clamp(x, 19), Clamp(y, 11), source))
                << "type " << type << " at " << x << "," << y << " plane " << plane;
          }
          reader.Advance();
        }
      }
      // Released by hand here, so the counter can be checked while the reader still exists.
      reader.Release();
      EXPECT_EQ(image.OpenLocks(), 0);
    }
  }
}

// Two readers walk row 2 of the same image, one pixel by pixel and one in runs. The 40 columns
// from -5 take in 5 columns of left margin, six tiles (the last 3 wide) and 12 columns past the
// right edge.
TEST(TileReader, AdvancingByRunsEqualsAdvancingByPixels) {
  fake::Image image(23, 5, 24, 4, 5);
  image.FillPattern();
  const ipmRect rect{-5, 0, 40, 5};
  ipm::TileReader one(image.Record(), rect, 1);
  ipm::TileReader runs(image.Record(), rect, 1);
  one.BeginRow(2, rect.x);
  runs.BeginRow(2, rect.x);
  int32_t left = rect.width;
  while (left > 0) {
    // A run may come back shorter than the limit of 3 where a tile or margin ends, so the loop
    // goes by n. It relies on n being at least 1 to finish.
    const int32_t n = runs.RunLength(std::min(left, 3));
    for (int32_t i = 0; i < n; ++i) one.Advance();
    runs.AdvanceBy(n);
    // Addresses are compared, not sample values: both locks lend the same tile memory, so equal
    // positions must give equal pointers.
    ASSERT_EQ(one.Plane0(), runs.Plane0());
    ASSERT_EQ(one.PlaneStride(), runs.PlaneStride());
    ASSERT_EQ(one.Step(), runs.Step());
    left -= n;
  }
}

TEST(TileReader, KeepsOneLockWhenTheProbeCoversTheRectangle) {
  fake::Image whole(30, 20, 24);
  {
    // The image is a single tile, so the first lock already lends every row the loop asks for.
    ipm::TileReader reader(whole.Record(), {2, 3, 10, 10}, 1);
    for (int32_t y = 3; y < 13; ++y) reader.BeginRow(y, 2);
    EXPECT_EQ(whole.Locks().size(), 1u);
    EXPECT_EQ(whole.OpenLocks(), 1);
  }
  // The reader was not released by hand, so its destructor has to return the lock at the end of
  // the block.
  EXPECT_EQ(whole.OpenLocks(), 0);

  // Tiles of 8 x 4: the probe covers one tile, so the reader locks one row
  // strip at a time and renews it only when a row leaves the locked rows.
  fake::Image tiled(30, 20, 24, 8, 4);
  {
    ipm::TileReader reader(tiled.Record(), {2, 3, 10, 10}, 1);
    for (int32_t y = 3; y < 13; ++y) reader.BeginRow(y, 2);
    // probe, then strips for rows 3, 4..7, 8..11, 12
    ASSERT_EQ(tiled.Locks().size(), 5u);
    // Tile rows start at 0, 4, 8 and 12, so row 3 is the last one of its tile row and the first
    // strip is 1 high. Sideways the strip keeps the rectangle's own columns, 2 to 11.
    EXPECT_EQ(tiled.Locks()[1].x, 2);
    EXPECT_EQ(tiled.Locks()[1].width, 10);
    EXPECT_EQ(tiled.Locks()[1].height, 1);
    EXPECT_EQ(tiled.OpenLocks(), 1);
  }
  EXPECT_EQ(tiled.OpenLocks(), 0);
}

// With `inRuns` each row goes through PutRun in pieces of 1, 70 and the
// rest, from buffers one sample off their alignment.
template <class Level, class Sample>
void WriteRows(fake::Image& destination, const ipmRect& rect, int32_t rows, uint32_t value, bool inRuns) {
  ipm::PlaneWriter<Level, Sample> writer(destination.Record(), rect);
  std::vector<Sample> planes[3];
  for (int32_t y = rect.y; y < rect.y + rows; ++y) {
    writer.BeginRow(y, rect.x);
    if (!inRuns) {
      for (int32_t x = 0; x < rect.width; ++x) {
        // The casts wrap in 8 bits: with value 10, column offset 250 stores 260 - 256 = 4. The
        // expected value in the caller is cast the same way.
        writer.Put(Sample(value + x), Sample(value + x + 1), Sample(value + x + 2));
      }
      continue;
    }
    for (int plane = 0; plane < 3; ++plane) {
      planes[plane].assign(size_t(rect.width) + 1, 0);
      for (int32_t x = 0; x < rect.width; ++x) planes[plane][size_t(x) + 1] = Sample(value + x + plane);
    }
    for (int32_t x = 0; x < rect.width;) {
      // The pieces follow from x itself: a width of 200 is split into 1, 70 and 129, a width of 5
      // into 1 and 4, and a width of 1 needs one piece.
      const int32_t n = std::min(x == 0 ? 1 : x == 1 ? 70 : rect.width, rect.width - x);
      writer.PutRun(&planes[0][size_t(x) + 1], &planes[1][size_t(x) + 1], &planes[2][size_t(x) + 1], n);
      x += n;
    }
  }
  // The last row may still be staged, so it must be flushed before the caller reads the
  // destination.
  writer.Finish();
}

// Each rectangle gets a fresh destination, and the check covers the whole 260 x 5 image. A write
// that spills past the end of a row or into a neighbouring row is caught as well as a missing one.
template <class Level, class Sample>
void ExpectWriterWritesExactlyTheRectangle() {
  const int32_t type = sizeof(Sample) == 1 ? 24 : 48;
  for (const bool inRuns : {false, true}) {
    SCOPED_TRACE(inRuns ? "PutRun" : "Put");
    for (const ipmRect rect : {ipmRect{3, 1, 5, 2}, ipmRect{1, 0, 200, 3}, ipmRect{0, 2, 1, 1},
                               ipmRect{37, 0, 130, 4}, ipmRect{0, 0, 256, 2}}) {
      fake::Image destination(260, 5, type);
      // Nothing has been written yet, so any sample gives the fill value at this sample size.
      const uint32_t untouched = destination.Get(0, 0, 0);
      WriteRows<Level, Sample>(destination, rect, rect.height, 10, inRuns);
      EXPECT_EQ(destination.OpenLocks(), 0);
      for (int32_t y = 0; y < 5; ++y) {
        for (int32_t x = 0; x < 260; ++x) {
          const bool inside = x >= rect.x && x < rect.x + rect.width && y >= rect.y && y < rect.y + rect.height;
          for (int plane = 0; plane < 3; ++plane) {
            const uint32_t expected = inside ? Sample(10 + (x - rect.x) + plane) : untouched;
            ASSERT_EQ(destination.Get(x, y, plane), expected) << x << "," << y << " plane " << plane;
          }
        }
      }
    }
  }
}

TEST(PlaneWriter, EveryLevelWritesExactlyTheStagedSamples) {
  // A failed ASSERT in the helper leaves only that helper call, so the remaining combinations
  // still run.
  ExpectWriterWritesExactlyTheRectangle<LevelAnsic, uint8_t>();
  ExpectWriterWritesExactlyTheRectangle<LevelAnsic, uint16_t>();
  ExpectWriterWritesExactlyTheRectangle<LevelSse, uint8_t>();
  ExpectWriterWritesExactlyTheRectangle<LevelSse, uint16_t>();
  ExpectWriterWritesExactlyTheRectangle<LevelSse2, uint8_t>();
  ExpectWriterWritesExactlyTheRectangle<LevelSse2, uint16_t>();
}

TEST(PlaneWriter, ShortRowWaitsForTheNextRowOrFinish) {
  fake::Image destination(64, 2, 24);
  const uint32_t untouched = destination.Get(0, 0, 0);
  ipm::PlaneWriter<LevelAnsic, uint8_t> writer(destination.Record(), {0, 0, 3, 2});
  writer.BeginRow(0, 0);
  for (int i = 0; i < 3; ++i) writer.Put(1, 2, 3);
  EXPECT_EQ(destination.Get(0, 0, 0), untouched) << "staged, not yet written";
  // Starting row 1 is what writes out the three pixels of row 0; column 3 lies beyond them and
  // must keep its fill.
  writer.BeginRow(1, 0);
  EXPECT_EQ(destination.Get(2, 0, 2), 3u);
  EXPECT_EQ(destination.Get(3, 0, 0), untouched);
  // Only one of the row's three pixels is put, and Finish must write just that one, leaving column
  // 1 alone.
  writer.Put(7, 8, 9);
  writer.Finish();
  EXPECT_EQ(destination.Get(0, 1, 1), 8u);
  EXPECT_EQ(destination.Get(1, 1, 1), untouched);
}

// A pixel operation that copies its input.
struct CopyOp {
  void BeginRow(int32_t) {}
  void Pixel(int32_t a, int32_t b, int32_t c, int32_t out[3]) const {
    out[0] = a;
    out[1] = b;
    out[2] = c;
  }
};

// A host that answers "not cancelled" for the first n questions and "cancelled" from then on. The
// record must stay the first member, because the callback gets back to this struct by casting the
// record's address.
struct CancelAfter {
  ipmHost record{};
  int rows;
  static uint8_t IPM_CALL IsCancelled(ipmHost* host) {
    auto* self = reinterpret_cast<CancelAfter*>(host);
    return self->rows-- <= 0 ? 1 : 0;
  }
  explicit CancelAfter(int n) : rows(n) { record.IsCancelled = &IsCancelled; }
};

TEST(PixelWalk, CancelStopsAtARowAndReleasesEveryLock) {
  fake::Image source(40, 12, 24, 7, 3);
  source.FillPattern();
  fake::Image destination(40, 12, 24);
  const uint32_t untouched = destination.Get(0, 0, 0);
  // The checks below expect one question before each row: five answers of 0 let rows 0 to 4
  // through, and the sixth stops the walk before row 5.
  CancelAfter host(5);
  ipmRenderRequest request{source.Record(), destination.Record(), {0, 0, 40, 12}, 1.0};
  CopyOp op;
  // A cancelled walk returns 0 too, so the caller cannot tell it from a completed one by the
  // result.
  EXPECT_EQ((ipm::WalkPixels<LevelSse2, uint8_t>(&host.record, request, op)), 0);
  EXPECT_EQ(source.OpenLocks(), 0);
  EXPECT_EQ(destination.OpenLocks(), 0);
  EXPECT_EQ(destination.Get(39, 4, 2), source.Get(39, 4, 2)) << "rows before the cancel are written";
  EXPECT_EQ(destination.Get(0, 5, 0), untouched) << "rows after it keep what they held";
}

TEST(PixelWalk, RectangleOutsideTheDestinationWritesNothing) {
  fake::Image source(8, 8, 24);
  fake::Image destination(8, 8, 24);
  CancelAfter host(1000);
  CopyOp op;
  // The four cases are a rectangle that runs past the 8 x 8 image, one of zero width with a huge
  // height, one of negative width, and one whose x + width exceeds INT32_MAX, so that adding the
  // two in 32 bits would overflow.
  for (const ipmRect rect : {ipmRect{6, 6, 5, 5}, ipmRect{0, 0, 0, 1000000}, ipmRect{0, 0, -4, 3},
                             ipmRect{INT32_MAX - 1, 0, 3, 1}}) {
    ipmRenderRequest request{source.Record(), destination.Record(), rect, 1.0};
    EXPECT_EQ((ipm::WalkPixels<LevelAnsic, uint16_t>(&host.record, request, op)), 0);
    EXPECT_EQ(source.OpenLocks(), 0);
    EXPECT_EQ(destination.OpenLocks(), 0);
  }
}

// A position-dependent operation with a whole-run form that computes the
// same and counts the pixels it took.
struct MixOp {
  int32_t y = 0;
  int64_t* runPixels;
  // The row number goes into the first output sample, so a walk that reports the wrong row changes
  // the result.
  void BeginRow(int32_t row) { y = row; }
  void Pixel(int32_t a, int32_t b, int32_t c, int32_t out[3]) const {
    out[0] = (a + 3 * b + y) & 2047;
    out[1] = (b ^ c) & 2047;
    out[2] = 2047 - c;
  }
  template <class Sample>
  void Run(const uint8_t* s0, const uint8_t* s1, const uint8_t* s2, Sample* d0, Sample* d1,
           Sample* d2, int32_t n) {
    using Scale = ipm::SampleScale<Sample>;
    constexpr int32_t kBytes = int32_t(sizeof(Sample));
    // The sources are byte pointers and advance by the sample size, while the typed destinations
    // advance by index. Going through Pixel keeps both forms of the operation equal by
    // construction.
    for (int32_t i = 0; i < n; ++i) {
      int32_t out[3];
      Pixel(Scale::In(s0 + i * kBytes), Scale::In(s1 + i * kBytes), Scale::In(s2 + i * kBytes), out);
      d0[i] = Scale::Out(out[0]);
      d1[i] = Scale::Out(out[1]);
      d2[i] = Scale::Out(out[2]);
    }
    *runPixels += n;
  }
};

// The same operation without the run form.
struct MixPixelOp {
  // Wrapping the operation hides its Run from the walk, so Pixel is called throughout and the null
  // counter is never touched.
  MixOp op;
  void BeginRow(int32_t row) { op.BeginRow(row); }
  void Pixel(int32_t a, int32_t b, int32_t c, int32_t out[3]) const { op.Pixel(a, b, c, out); }
};

template <class Level, class Sample>
void ExpectRunFormInsideTilesOnly(int32_t type) {
  // Source tiles of 7 x 5; the rectangle reaches 7 columns past the
  // source's right edge and 3 rows below it (the destination is larger).
  fake::Image source(30, 12, type, 7, 5);
  source.FillPattern();
  const ipmRect rect{2, 1, 35, 14};
  fake::Image withRuns(40, 16, type), withPixels(40, 16, type);
  // Far more answers than the rectangle's 14 rows, so neither walk is cancelled.
  CancelAfter host(1000), host2(1000);
  int64_t runPixels = 0;
  MixOp run{0, &runPixels};
  MixPixelOp pixel{MixOp{0, nullptr}};
  ipmRenderRequest a{source.Record(), withRuns.Record(), rect, 1.0};
  ipmRenderRequest b{source.Record(), withPixels.Record(), rect, 1.0};
  ASSERT_EQ((ipm::WalkPixels<Level, Sample>(&host.record, a, run)), 0);
  ASSERT_EQ((ipm::WalkPixels<Level, Sample>(&host2.record, b, pixel)), 0);
  for (int32_t y = 0; y < 16; ++y) {
    for (int32_t x = 0; x < 40; ++x) {
      for (int plane = 0; plane < 3; ++plane) {
        // Compared over the whole destination: outside the rectangle both images must still hold
        // the same fill.
        ASSERT_EQ(withRuns.Get(x, y, plane), withPixels.Get(x, y, plane)) << x << ", " << y;
      }
    }
  }
  EXPECT_EQ(withRuns.Get(36, 14, 1), withPixels.Get(36, 14, 1));
  // Column 36, row 14 is the rectangle's last pixel and column 37 lies just outside, so a
  // difference shows that the walk went right up to the corner.
  EXPECT_NE(withRuns.Get(36, 14, 2), withRuns.Get(37, 14, 2)) << "the corner is rendered";
  // 28 columns lie inside the source, on every row (those below it repeat
  // its last row); the 7 columns past its edge go pixel by pixel.
  EXPECT_EQ(runPixels, 28 * 14);
}

TEST(PixelWalk, RunFormTakesTheRunsInsideTilesAndGivesThePixelsOfPixel) {
  // The image type has to match the sample type: 24 goes with one byte, 48 with two.
  ExpectRunFormInsideTilesOnly<LevelAnsic, uint8_t>(24);
  ExpectRunFormInsideTilesOnly<LevelSse, uint16_t>(48);
  ExpectRunFormInsideTilesOnly<LevelSse2, uint8_t>(24);
  ExpectRunFormInsideTilesOnly<LevelSse2, uint16_t>(48);
}

}  // namespace
