/*
 * Drives host images the way a filter module does: lock a rectangle through the record's
 * operations table, read or write samples through the tiles lent, unlock, then inspect the image.
 * Layouts are either one block or a grid of tiles, and much of the checking is that both give the
 * same samples while lending different tiles. Writes normally go to a staging tile and land at the
 * unlock, so the order of lock, write, unlock and inspect matters. Guard bytes around the buffers
 * and an unwritten pattern in the pixels reveal stray writes and untouched pixels. Later tests
 * cover images still being filled by another thread and images whose upper rows have been given
 * up.
 */
#include "host/host_image.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "host/histogram.h"
#include "host/reference_host.h"
#include "tile_access.h"
#include "tests/support/test_images.h"
#include "tests/support/test_host.h"

namespace {

using ipm::host::HostImage;
using ipm::host::ImageLayout;
using testing_support::PatternImage;
using testing_support::ReadTile;
using testing_support::WriteTile;

// The set starts zeroed and the return code is dropped, so callers judge the lock by `count` and
// the tiles. Each call needs its Unlock, even when no tile came back.
ipmTileSet Lock(HostImage& image, const ipmRect& rect, int32_t mode) {
  ipmTileSet set{};
  image.Record()->operations->LockRegion(image.Record(), &rect, mode, &set);
  return set;
}

void Unlock(HostImage& image, ipmTileSet& set) {
  image.Record()->operations->UnlockRegion(image.Record(), &set);
}

// One image format and layout. `type` is bits per pixel over all channels, so 8 and 16 are grey
// with one- and two-byte samples, and 24 and 48 are their three-channel counterparts. `name`
// becomes the suffix of the test's name.
struct LockCase {
  const char* name;
  int32_t type;
  ImageLayout layout;
};

class ReadLockTest : public ::testing::TestWithParam<LockCase> {};

// Every sample read through the tiles of a lock is the image's own, whichever
// tile holds it, with each tile's own strides.
TEST_P(ReadLockTest, TilesHoldTheImageSamples) {
  const LockCase& c = GetParam();
  auto image = PatternImage(c.type, 37, 21, c.layout);
  // The rectangle starts and ends inside tiles. With tiles of 8 x 5, columns 3 to 32 touch five
  // tile columns and rows 2 to 18 touch four tile rows, and the last tile column is cut to 5
  // pixels by the image's edge.
  const ipmRect rect{3, 2, 30, 17};
  ipmTileSet set = Lock(*image, rect, ipmLockRead);
  ASSERT_GT(set.count, 0);
  for (int32_t y = rect.y; y < rect.y + rect.height; ++y) {
    for (int32_t x = rect.x; x < rect.x + rect.width; ++x) {
      const ipmTile* tile = nullptr;
      // A tile's x and y are image coordinates, so the holder of a pixel is found by comparing
      // directly, without assuming an order of the tiles.
      for (int32_t i = 0; i < set.count; ++i) {
        const ipmTile& t = set.tiles[i];
        if (x >= t.x && x < t.x + t.width && y >= t.y && y < t.y + t.height) tile = &t;
      }
      ASSERT_NE(tile, nullptr) << x << "," << y;
      // Three planes are read for grey images too. Their tiles have a plane stride of 0, so planes
      // 1 and 2 lead to the same samples as plane 0.
      for (int p = 0; p < 3; ++p) {
        ASSERT_EQ(ReadTile(*tile, p, x, y, image->SampleBytes()), image->Sample(x, y, p))
            << x << "," << y << " plane " << p;
      }
    }
  }
  Unlock(*image, set);
  EXPECT_EQ(image->Locks().open, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ReadLockTest,
    ::testing::Values(LockCase{"Grey8Whole", 8, ImageLayout::Whole()},
                      LockCase{"Rgb24Whole", 24, ImageLayout::Whole()},
                      LockCase{"Grey16Tiled", 16, ImageLayout::Tiles(8, 5)},
                      LockCase{"Rgb48Tiled", 48, ImageLayout::Tiles(16, 4)},
                      LockCase{"Rgb24Tiled", 24, ImageLayout::Tiles(7, 7)}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(TiledLayout, OneRowReadLockGivesTilesSideBySide) {
  auto image = PatternImage(24, 40, 30, ImageLayout::Tiles(16, 8));
  // Row 9 falls in the second tile row, rows 8 to 15. The 40 columns split into tiles 16, 16 and 8
  // wide, and each is lent whole although one row was asked for.
  ipmTileSet set = Lock(*image, ipmRect{0, 9, 40, 1}, ipmLockRead);
  ASSERT_EQ(set.count, 3);
  // Gathers the distinct strides: a size of 3 below means no two tiles share one, not even the two
  // of equal width.
  std::set<int32_t> rowStrides;
  for (int32_t i = 0; i < 3; ++i) {
    const ipmTile& t = set.tiles[i];
    EXPECT_EQ(t.x, 16 * i);
    EXPECT_EQ(t.y, 8);
    EXPECT_EQ(t.height, 8);
    EXPECT_EQ(t.width, i < 2 ? 16 : 8);
    rowStrides.insert(t.rowStride);
  }
  // Separate buffers with their own strides: a reader must switch tiles.
  EXPECT_EQ(rowStrides.size(), 3u);
  // With one byte per sample, 16 bytes on from the first tile would be the next tile if the row
  // were continuous.
  EXPECT_NE(set.tiles[0].data + 16, set.tiles[1].data);
  // The bounds are the union of the tiles lent, 40 x 8 from row 8, and not the single row
  // requested.
  EXPECT_EQ(set.bounds.x, 0);
  EXPECT_EQ(set.bounds.y, 8);
  EXPECT_EQ(set.bounds.width, 40);
  EXPECT_EQ(set.bounds.height, 8);
  Unlock(*image, set);
}

TEST(TiledLayout, ProbeLockCoversOnlyThePixelsTile) {
  auto image = PatternImage(24, 40, 30, ImageLayout::Tiles(16, 8));
  // Pixel (20, 12) has tile column 20 / 16 = 1 and tile row 12 / 8 = 1, hence the tile starting at
  // (16, 8).
  ipmTileSet set = Lock(*image, ipmRect{20, 12, 1, 1}, ipmLockRead);
  ASSERT_EQ(set.count, 1);
  EXPECT_EQ(set.tiles[0].x, 16);
  EXPECT_EQ(set.tiles[0].y, 8);
  EXPECT_EQ(set.bounds.width, 16);
  EXPECT_EQ(set.bounds.height, 8);
  Unlock(*image, set);
}

TEST(WholeLayout, ProbeLockCoversTheWholeImage) {
  auto image = PatternImage(8, 40, 30);
  // The same probe as in the tiled test, but a one-block image has just one tile to lend, so a
  // single pixel brings all 40 x 30.
  ipmTileSet set = Lock(*image, ipmRect{20, 12, 1, 1}, ipmLockRead);
  ASSERT_EQ(set.count, 1);
  EXPECT_EQ(set.tiles[0].x, 0);
  EXPECT_EQ(set.tiles[0].y, 0);
  EXPECT_EQ(set.tiles[0].width, 40);
  EXPECT_EQ(set.tiles[0].height, 30);
  EXPECT_EQ(set.tiles[0].planeStride, 0) << "grey images are lent as one plane";
  Unlock(*image, set);
}

TEST(Locks, OutsideTheImageGiveNoTilesButStillCount) {
  auto image = PatternImage(24, 10, 10, ImageLayout::Tiles(4, 4));
  // Three ways to be empty after clipping: starting at column 10, one past the last; ending at
  // column 0, since -6 + 6 = 0; and having no width at all.
  for (const ipmRect& rect : {ipmRect{10, 0, 5, 5}, ipmRect{-6, 2, 6, 3}, ipmRect{0, 0, 0, 4}}) {
    ipmTileSet set = Lock(*image, rect, ipmLockRead);
    EXPECT_EQ(set.count, 0);
    EXPECT_EQ(image->Locks().open, 1);
    Unlock(*image, set);
  }
  // Empty locks are counted like others, so a caller that skips the unlock of an empty set would
  // leave `open` above 0.
  EXPECT_EQ(image->Locks().taken, 3);
  EXPECT_EQ(image->Locks().open, 0);
}

TEST(Locks, LendNoTilesGivesEmptySetsOfThatModeToTheImageAndItsWorkImages) {
  auto image = PatternImage(24, 10, 10, ImageLayout::Tiles(4, 4));
  // Set on the image before the work image is made from it; the loop below then expects the same
  // answer from both.
  ipmtest::LendNoTiles(*image, ipmLockRead);
  auto work = HostImage::CreateWork(*image, ipmRect{0, 0, 10, 10});
  for (HostImage* lent : {image.get(), work.get()}) {
    ipmTileSet read = Lock(*lent, ipmRect{2, 2, 3, 3}, ipmLockRead);
    EXPECT_EQ(read.count, 0);
    ipmTileSet write = Lock(*lent, ipmRect{2, 2, 3, 3}, ipmLockWrite);
    EXPECT_EQ(write.count, 1) << "write locks still lend their tile";
    Unlock(*lent, write);
    // The empty read set is handed back too, otherwise the count of open locks would stay at 1.
    Unlock(*lent, read);
    EXPECT_EQ(lent->Locks().open, 0);
  }
  ipmtest::LendNoTiles(*image, ipmLockWrite);
  // The rectangle that lent a tile for writing above now lends none, and unlocking the empty set
  // must leave the guards intact.
  ipmTileSet write = Lock(*image, ipmRect{2, 2, 3, 3}, ipmLockWrite);
  EXPECT_EQ(write.count, 0);
  Unlock(*image, write);
  EXPECT_TRUE(image->Checks()->CheckGuards().empty());
}

TEST(Locks, UnlockOfASetNotLockedIsAViolation) {
  ipmtest::TestHost host;
  auto image = PatternImage(24, 10, 10);
  // Binding sends the image's violations to this host's log, where they are counted below.
  image->BindHost(&host);
  ipmTileSet never{};
  Unlock(*image, never);
  ipmTileSet set = Lock(*image, ipmRect{0, 0, 2, 2}, ipmLockRead);
  // Copied before the unlock, so the second attempt presents the set exactly as it was lent.
  ipmTileSet copy = set;
  Unlock(*image, set);
  Unlock(*image, copy);  // the same lock a second time
  // One violation for the set never locked and one for the repeated unlock. Neither may lower the
  // open count, which ends at 0 and not below.
  EXPECT_EQ(host.Violations().Size(), 2u);
  EXPECT_EQ(image->Locks().open, 0);
}

TEST(WriteLock, FirstTileCoversTheClippedRectangleAndLandsAtUnlock) {
  auto image = ipmtest::NewImage(48, 20, 12, ImageLayout::Tiles(6, 5));
  // A known pattern in all pixels lets the end of the test tell a pixel left alone from one
  // overwritten by the unlock.
  image->Checks()->FillUnwritten();
  // Clipping to 20 x 12 leaves 20 - 15 = 5 columns and 12 - 8 = 4 rows. That area crosses four of
  // the 6 x 5 tiles, yet a writer gets one tile covering it.
  ipmTileSet set = Lock(*image, ipmRect{15, 8, 10, 10}, ipmLockWrite);
  ASSERT_GE(set.count, 1);
  const ipmTile& t = set.tiles[0];
  EXPECT_EQ(t.x, 15);
  EXPECT_EQ(t.y, 8);
  EXPECT_EQ(t.width, 5);
  EXPECT_EQ(t.height, 4);
  // The two samples belong to different image tiles, those starting at (12, 5) and (18, 10), so
  // the unlock has to spread the staging tile over several buffers.
  WriteTile(t, 0, 16, 9, 2, 1234);
  WriteTile(t, 2, 19, 11, 2, 4321);
  EXPECT_NE(image->Sample(16, 9, 0), 1234) << "nothing lands before the unlock";
  Unlock(*image, set);
  EXPECT_EQ(image->Sample(16, 9, 0), 1234);
  EXPECT_EQ(image->Sample(19, 11, 2), 4321);
  EXPECT_TRUE(image->Checks()->IsUnwritten(15, 8)) << "pixels not written keep their contents";
  EXPECT_TRUE(image->Checks()->CheckGuards().empty());
}

TEST(WriteLock, WriteOutsideTheLockedRectangleIsCaught) {
  // The offsets are taken from the origin of a 4 x 3 rectangle, so dx 4 is one past its last
  // column and dy 3 one past its last row.
  struct Stray {
    const char* where;
    int32_t dx, dy;  // from the rectangle's origin
  };
  for (const Stray& s : {Stray{"right of a row", 4, 1}, Stray{"left of a row", -1, 2},
                         Stray{"above", 0, -1}, Stray{"below", 3, 3}}) {
    // A fresh image for each stray write keeps the expected number of findings at one.
    auto image = ipmtest::NewImage(24, 20, 20);
    const ipmRect rect{5, 5, 4, 3};
    ipmTileSet set = Lock(*image, rect, ipmLockWrite);
    // The target is a valid pixel of the 20 x 20 image in all four cases. It is caught because the
    // tile lent for writing has guards of its own around the locked rectangle.
    WriteTile(set.tiles[0], 1, rect.x + s.dx, rect.y + s.dy, 1, 0x77);
    Unlock(*image, set);
    EXPECT_EQ(image->Checks()->CheckGuards().size(), 1u) << s.where;
  }
}

TEST(WriteLock, InPlaceLendsTheImagesOwnBlockOnlyWhenItIsOne) {
  auto whole = ipmtest::NewImage(24, 20, 12);
  auto tiled = ipmtest::NewImage(24, 20, 12, ImageLayout::Tiles(8, 8));
  for (HostImage* image : {whole.get(), tiled.get()}) {
    image->Checks()->FillUnwritten();
    image->LendWritesInPlace(true);
    // Columns 3 to 7 and rows 2 to 5 fit inside a single 8 x 8 tile, and still the tiled image
    // must go through staging: lending in place depends on the layout, not on the rectangle.
    ipmTileSet set = Lock(*image, ipmRect{3, 2, 5, 4}, ipmLockWrite);
    ASSERT_EQ(set.count, 1);
    WriteTile(set.tiles[0], 1, 4, 3, 1, 0x55);
    // Compares two truths: the value is visible already for the one-block image and not yet for
    // the tiled one.
    EXPECT_EQ(image->Sample(4, 3, 1) == 0x55, image == whole.get())
        << "in place, a write lands before the unlock; through staging, at it";
    Unlock(*image, set);
    EXPECT_EQ(image->Sample(4, 3, 1), 0x55);
    // Pixel (3, 2) was locked but not written, so neither way of lending may disturb it.
    EXPECT_TRUE(image->Checks()->IsUnwritten(3, 2));
    EXPECT_TRUE(image->Checks()->CheckGuards().empty());
  }
  // Past the image's last column the block's own guards still catch it.
  ipmTileSet set = Lock(*whole, ipmRect{15, 0, 5, 1}, ipmLockWrite);
  WriteTile(set.tiles[0], 0, 20, 0, 1, 0x66);
  Unlock(*whole, set);
  EXPECT_EQ(whole->Checks()->CheckGuards().size(), 1u);
}

TEST(WriteLock, GuardReportCountsTheDamagedBytesAndNamesTheFirst) {
  auto image = ipmtest::NewImage(24, 20, 12);
  // In place, the tile's row ends where the image's row ends, so the stray bytes below hit the
  // image's own padding instead of a staging tile's guards.
  image->LendWritesInPlace(true);
  ipmTileSet set = Lock(*image, ipmRect{15, 3, 5, 1}, ipmLockWrite);
  // Rows are 20 bytes per plane, so column 20 is byte 0 of the padding and column 22 is byte 2.
  // Byte 1 stays whole: the report counts damaged bytes, not the span between them.
  WriteTile(set.tiles[0], 1, 20, 3, 1, 0x01);
  WriteTile(set.tiles[0], 1, 22, 3, 1, 0x02);
  Unlock(*image, set);
  const std::vector<std::string> failures = image->Checks()->CheckGuards();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find("2 guard byte(s) overwritten, first in the padding after row 3 of plane 1, byte 0"),
            std::string::npos)
      << failures[0];
}

TEST(HostImage, FillUnwrittenWritesTheUnwrittenSampleEverywhere) {
  for (int32_t type : {8, 16, 24, 48}) {
    for (ImageLayout layout : {ImageLayout::Whole(), ImageLayout::Tiles(7, 5)}) {
      auto like = ipmtest::NewImage(type, 23, 17, layout);
      // The second area starts off the origin and cuts through the 7 x 5 tiles, which shows that
      // the pattern goes by image coordinates and not by position in the buffer.
      for (ipmRect area : {ipmRect{0, 0, 23, 17}, ipmRect{3, 2, 11, 9}}) {
        auto image = HostImage::CreateWork(*like, area);
        image->Checks()->FillUnwritten();
        for (int32_t y = area.y; y < area.y + area.height; ++y) {
          for (int32_t x = area.x; x < area.x + area.width; ++x) {
            for (int p = 0; p < image->Channels(); ++p) {
              ASSERT_EQ(image->Sample(x, y, p), image->Checks()->UnwrittenSample(x, y, p))
                  << "type " << type << " at " << x << ", " << y;
            }
          }
        }
        // The fill writes whole rows of samples and must still stop short of the guards.
        EXPECT_TRUE(image->Checks()->CheckGuards().empty());
      }
    }
  }
}

TEST(HostImage, DeferredUnwrittenFillHappensAtFirstUseOrAroundAWrittenArea) {
  auto like = ipmtest::NewImage(48, 20, 12, ImageLayout::Tiles(6, 5));
  // At the first use: reads, locks and checksums all see the pattern.
  auto read = HostImage::CreateWork(*like, ipmRect{2, 1, 15, 9});
  auto locked = HostImage::CreateWork(*like, ipmRect{2, 1, 15, 9});
  auto filled = HostImage::CreateWork(*like, ipmRect{2, 1, 15, 9});
  // Two images put the fill off and the third does it at once, as the reference for the hash
  // comparison.
  for (HostImage* image : {read.get(), locked.get()}) image->Checks()->FillUnwrittenOnFirstUse();
  filled->Checks()->FillUnwritten();
  // Pixel (16, 9) is the last of the area, 2 + 15 - 1 and 1 + 9 - 1, so a fill that stops early
  // would show here.
  EXPECT_TRUE(read->Checks()->IsUnwritten(16, 9));
  ipmTileSet set = Lock(*locked, ipmRect{2, 1, 15, 9}, ipmLockRead);
  Unlock(*locked, set);
  // The hash covers more than one pixel can: the late fill must give the same contents as the
  // immediate one.
  EXPECT_EQ(locked->PixelHash(), filled->PixelHash());
  // Around an area a service is about to write whole: not inside it.
  auto around = HostImage::CreateWork(*like, ipmRect{2, 1, 15, 9});
  around->Checks()->FillUnwrittenOnFirstUse();
  const ipmRect written{5, 3, 6, 4};
  // Has to come before any other use of the image, because a first use would put the pattern
  // everywhere, including the area to be written.
  around->Checks()->FillUnwrittenOutside(written);
  for (int32_t y = 1; y < 10; ++y) {
    for (int32_t x = 2; x < 17; ++x) {
      // The written area spans columns 5 to 10 and rows 3 to 6; the pattern must be present
      // everywhere around it and absent within.
      const bool inside = x >= 5 && x < 11 && y >= 3 && y < 7;
      EXPECT_EQ(around->Checks()->IsUnwritten(x, y), !inside) << x << ", " << y;
    }
  }
  EXPECT_TRUE(around->Checks()->CheckGuards().empty());
}

// Big work images may take over the memory of one released before: what
// that one wrote never shows through the next one's unwritten pattern, and
// its guards are whole again.
TEST(HostImage, AWorkImageOnReusedMemoryStartsUnwritten) {
  auto like = ipmtest::NewImage(24, 800, 500);
  const ipmRect area{0, 0, 800, 500};  // three planes: over a megabyte
  auto first = HostImage::CreateWork(*like, area);
  for (int p = 0; p < 3; ++p) {
    for (int32_t y = 0; y < area.height; ++y) {
      // Leaves a value in every sample that would show through if the next image skipped its fill.
      for (int32_t x = 0; x < area.width; ++x) first->SetSample(x, y, p, 0x77);
    }
  }
  ipmTileSet set = Lock(*first, area, ipmLockRead);
  // The address is kept for comparison only; once the image is released it must not be read
  // through.
  const void* firstPixels = set.tiles[0].data;
  Unlock(*first, set);
  // Released before the second image is created, since a block still in use could not be taken
  // over.
  first.reset();

  auto second = HostImage::CreateWork(*like, area);
  second->Checks()->FillUnwrittenOnFirstUse();
  // This lock is the first use, so it both triggers the postponed fill and gives the address to
  // compare.
  set = Lock(*second, area, ipmLockRead);
#if defined(__unix__)
  EXPECT_EQ(set.tiles[0].data, firstPixels) << "the released block's memory was not reused";
#endif
  (void)firstPixels;
  Unlock(*second, set);
  for (int32_t y = 0; y < area.height; ++y) {
    for (int32_t x = 0; x < area.width; ++x) ASSERT_TRUE(second->Checks()->IsUnwritten(x, y)) << x << ", " << y;
  }
  EXPECT_TRUE(second->Checks()->CheckGuards().empty());
}

TEST(Guards, WriteIntoImagePaddingIsCaught) {
  auto image = PatternImage(16, 9, 9, ImageLayout::Tiles(4, 4));
  ASSERT_TRUE(image->Checks()->CheckGuards().empty());
  // The tile lent covers columns 4 to 7. Column 8 is a real pixel of the image, but reached
  // through this tile's strides it lies in this tile's padding.
  ipmTileSet set = Lock(*image, ipmRect{4, 4, 1, 1}, ipmLockRead);
  // One sample past the tile's last column, through a read tile.
  WriteTile(set.tiles[0], 0, 8, 4, 2, 0xBEEF);
  Unlock(*image, set);
  // The sample is two bytes wide, and damage in one stretch of padding still makes one finding.
  EXPECT_EQ(image->Checks()->CheckGuards().size(), 1u);
}

TEST(WorkImage, SameSizeAsItsModelWithPixelsOnlyOverItsArea) {
  auto like = PatternImage(24, 30, 20, ImageLayout::Tiles(8, 8));
  // The area is clipped to the model: columns 5 to 44 become 5 to 29, which gives the width of 25
  // below.
  auto work = HostImage::CreateWork(*like, ipmRect{5, 4, 40, 6});
  EXPECT_EQ(work->Width(), 30);
  EXPECT_EQ(work->Height(), 20);
  EXPECT_EQ(work->Extent().width, 25);
  EXPECT_EQ(work->Extent().height, 6);
  // Columns 0 to 4 and rows 0 to 3 are inside the image but end just before the area, where the
  // work image has no pixels to lend.
  ipmTileSet outside = Lock(*work, ipmRect{0, 0, 5, 4}, ipmLockRead);
  EXPECT_EQ(outside.count, 0);
  Unlock(*work, outside);
  // One column and one row larger than the lock before, so it meets the area in the single pixel
  // (5, 4).
  ipmTileSet inside = Lock(*work, ipmRect{0, 0, 6, 5}, ipmLockWrite);
  ASSERT_EQ(inside.count, 1);
  EXPECT_EQ(inside.tiles[0].x, 5);
  EXPECT_EQ(inside.tiles[0].y, 4);
  EXPECT_EQ(inside.tiles[0].width, 1);
  Unlock(*work, inside);
}

// A module may read every pixel of the tiles a lock lends: on an image still
// being filled, a read lock returns once every row of those tiles is there,
// the whole image for a one-tile image, the touched strips for a tiled one.
TEST(HostImage, ReadLocksOfAnImageBeingFilledWaitForEveryRowOfTheirTiles) {
  for (const ImageLayout layout : {ImageLayout::Whole(), ImageLayout::Tiles(10, 4)}) {
    auto image = ipmtest::NewImage(24, 10, 12, layout);
    // Must precede the lock: from here on a read lock waits for rows instead of returning at once.
    image->StartFillingRows();
    std::atomic<int32_t> announced{0};
    std::thread filler([&] {
      for (int32_t y = 1; y <= 12; ++y) {
        // Stored before the rows are reported, so a lock released by RowsFilled(y) finds at least
        // y here. Stored afterwards, the main thread could read an older number and fail without
        // cause.
        announced = y;
        image->RowsFilled(y);
        // Gives the locking thread a chance to run between rows, so that a lock returning too
        // early is more likely to be noticed.
        std::this_thread::yield();
      }
    });
    const ipmRect probe{0, 0, 1, 1};
    ipmTileSet set{};
    ASSERT_EQ(image->LockRegion(&probe, ipmLockRead, &set), 0);
    // For the probe at (0, 0) this means at least 12 rows for the one-block image and at least 4
    // for the first strip.
    EXPECT_GE(announced.load(), set.bounds.y + set.bounds.height);
    EXPECT_EQ(set.bounds.height, layout.Tiled() ? 4 : 12);
    EXPECT_EQ(image->UnlockRegion(&set), 0);
    // The thread holds references to the image and the counter, both of which end with this pass
    // of the loop.
    filler.join();
  }
}

}  // namespace

namespace {

// A destination whose saved rows are given up, as the command-line program
// does while it streams: rows below stay intact, guard damage in the rows
// given up is still reported, and the histogram still counts every row.
TEST(HostImage, DiscardedRowsKeepTheirGuardFindingsAndHistogramCounts) {
  struct Case {
    const char* name;
    ImageLayout layout;
  };
  // 640 x 600 RGB: a one-block image big enough to come from the system,
  // and the same in strips of 64 rows.
  for (const Case& c : {Case{"whole", ImageLayout::Whole()}, Case{"strips", ImageLayout::Tiles(640, 64)}}) {
    SCOPED_TRACE(c.name);
    auto image = PatternImage(ipmPixelRGB24, 640, 600, c.layout);
    ipm::host::HistogramCounts levels, after;
    // Counted while all rows are present, as the reference for the counts after rows have been
    // given up.
    ASSERT_TRUE(ipm::host::CountLevels(*image, &levels));
    // One byte past row 10's last sample, through a tile lent by a lock.
    ipmTileSet set = Lock(*image, ipmRect{639, 10, 1, 1}, ipmLockRead);
    WriteTile(set.tiles[0], 1, 640, 10, 1, 0x5A);
    Unlock(*image, set);

    image->DiscardRowsAbove(300);
    image->DiscardRowsAbove(200);  // already given up: nothing happens
    // Must match although rows are gone: their counts have to be kept when they are given up, and
    // added to those of the rows that remain.
    ASSERT_TRUE(ipm::host::CountLevels(*image, &after));
    EXPECT_TRUE(after.red == levels.red && after.green == levels.green && after.blue == levels.blue);
    // The damage in row 10 happened before its memory was given up, so the finding has to be saved
    // then to be reported now.
    const std::vector<std::string> findings = image->Checks()->CheckGuards();
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_NE(findings[0].find("row 10 of plane 1"), std::string::npos) << findings[0];
    // Row 300 is the first that must survive and 599 the last. Columns 0 and 639 are the ends of
    // each row.
    for (int32_t y : {300, 301, 363, 599}) {
      for (int32_t x : {0, 320, 639}) {
        for (int p = 0; p < 3; ++p) {
          ASSERT_EQ(image->Sample(x, y, p), testing_support::PatternSample(x, y, p, image->MaxSample()))
              << x << ", " << y << ", plane " << p;
        }
      }
    }
    // A lock into the rows given up (strips go whole: rows 0..255) is a violation.
    const size_t violations = ipm::host::UnboundViolations().Size();
    ipmTileSet late = Lock(*image, ipmRect{0, 200, 1, 1}, ipmLockRead);
    Unlock(*image, late);
    EXPECT_EQ(ipm::host::UnboundViolations().Size(), violations + 1);
    // Now no row is left, so the counts come entirely from what was saved, and the finding for row
    // 10 must still appear once and not again.
    image->DiscardRowsAbove(600);
    ASSERT_TRUE(ipm::host::CountLevels(*image, &after));
    EXPECT_TRUE(after.red == levels.red && after.green == levels.green && after.blue == levels.blue);
    EXPECT_EQ(image->Checks()->CheckGuards().size(), 1u);
  }
}

TEST(HostImage, TiledImagesGiveUpWholeTilesAndMayLoseTheirCounts) {
  // Tiles of 1.2 MB, whose memory goes back to the system when given up.
  auto image = PatternImage(ipmPixelRGB24, 2000, 600, ImageLayout::Tiles(2000, 200));
  ipm::host::HistogramCounts levels;
  // Row 300 lies in the second tile, rows 200 to 399, so only the first tile can go. The `false`
  // gives up the histogram counts of its rows as well.
  image->DiscardRowsAbove(300, false);  // rows 200 on are the second tile's: kept
  ipmTileSet set = Lock(*image, ipmRect{0, 250, 2000, 1}, ipmLockRead);
  ASSERT_EQ(set.count, 1);
  // Reads the whole height of the second tile, including rows 200 to 299 above the limit, which
  // its being kept whole must leave intact.
  for (int32_t y = 200; y < 400; y += 7) {
    for (int32_t x : {0, 999, 1999}) {
      for (int p = 0; p < 3; ++p) {
        ASSERT_EQ(ReadTile(set.tiles[0], p, x, y, 1), testing_support::PatternSample(x, y, p, 255))
            << x << ", " << y << ", plane " << p;
      }
    }
  }
  Unlock(*image, set);
  // Without the counts of the rows given up a full histogram is impossible, so the call reports
  // failure instead of a partial count.
  EXPECT_FALSE(ipm::host::CountLevels(*image, &levels));
  EXPECT_TRUE(image->Checks()->CheckGuards().empty());
}

}  // namespace
