// Every filter the build made, through the embedding interface, on one table
// of renders: the same pixels at every implementation level, thread count,
// buffer layout and round, and on every request grid unless the filter's
// pixels depend on the grid by design; a cancelled render that leaves the
// filter as good as new; and every filter changes the picture at its
// defaults.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "built_filters.h"
#include "host/embed/filter_host.h"
#include "tests/support/level_copies.h"
#include "tests/support/pictures.h"

namespace reliability {
namespace {

using ipm::embed::ConstImageView;
using ipm::embed::ErrorKind;
using ipm::embed::ImageView;
using ipm::embed::PixelFormat;
using ipm::embed::RenderOptions;
using ipm::embed::TileGrid;

constexpr int32_t kWidth = 160;  // ragged tiles at every tile size used
constexpr int32_t kHeight = 120;

// These two restart their dither at every request, seeded by the
// rectangle's corner: their pixels depend on the grid, never on the number
// of threads or on the level.
bool GridDependent(const std::string& identifier) {
  return identifier == "vt2::GraduatedOrange" || identifier == "vt2::ReflectorSoftGold";
}

// A picture in a buffer of its own, in one of the layouts a caller may hand
// over: "packed", "padded" (rows longer than their pixels) or "reversed"
// (the channels last to first, as a reversed array view gives them).
class Buffer {
 public:
  Buffer(const PixelFormat& format, const std::string& layout) : format_(format) {
    const int32_t bytes = format.BytesPerSample(), bands = format.Channels();
    rowStride_ = (kWidth * bands + (layout == "padded" ? 7 : 0)) * bytes;
    if (layout == "reversed") {
      origin_ = (bands - 1) * bytes;
      channelStride_ = -bytes;
      pixelStride_ = bands * bytes;
    }
    bytes_.assign(size_t(rowStride_) * kHeight, 0);
  }
  // Fills the pixels with the noise of `seed`, the same samples in every layout.
  void FillNoise(uint32_t seed) {
    const uint16_t maximum = format_.bitsPerSample == 8 ? 255 : 65535;
    for (int32_t y = 0; y < kHeight; ++y) {
      for (int32_t x = 0; x < kWidth; ++x) {
        for (int c = 0; c < format_.Channels(); ++c) Set(x, y, c, ipmtest::NoiseSample(x, y, c, seed, maximum));
      }
    }
  }
  // The samples, channel by channel in pixel order: the same in every layout.
  std::vector<uint16_t> Samples() const {
    std::vector<uint16_t> samples;
    for (int32_t y = 0; y < kHeight; ++y) {
      for (int32_t x = 0; x < kWidth; ++x) {
        for (int c = 0; c < format_.Channels(); ++c) samples.push_back(Get(x, y, c));
      }
    }
    return samples;
  }
  ImageView View() {
    return ImageView{bytes_.data() + origin_, kWidth, kHeight, format_, rowStride_, pixelStride_, channelStride_};
  }

 private:
  uint8_t* At(int32_t x, int32_t y, int c) {
    const std::ptrdiff_t pixel = pixelStride_ != 0 ? pixelStride_ : format_.Channels() * format_.BytesPerSample();
    const std::ptrdiff_t channel = channelStride_ != 0 ? channelStride_ : format_.BytesPerSample();
    return bytes_.data() + origin_ + y * rowStride_ + x * pixel + c * channel;
  }
  uint16_t Get(int32_t x, int32_t y, int c) const {
    const uint8_t* p = const_cast<Buffer*>(this)->At(x, y, c);
    if (format_.bitsPerSample == 8) return *p;
    return uint16_t(p[0] | p[1] << 8);
  }
  void Set(int32_t x, int32_t y, int c, uint16_t v) {
    uint8_t* p = At(x, y, c);
    p[0] = uint8_t(v);
    if (format_.bitsPerSample == 16) p[1] = uint8_t(v >> 8);
  }

