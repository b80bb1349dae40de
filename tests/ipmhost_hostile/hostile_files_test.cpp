// Hostile input files: each gets a correct result (converted where that is
// sensible, with a note on standard error) or one line of error, a nonzero
// exit and no output file. Inputs that are no files (devices, pipes) and
// runs under limits belong here too.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "program_run.h"
#include "scratch_folder.h"
#include "test_pictures.h"

namespace ipmtest {
namespace {

using ::testing::HasSubstr;

std::string BigEndian32(uint32_t v) {
  return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

std::string LittleEndian(uint32_t v, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += char(v >> (8 * i));
  return out;
}

uint32_t Crc32(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::string PngChunk(const std::string& type, const std::string& data) {
  return BigEndian32(uint32_t(data.size())) + type + data + BigEndian32(Crc32(type + data));
}

// A PNG header claiming width x height 8-bit RGB, with a few bytes of
// (uncompressed, deflate-stored) image data and no more.
std::string LyingPng(uint32_t width, uint32_t height) {
  const std::string header = BigEndian32(width) + BigEndian32(height) + std::string("\x08\x02\0\0\0", 5);
  const std::string stored("\x78\x01\x01\x04\x00\xfb\xff\0\0\0\0\0\x04\0\x01", 15);
  return "\x89PNG\r\n\x1a\n" + PngChunk("IHDR", header) + PngChunk("IDAT", stored) + PngChunk("IEND", "");
}

// A little-endian TIFF of one 8-bit grey strip claiming width x height,
// with 16 bytes of pixels.
std::string LyingTiff(uint32_t width, uint32_t height) {
  struct Entry {
    uint16_t tag;
    uint16_t type;  // 3 short, 4 long
    uint32_t value;
  };
  const Entry entries[] = {{256, 4, width}, {257, 4, height}, {258, 3, 8},   {259, 3, 1},  {262, 3, 1},
                           {273, 4, 0},     {277, 3, 1},      {278, 4, height}, {279, 4, 16}};
  const uint32_t count = sizeof entries / sizeof entries[0];
  const uint32_t data = 8 + 2 + 12 * count + 4;
  std::string ifd = LittleEndian(count, 2);
  for (Entry e : entries) {
    if (e.tag == 273) e.value = data;
    ifd += LittleEndian(e.tag, 2) + LittleEndian(e.type, 2) + LittleEndian(1, 4) + LittleEndian(e.value, 4);
  }
  return std::string("II*\0", 4) + LittleEndian(8, 4) + ifd + LittleEndian(0, 4) + std::string(16, '\0');
}

std::string Photo(const ScratchFolder& folder, const std::string& name) {
  SavePicture(SamplePicture({3, 8, false}), folder / name);
  return folder / name;
}

std::string Cut(const ScratchFolder& folder, const std::string& name, size_t keep) {
  const std::string path = Photo(folder, name);
  WriteFileBytes(path, ReadFileBytes(path).substr(0, keep));
  return path;
}

std::string Written(const ScratchFolder& folder, const std::string& name, const std::string& bytes) {
  WriteFileBytes(folder / name, bytes);
  return folder / name;
}

// A JPEG whose header claims `height` rows, more than its data holds.
std::string TallerJpeg(const ScratchFolder& folder, uint16_t height) {
  std::string bytes = ReadFileBytes(Photo(folder, "lie.jpg"));
  const std::size_t frame = bytes.find("\xff\xc0");  // baseline frame: length, precision, height, width
  if (frame == std::string::npos || frame + 7 > bytes.size()) return folder / "lie.jpg";
  bytes[frame + 5] = char(height >> 8);
  bytes[frame + 6] = char(height & 0xff);
  return Written(folder, "lie.jpg", bytes);
}

uint32_t Little(const std::string& bytes, std::size_t at, int count) {
  uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | uint8_t(bytes[at + std::size_t(i)]);
  return value;
}

// A TIFF with an ICC profile, cut in the middle of the profile's bytes
// (which libvips writes after the pixels and the directory).
std::string TiffCutInsideItsProfile(const ScratchFolder& folder) {
  vips::VImage image = SamplePicture({3, 8, false}).copy();
  VipsBlob* profile = vips::VImage::profile_load("srgb");
  size_t length = 0;
  const void* data = vips_blob_get(profile, &length);
  vips_image_set_blob_copy(image.get_image(), "icc-profile-data", data, length);
  vips_area_unref(reinterpret_cast<VipsArea*>(profile));
  SavePicture(image, folder / "cut.tif");
  const std::string bytes = ReadFileBytes(folder / "cut.tif");
  const uint32_t directory = Little(bytes, 4, 4);
  const uint32_t entries = Little(bytes, directory, 2);
  for (uint32_t i = 0; i < entries; ++i) {
    const std::size_t entry = directory + 2 + 12 * i;
    if (Little(bytes, entry, 2) != 34675) continue;  // the ICC profile's tag
    const uint32_t count = Little(bytes, entry + 4, 4);
    const uint32_t offset = Little(bytes, entry + 8, 4);
    if (offset > directory) WriteFileBytes(folder / "cut.tif", bytes.substr(0, offset + count / 2));
  }
  return folder / "cut.tif";
}

// A PGM of maxval `maxval` with samples 0..maxval, and beside it
// `scaled.pgm`: the same picture with every sample scaled, rounded, to the
// full range of `bits` bits.
std::string PgmOfMaxval(const ScratchFolder& folder, uint32_t maxval, int bits) {
  const uint32_t full = bits == 8 ? 255 : 65535;
  std::string samples, scaled;
  const int width = 64, height = 32;
  for (int i = 0; i < width * height; ++i) {
    const uint32_t value = uint32_t(i * 7919) % (maxval + 1);
    const uint32_t wide = (value * full + maxval / 2) / maxval;
    if (maxval > 255) samples += {char(value >> 8), char(value & 0xff)};
    else samples += char(value);
    if (bits == 16) scaled += {char(wide >> 8), char(wide & 0xff)};
    else scaled += char(wide);
  }
  const std::string size = std::to_string(width) + " " + std::to_string(height) + "\n";
  Written(folder, "scaled.pgm", "P5\n" + size + std::to_string(full) + "\n" + scaled);
  return Written(folder, "odd.pgm", "P5\n" + size + std::to_string(maxval) + "\n" + samples);
}

// The output of the run on `odd.pgm` is that of a run on `scaled.pgm`.
void SameAsTheScaledPicture(const ScratchFolder& folder) {
  const ProgramRun run = RunIpmhost({"apply", "-q", "SkylightFilter", folder / "scaled.pgm", folder / "scaled-out.pgm"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(ReadFileBytes(folder / "out.pgm") == ReadFileBytes(folder / "scaled-out.pgm"));
}

// A named pipe that a thread of the test feeds with a picture once the
// program opens it.
std::string FedPipe(const ScratchFolder& folder) {
  SavePicture(SamplePicture({3, 8, false}), folder / "source.png");
  std::string bytes = ReadFileBytes(folder / "source.png");
  ::mkfifo((folder / "pipe.png").c_str(), 0600);
  std::thread([path = folder / "pipe.png", bytes] {
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);  // a reader that goes early is no failure
    const int fd = ::open(path.c_str(), O_WRONLY);
    if (fd < 0) return;
    for (std::size_t at = 0; at < bytes.size();) {
      const ssize_t done = ::write(fd, bytes.data() + at, bytes.size() - at);
      if (done <= 0) break;
      at += std::size_t(done);
    }
    ::close(fd);
  }).detach();
  return folder / "pipe.png";
}

// A temporary file of ours as a run killed long ago left it.
std::string OldTemporary(const ScratchFolder& folder, const std::string& name, long daysOld) {
  const std::string path = Written(folder, name, "left behind");
  const std::time_t then = std::time(nullptr) - daysOld * 24 * 60 * 60;
  const struct timeval times[2] = {{then, 0}, {then, 0}};
  ::utimes(path.c_str(), times);
  return path;
}

// A process id that no process has.
constexpr const char* kGonePid = "2147483646";

enum class Expect { kRefused, kConverted, kFiltered };

struct HostileCase {
  const char* name;
  // Makes the input in the folder and returns the command line's tail after
  // "apply SkylightFilter".
  std::function<std::vector<std::string>(const ScratchFolder&)> setup;
  const char* output;
  Expect expect;
  const char* message;  // in the error line, or in the note of a conversion; none for kFiltered
  // What else a converted or filtered picture must show; by default a
  // conversion gives 8-bit RGB.
  std::function<void(const ScratchFolder&)> check = nullptr;
  RunConditions conditions = {};
};

std::ostream& operator<<(std::ostream& out, const HostileCase& c) { return out << c.name; }

const HostileCase kCases[] = {
    {"ZeroBytes", [](const ScratchFolder& f) { return std::vector<std::string>{Written(f, "empty.png", ""), f / "out.png"}; },
     "out.png", Expect::kRefused, "empty.png: not a JPEG, PNG, TIFF or PNM picture"},
    // A strip of 16 bytes where the header needs 4096.
    {"TruncatedTiff",
     [](const ScratchFolder& f) { return std::vector<std::string>{Written(f, "cut.tif", LyingTiff(64, 64)), f / "out.tif"}; },
     "out.tif", Expect::kRefused, "cut.tif: corrupt or truncated picture"},
    {"TruncatedPpm", [](const ScratchFolder& f) { return std::vector<std::string>{Cut(f, "cut.ppm", 100), f / "out.ppm"}; },
     "out.ppm", Expect::kRefused, "cut.ppm: corrupt or truncated picture"},
    {"EnormousPng",
     [](const ScratchFolder& f) { return std::vector<std::string>{Written(f, "huge.png", LyingPng(1000000, 1000000)), f / "out.png"}; },
     "out.png", Expect::kRefused, "huge.png: 1000000 x 1000000 pixels is too large"},
    {"EnormousTiff",
     [](const ScratchFolder& f) { return std::vector<std::string>{Written(f, "huge.tif", LyingTiff(3000000, 3000000)), f / "out.tif"}; },
     "out.tif", Expect::kRefused, "huge.tif: 3000000 x 3000000 pixels is too large"},
    // Wider than the picture library holds: it must not shrink the picture.
    {"PnmWiderThanTheLibraryHolds",
     [](const ScratchFolder& f) {
       return std::vector<std::string>{Written(f, "wide.pgm", "P5\n20000000 3\n255\n" + std::string(64, '\0')), f / "out.pgm"};
     },
     "out.pgm", Expect::kRefused, "wide.pgm: corrupt picture"},
    {"CmykTiff",
     [](const ScratchFolder& f) {
       SavePicture(SamplePicture({3, 8, false}).colourspace(VIPS_INTERPRETATION_CMYK), f / "cmyk.tif");
       return std::vector<std::string>{f / "cmyk.tif", f / "out.tif"};
     },
     "out.tif", Expect::kRefused, "cmyk.tif: unsupported pixel layout: cmyk colour space"},
    {"MultiPageTiff",
     [](const ScratchFolder& f) {
       const vips::VImage page = SamplePicture({3, 8, false});
       page.join(page, VIPS_DIRECTION_VERTICAL)
           .tiffsave((f / "pages.tif").c_str(), vips::VImage::option()->set("page_height", page.height()));
       return std::vector<std::string>{f / "pages.tif", f / "out.tif"};
     },
     "out.tif", Expect::kRefused, "pages.tif: 2 pages"},
    // Without "--" a name starting with '-' is an option the program does not know.
    {"DashNameWithoutSeparator",
     [](const ScratchFolder& f) {
       Photo(f, "-in.png");
       return std::vector<std::string>{"-in.png", f / "out.png"};
     },
     "out.png", Expect::kRefused, "-in.png"},
    // The message stays one line, whatever the name holds.
    {"NewlineInTheName",
     [](const ScratchFolder& f) { return std::vector<std::string>{Written(f, "two\nlines.png", ""), f / "out.png"}; },
     "out.png", Expect::kRefused, "two\\nlines.png: not a JPEG, PNG, TIFF or PNM picture"},
    {"DeviceAsInput", [](const ScratchFolder& f) { return std::vector<std::string>{"/dev/zero", f / "out.png"}; },
     "out.png", Expect::kRefused, "/dev/zero: a device, not a picture file"},
    {"FullDeviceAsInput", [](const ScratchFolder& f) { return std::vector<std::string>{"/dev/full", f / "out.png"}; },
     "out.png", Expect::kRefused, "/dev/full: a device, not a picture file"},
    // Read once, whole, from its one opening.
    {"NamedPipe", [](const ScratchFolder& f) { return std::vector<std::string>{FedPipe(f), f / "out.png"}; },
     "out.png", Expect::kFiltered, nullptr},
    // The decoder fails at once; nothing is rendered or saved after it.
    {"PngFarLargerThanItsData",
     [](const ScratchFolder& f) { return std::vector<std::string>{Written(f, "lie.png", LyingPng(4000, 4000)), f / "out.ppm"}; },
     "out.ppm", Expect::kRefused, "lie.png: corrupt or truncated picture"},
    // libjpeg would fill the rows it has no data for with grey.
    {"JpegTallerThanItsData",
     [](const ScratchFolder& f) { return std::vector<std::string>{TallerJpeg(f, 480), f / "out.jpg"}; },
     "out.jpg", Expect::kRefused, "lie.jpg: corrupt or truncated picture: Corrupt JPEG data: premature end"},
    {"TiffCutInsideItsProfile",
     [](const ScratchFolder& f) { return std::vector<std::string>{TiffCutInsideItsProfile(f), f / "out.tif"}; },
     "out.tif", Expect::kConverted, "cut.tif: some metadata could not be read and is left out: ",
     [](const ScratchFolder& f) {
       const vips::VImage output = LoadPicture(f / "out.tif");
       EXPECT_EQ(output.bands(), 3);
       EXPECT_EQ(output.get_typeof("icc-profile-data"), GType(0));
     }},
    {"PgmOfMaxval1000",
     [](const ScratchFolder& f) { return std::vector<std::string>{PgmOfMaxval(f, 1000, 16), f / "out.pgm"}; },
     "out.pgm", Expect::kConverted, "odd.pgm: samples of maxval 1000 scaled to 16 bits", SameAsTheScaledPicture},
    {"PgmOfMaxval15",
     [](const ScratchFolder& f) { return std::vector<std::string>{PgmOfMaxval(f, 15, 8), f / "out.pgm"}; },
     "out.pgm", Expect::kConverted, "odd.pgm: samples of maxval 15 scaled to 8 bits", SameAsTheScaledPicture},
    {"PgmOfMaxval1", [](const ScratchFolder& f) { return std::vector<std::string>{PgmOfMaxval(f, 1, 8), f / "out.pgm"}; },
     "out.pgm", Expect::kConverted, "odd.pgm: samples of maxval 1 scaled to 8 bits", SameAsTheScaledPicture},
    // The temporary file's name is cut to fit the folder's limit.
    {"OutputNameOfTheLongestLength",
     [](const ScratchFolder& f) { return std::vector<std::string>{Photo(f, "in.png"), f / (std::string(251, 'a') + ".png")}; },
     "out.png", Expect::kFiltered, nullptr,
     [](const ScratchFolder& f) { EXPECT_TRUE(FileExists(f / (std::string(251, 'a') + ".png"))); }},
    // The same run gives the same file: no time in the header.
    {"PpmOutputCarriesNoComment",
     [](const ScratchFolder& f) { return std::vector<std::string>{Photo(f, "in.png"), f / "out.ppm"}; }, "out.ppm",
     Expect::kFiltered, nullptr,
     [](const ScratchFolder& f) { EXPECT_EQ(ReadFileBytes(f / "out.ppm").substr(0, 15), "P6\n160 120\n255\n"); }},
    // Left by runs that were killed: gone when older than a day and their
    // process is gone too.
    {"OldTemporariesOfDeadRuns",
     [](const ScratchFolder& f) {
       OldTemporary(f, std::string(".old.ipmhost-") + kGonePid + "-abcdef.png", 2);
       OldTemporary(f, std::string(".recent.ipmhost-") + kGonePid + "-abcdef.png", 0);
       OldTemporary(f, ".alive.ipmhost-" + std::to_string(::getpid()) + "-abcdef.png", 2);
       return std::vector<std::string>{Photo(f, "in.png"), f / "out.png"};
     },
     "out.png", Expect::kFiltered, nullptr,
     [](const ScratchFolder& f) {
       EXPECT_FALSE(FileExists(f / (std::string(".old.ipmhost-") + kGonePid + "-abcdef.png")));
       EXPECT_TRUE(FileExists(f / (std::string(".recent.ipmhost-") + kGonePid + "-abcdef.png")));
       EXPECT_TRUE(FileExists(f / (".alive.ipmhost-" + std::to_string(::getpid()) + "-abcdef.png")));
     }},
    // Many threads asked for, little address space: fewer threads, no crash.
    {"ManyThreadsUnderAnAddressSpaceLimit",
     [](const ScratchFolder& f) { return std::vector<std::string>{Photo(f, "in.png"), f / "out.png", "--threads", "1024"}; },
     "out.png", Expect::kFiltered, nullptr, nullptr, Limited(RLIMIT_AS, 300000000)},
    {"PalettePng",
     [](const ScratchFolder& f) {
       SamplePicture({3, 8, false}).pngsave((f / "palette.png").c_str(), vips::VImage::option()->set("palette", true));
       return std::vector<std::string>{f / "palette.png", f / "out.png"};
     },
     "out.png", Expect::kConverted, "palette.png: a palette picture, filtered and written as 8-bit RGB"},
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

class HostileFile : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileFile, GetsACorrectResultOrOneLineOfErrorAndNoOutput) {
  const HostileCase& c = GetParam();
  const bool limitsSpace = std::any_of(c.conditions.limits.begin(), c.conditions.limits.end(),
                                       [](const auto& limit) { return limit.first == RLIMIT_AS; });
  if (limitsSpace && kUnderSanitizer) GTEST_SKIP() << "a sanitizer maps more address space than any limit";
  ScratchFolder folder;
  std::vector<std::string> arguments = {"apply", "-q", "SkylightFilter"};
  for (const std::string& argument : c.setup(folder)) arguments.push_back(argument);
  const std::vector<std::string> inputs = folder.Names();

  const ProgramRun run = RunIpmhost(arguments, {}, c.conditions);
  const std::vector<std::string> lines = Lines(run.err);
  if (c.expect == Expect::kFiltered) {
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
  } else {
    ASSERT_EQ(lines.size(), 1u) << run.err;
    EXPECT_EQ(lines[0].rfind("ipmhost: ", 0), 0u) << run.err;
    EXPECT_THAT(lines[0], HasSubstr(c.message));
  }
  if (c.expect == Expect::kRefused) {
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(folder.Names(), inputs) << "nothing written beside the inputs";
    return;
  }
  EXPECT_EQ(run.status, 0) << run.err;
  if (c.check) {
    c.check(folder);
  } else if (c.expect == Expect::kConverted) {
    const vips::VImage output = LoadPicture(folder / c.output);
    EXPECT_EQ(output.bands(), 3);
    EXPECT_EQ(output.format(), VIPS_FORMAT_UCHAR);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryHostileFile, HostileFile, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<HostileCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace ipmtest
