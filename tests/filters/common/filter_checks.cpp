/*
 * Drives a filter through its harness and compares what the host recorded, or what the filter
 * answered, with what the calling test states. Most checks are EXPECTs, so one run reports several
 * mismatches; an ASSERT leaves only the helper, and the calling test goes on after it. The
 * committed swatches are checked without a harness: the generator runs as a separate program and
 * its files are compared byte for byte.
 */
#include "tests/filters/common/filter_checks.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace filtertest {

void PrepareWith(ipmtest::FilterHarness& f, std::initializer_list<Setting> settings) {
  for (const Setting& s : settings) f.Set(s.control, s.value);
  EXPECT_EQ(f.Prepare(), 0);
}

std::vector<std::string> Declared(ipmtest::FilterHarness& f) {
  std::vector<std::string> lines;
  for (const auto& d : f.Host().Declarations()) {
    lines.push_back(d.name + "=" + (d.isColor ? std::string("colour") : std::to_string(d.value)));
  }
  return lines;
}

std::vector<std::string> ImageLabels(ipmtest::FilterHarness& f) {
  std::vector<std::string> names;
  for (const auto& label : f.Host().ImageLabels()) names.push_back(label.name);
  return names;
}

void ExpectRegionsOfInterest(ipmtest::FilterHarness& f, int32_t width, int32_t height,
                             std::initializer_list<RegionCase> cases) {
  for (const RegionCase& c : cases) {
    // The needed rectangle starts out empty, so a filter that answers 0 without filling it in
    // fails each case that expects a non-empty one.
    ipmRegionRequest region{width, height, c.requested, {0, 0, 0, 0}, c.scale};
    EXPECT_EQ(f.Instance().GetRegionOfInterest(region), 0);
    const ipmRect& n = region.needed;
    EXPECT_TRUE(n.x == c.needed.x && n.y == c.needed.y && n.width == c.needed.width &&
                n.height == c.needed.height)
        << "scale " << c.scale << ", requested " << c.requested.x << "," << c.requested.y << " "
        << c.requested.width << "x" << c.requested.height << ": needed " << n.x << "," << n.y << " "
        << n.width << "x" << n.height;
  }
}

void ExpectCancelBeforeTheFirstRowWritesNothing(ipmtest::FilterHarness& f) {
  constexpr int32_t kWidth = 40, kHeight = 30;
  auto source = ipmtest::NoiseImage(24, kWidth, kHeight, 7);
  // This has to come before Render, which runs the filter to its end before it returns.
  f.Host().CancelAtCall(0);
  ipm::host::RenderReport report;
  auto out = f.Render(*source, {}, ipmtest::kModuleDispatch, &report);
  EXPECT_EQ(report.status, 0);
  EXPECT_TRUE(report.Clean()) << report.Describe();
  for (int32_t y = 0; y < kHeight; ++y) {
    // ASSERT stops at the first written pixel; EXPECT could report up to 40 x 30 = 1200 of them.
    for (int32_t x = 0; x < kWidth; ++x) ASSERT_TRUE(out->Checks()->IsUnwritten(x, y)) << x << "," << y;
  }
}

std::vector<std::vector<uint8_t>> SwatchPictures(ipmtest::FilterHarness& f, size_t count) {
  std::vector<std::vector<uint8_t>> pictures;
  for (const auto& label : f.Host().ImageLabels()) {
    // The logo is 129 x 19, so it would fail the size checks below and add one to the count.
    if (label.name == "oruvtplogo") continue;
    EXPECT_FALSE(label.nullHandle) << label.name;
    EXPECT_EQ(label.width, 87) << label.name;
    EXPECT_EQ(label.height, 18) << label.name;
    pictures.push_back(label.rgb);
  }
  EXPECT_EQ(pictures.size(), count);
  for (size_t i = 0; i < pictures.size(); ++i) {
    // Starting at i + 1 compares each pair once and no picture with itself: three pictures give
    // 0-1, 0-2 and 1-2.
    for (size_t j = i + 1; j < pictures.size(); ++j) {
      EXPECT_NE(pictures[i], pictures[j]) << "popupa" << i + 1 << " and popupa" << j + 1;
    }
  }
  return pictures;
}

namespace {

std::vector<char> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

void ExpectGeneratorDrawsTheCommittedSwatches(const std::string& generator, const std::string& committed,
                                              int count, const std::string& target) {
  // The target and the process id keep test processes that run at the same time out of each
  // other's folder.
  const std::filesystem::path out = std::filesystem::path(::testing::TempDir()) /
                                    ("swatches_" + target + "_" + std::to_string(::getpid()));
  std::filesystem::create_directories(out);
  // The quotes keep a path with spaces in one piece; the generator refuses anything but a single
  // argument.
  const std::string command = "\"" + generator + "\" \"" + out.string() + "\"";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  for (int item = 1; item <= count; ++item) {
    const std::string name = "popupa" + std::to_string(item) + ".bmp";
    const std::vector<char> drawn = ReadFile(out / name);
    // ReadFile returns an empty vector for a file it cannot open, so without this check two
    // missing files would compare as equal.
    EXPECT_FALSE(drawn.empty()) << name;
    EXPECT_EQ(drawn, ReadFile(std::filesystem::path(committed) / name))
        << name << " differs from the generator's; run the " << target << " target";
  }
  std::filesystem::remove_all(out);
}

}  // namespace filtertest
