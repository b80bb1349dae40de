// The six filter modules the build made, each loaded once through the
// reference host's loader, with what their design says about the host
// services they use.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/filter_instance.h"
#include "host/host_image.h"
#include "host/module_loader.h"
#include "host/reference_host.h"
#include "tests/support/test_host.h"

namespace reliability {

struct FilterFacts {
  const char* identifier;
  const char* lastRead;  // the control whose read Prepare checks
  bool usesWorkImage;    // CreateImage and BlurImage in every render
  bool hasAdvancedTab;   // GetHistogram, SetText and SetHistogram after a render
};

struct BuiltFilter {
  FilterFacts facts;
  std::unique_ptr<ipm::host::Module> module;
};

// In the order of the table in built_filters.cpp; fails the test program
// when a module is missing.
const std::vector<BuiltFilter>& BuiltFilters();

// A fresh host with one filter object on it.
struct FilterOnHost {
  explicit FilterOnHost(const BuiltFilter& filter);
  ipmtest::TestHost host;
  std::unique_ptr<ipm::host::FilterInstance> instance;
};

// A picture of reproducible noise, and an unwritten destination like it.
// (The filter harness has its own, but it needs a filter linked in; these
// tests load the modules.)
std::unique_ptr<ipm::host::HostImage> NoisePicture(int32_t type, int32_t width, int32_t height,
                                                 ipm::host::ImageLayout layout = {});
std::unique_ptr<ipm::host::HostImage> UnwrittenLike(const ipm::host::HostImage& source);

// No pixel of `image` written / every pixel written.
bool Untouched(const ipm::host::HostImage& image);
bool AllWritten(const ipm::host::HostImage& image);

// "vt2::SkylightFilter" -> "SkylightFilter", for test names.
std::string ShortName(const std::string& identifier);

// Bytes the process has allocated and not freed: the sanitizer's count
// under AddressSanitizer, the C library's otherwise.
int64_t AllocatedBytes();

}  // namespace reliability
