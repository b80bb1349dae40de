/*
 * Supplies the reliability tests with the built filter modules, pictures to run them on and a
 * count of allocated memory. The modules are loaded from disk on first use and kept for the life
 * of the process, and FilterOnHost makes an instance from one of them. NoisePicture gives
 * repeatable input, while UnwrittenLike prepares an output whose pixels Untouched and AllWritten
 * can later examine.
 */
#include "built_filters.h"
#include "tests/support/test_images.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
// Two tests are needed because gcc announces the sanitizer with a macro and clang through
// __has_feature.
#define RELIABILITY_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RELIABILITY_ASAN 1
#endif
#endif
#ifdef RELIABILITY_ASAN
// Declared here: gcc's sanitizer runtime has the function but ships no
// header for it.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace reliability {
namespace {

constexpr FilterFacts kFacts[] = {
    {"vt2::ReflectorSoftGold", "slider4val", true, false},
    {"vt2::PhotoStylerVaritone", "slider2adv", false, true},
    {"vt2::GraduatedOrange", "slider2adv", false, true},
    {"vt2::Foliage", "popup", false, false},
    {"vt2::SkylightFilter", "slider1val", false, false},
    {"vt2::WhiteNeutralizer", "slider2adv", false, true},
};

// Paired by position with kFacts: entry i must be the module that contains filter i, so both
// tables have to be changed together.
constexpr const char* kModules[] = {"oruVT_ReflectorSoftGold", "oruVT_PhotoStylerVaritone",
                                    "oruVT_GraduatedOrange",   "oruVT_Foliage",
                                    "oruVT_SkylightFilter",    "oruVT_WhiteNeutralizer"};

std::vector<BuiltFilter> Load() {
  std::vector<BuiltFilter> filters;
  for (size_t i = 0; i < std::size(kFacts); ++i) {
    std::string error;
    auto module = ipm::host::Module::Load(std::string(IPM_MODULE_DIR) + "/" + kModules[i] + ".ipm", &error);
    // The null test comes first, so FindFilter is not called when loading failed.
    if (module == nullptr || module->FindFilter(kFacts[i].identifier) == nullptr) {
      std::fprintf(stderr, "reliability tests: %s\n", error.c_str());
      // Stops the whole run, since the tests would otherwise go on with an incomplete list.
      std::abort();
    }
    filters.push_back(BuiltFilter{kFacts[i], std::move(module)});
  }
  return filters;
}

}  // namespace

const std::vector<BuiltFilter>& BuiltFilters() {
  // A local static is filled once, on the first call, even when several threads arrive together.
  static const std::vector<BuiltFilter> filters = Load();
  return filters;
}

FilterOnHost::FilterOnHost(const BuiltFilter& filter) {
  std::string error;
  instance = filter.module->CreateFilter(host, filter.facts.identifier, &error);
  // Records a failure without leaving the test, so instance stays null and the caller must check
  // it before use.
  if (instance == nullptr) ADD_FAILURE() << error;
}

std::unique_ptr<ipm::host::HostImage> NoisePicture(int32_t type, int32_t width, int32_t height,
                                                 ipm::host::ImageLayout layout) {
  auto image = ipmtest::NewImage(type, width, height, layout);
  // A fixed seed makes the noise the same on every run. It must not be zero, because the shifts
  // and exclusive-ors below would then give zero for ever.
  uint32_t state = 0x2545F491u;
  for (int plane = 0; plane < image->Channels(); ++plane) {
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // The remainder keeps samples within range: a maximum of 255 gives state % 256, so 0 to
        // 255.
        image->SetSample(x, y, plane, uint16_t(state % (uint32_t(image->MaxSample()) + 1)));
      }
    }
  }
  return image;
}

std::unique_ptr<ipm::host::HostImage> UnwrittenLike(const ipm::host::HostImage& source) {
  // Takes over type and size but not the source's layout, which is left at the default.
  auto image = ipmtest::NewImage(source.PixelType(), source.Width(), source.Height());
  image->Checks()->FillUnwritten();
  return image;
}

bool Untouched(const ipm::host::HostImage& image) {
  for (int32_t y = 0; y < image.Height(); ++y) {
    for (int32_t x = 0; x < image.Width(); ++x) {
      if (!image.Checks()->IsUnwritten(x, y)) return false;
    }
  }
  return true;
}

// Not the opposite of Untouched: a partly written picture makes both return false.
bool AllWritten(const ipm::host::HostImage& image) {
  for (int32_t y = 0; y < image.Height(); ++y) {
    for (int32_t x = 0; x < image.Width(); ++x) {
      if (image.Checks()->IsUnwritten(x, y)) return false;
    }
  }
  return true;
}

std::string ShortName(const std::string& identifier) {
  // Expects "::" in the identifier. In "vt2::Foliage" it is found at 3, so the name starts at 5
  // and gives "Foliage".
  return identifier.substr(identifier.find("::") + 2);
}

int64_t AllocatedBytes() {
#ifdef RELIABILITY_ASAN
  // The sanitizer brings its own allocator, so the count has to come from its runtime and not from
  // the C library.
  return int64_t(__sanitizer_get_current_allocated_bytes());
#else
  return int64_t(mallinfo2().uordblks);
#endif
}

}  // namespace reliability