  PixelFormat format_;
  std::vector<uint8_t> bytes_;
  std::ptrdiff_t origin_ = 0, rowStride_ = 0, pixelStride_ = 0, channelStride_ = 0;
};

// Each filter once per level ("": the processor decides), from a copy of
// its module that fixed its level at its first render.
ipm::embed::Filter& FilterAt(const BuiltFilter& filter, const std::string& level) {
  // Kept for the program's life: the filters' modules must not go in the
  // middle of the static destruction.
  static const auto* copies = new ipmtest::LevelCopies;
  static auto* made = new std::map<std::string, ipm::embed::Filter>;
  const std::string key = std::string(filter.facts.identifier) + "@" + level;
  auto found = made->find(key);
  if (found != made->end()) return found->second;
  std::string error;
  const std::string copy = copies->Copy(filter.module->Path(), level, &error);
  EXPECT_FALSE(copy.empty()) << error;
  ipm::embed::Result<ipm::embed::Catalog> catalog = ipm::embed::Catalog::Load(copy);
  EXPECT_TRUE(catalog.Ok()) << catalog.Error().Message();
  ipm::embed::Result<ipm::embed::Filter> created = catalog->Create(filter.facts.identifier, {true});
  EXPECT_TRUE(created.Ok()) << created.Error().Message();
  ipmtest::AtLevel(level, [&] {
    Buffer pixel({3, 8, false}, "packed");
    EXPECT_TRUE(created->Render(pixel.View(), pixel.View()).Ok());
  });
  return made->emplace(key, std::move(created.Value())).first->second;
}

struct RenderCase {
  const char* name;
  const char* level;
  TileGrid grid;
  int threads;
  const char* layout;
  int rounds;
  bool otherGrid;  // left out for the filters whose pixels follow the grid
};

const TileGrid kReferenceGrid = TileGrid::Tiles(64, 48);

const RenderCase kCases[] = {
    {"four threads", "", kReferenceGrid, 4, "packed", 1, false},
    {"sixteen threads", "", kReferenceGrid, 16, "packed", 1, false},
    {"ANSIC", "ANSIC", kReferenceGrid, 1, "packed", 1, false},
    {"SSE", "SSE", kReferenceGrid, 1, "packed", 1, false},
    {"SSE2 on three threads", "SSE2", kReferenceGrid, 3, "packed", 1, false},
    {"rows longer than their pixels", "", kReferenceGrid, 2, "padded", 1, false},
    {"channels last to first", "", kReferenceGrid, 2, "reversed", 1, false},
    {"eight threads, round after round", "", kReferenceGrid, 8, "packed", 4, false},
    // Other grids, from one request to one-pixel-wide columns.
    {"one request", "", TileGrid::Whole(), 1, "packed", 1, true},
    {"37x23 on three threads", "", TileGrid::Tiles(37, 23), 3, "packed", 1, true},
    {"rows on eight threads", "", TileGrid::Tiles(1000, 1), 8, "packed", 1, true},
    {"columns on two threads", "", TileGrid::Tiles(1, 120), 2, "packed", 1, true},
    {"the host's choice on four threads", "", TileGrid::Auto(), 4, "packed", 1, true},
};

const PixelFormat kFormats[] = {{3, 8, false}, {3, 16, false}};

std::vector<uint16_t> Render(ipm::embed::Filter& filter, const PixelFormat& format, const std::string& layout,
                             const RenderOptions& options) {
  Buffer source(format, layout), destination(format, layout);
  source.FillNoise(3);
  const ipm::embed::Status status = filter.Render(source.View(), destination.View(), options);
  EXPECT_TRUE(status.Ok()) << status.Message();
  return destination.Samples();
}

class EveryFilter : public testing::TestWithParam<size_t> {
 protected:
  const BuiltFilter& Filter() const { return BuiltFilters()[GetParam()]; }
};

std::string FilterName(const testing::TestParamInfo<size_t>& info) {
  return ShortName(BuiltFilters()[info.param].facts.identifier);
}

TEST_P(EveryFilter, SamePixelsAtEveryLevelThreadCountLayoutAndRound) {
  for (const PixelFormat& format : kFormats) {
    SCOPED_TRACE(std::to_string(format.bitsPerSample) + "-bit");
    RenderOptions reference;
    reference.grid = kReferenceGrid;
    reference.threads = 1;
    const std::vector<uint16_t> expected = Render(FilterAt(Filter(), ""), format, "packed", reference);
    Buffer input(format, "packed");
    input.FillNoise(3);
    EXPECT_NE(expected, input.Samples()) << "the filter left the picture unchanged";
    for (const RenderCase& c : kCases) {
      if (c.otherGrid && GridDependent(Filter().facts.identifier)) continue;
      RenderOptions options;
      options.grid = c.grid;
      options.threads = c.threads;
      for (int round = 0; round < c.rounds; ++round) {
        EXPECT_TRUE(Render(FilterAt(Filter(), c.level), format, c.layout, options) == expected)
            << c.name << ", round " << round << ": other pixels than one thread on the reference grid";
      }
    }
  }
}

TEST_P(EveryFilter, CancelledRenderStopsAndLeavesTheFilterAsGoodAsNew) {
  ipm::embed::Filter& filter = FilterAt(Filter(), "");
  const PixelFormat format{3, 8, false};
  RenderOptions options;
  options.grid = kReferenceGrid;
  options.threads = 1;
  const std::vector<uint16_t> expected = Render(filter, format, "packed", options);

  std::atomic<bool> cancel{false};
  int64_t done = 0;
  options.cancel = &cancel;
  // After the first rectangle: the render stops at the next row.
  options.progress = [&](int64_t pixels, int64_t) {
    done = pixels;
    cancel = true;
  };
  Buffer source(format, "packed"), destination(format, "packed");
  source.FillNoise(3);
  const ipm::embed::Status cancelled = filter.Render(source.View(), destination.View(), options);
  EXPECT_EQ(cancelled.Kind(), ErrorKind::kCancelled) << cancelled.Message();
  EXPECT_LT(done, int64_t(kWidth) * kHeight);

  cancel = false;
  options.progress = nullptr;
  EXPECT_TRUE(Render(filter, format, "packed", options) == expected) << "another render after the cancel differs";
}

INSTANTIATE_TEST_SUITE_P(Built, EveryFilter, testing::Range<size_t>(0, 6), FilterName);

}  // namespace
}  // namespace reliability
