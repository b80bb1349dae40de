// Test support for the filters: a filter created in-process through the
// module's own CreateFilter (the test links the frame and one filter's
// objects), driven by the test host (test_host.h).
//
//   ipmtest::FilterHarness f("vt2::SkylightFilter");
//   f.Set("slider1val", 40);
//   ipmtest::Pixel out = f.RenderPixel(24, 3000, 2000, 0, 999, {100, 80, 60});
//
// Levels: the module's own dispatch picks its level once per process, so
// renders that must run at a chosen level go through a proxy interface whose
// Render calls that level's driver directly (ipm::RunDriver).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/common_filter.h"
#include "framework/implementation.h"
#include "host/filter_instance.h"
#include "host/host_image.h"
#include "host/render_driver.h"
#include "tests/support/pictures.h"
#include "tests/support/test_host.h"
#include "tests/support/test_images.h"

namespace ipmtest {

using Pixel = std::array<int32_t, 3>;

// 0: the module's own dispatch; otherwise the level whose driver renders.
using Level = int32_t;
constexpr Level kModuleDispatch = 0;
constexpr Level kAllLevels[] = {ipm::kLevelAnsic, ipm::kLevelSse, ipm::kLevelSse2, ipm::kLevelAltivec};

class FilterHarness {
 public:
  // Creates the filter with `identifier` through the linked module's
  // CreateFilter; fails the current test when that gives nothing.
  explicit FilterHarness(const std::string& identifier);
  ~FilterHarness();
  FilterHarness(const FilterHarness&) = delete;
  FilterHarness& operator=(const FilterHarness&) = delete;

  TestHost& Host() { return *host_; }
  ipm::host::FilterInstance& Instance() { return *instance_; }
  ipmFilterInterface* Interface() { return instance_->Interface(); }
  ipmCommonFilter& Object();
  template <class Filter>
  Filter& As() {
    return static_cast<Filter&>(Object());
  }

  void Set(const std::string& control, int32_t value) { host_->SetValue(control, value); }
  void SetColor(const std::string& control, double r, double g, double b) {
    host_->SetColor(control, r, g, b);
  }
  // Prepare with a zero-height rectangle, as the host's render driver does.
  int32_t Prepare();

  // Renders the one-pixel request (x, y) of a width x height picture of
  // `pixelType` whose every pixel is `value` (grey types take value[0]), and
  // returns the output pixel (grey: all three the same). Prepares first.
  // The picture is the source; the work image fill, if set on the host,
  // stands in for the blur.
  Pixel RenderPixel(int32_t pixelType, int32_t width, int32_t height, int32_t x, int32_t y,
                    Pixel value, Level level = kModuleDispatch);

  // Renders `source` into a new destination of the same type and size with
  // `options` at `level`; fails the current test when the render is not
  // clean (guards, locks, violations) or returns nonzero. `status` receives
  // the render's status when given (then a nonzero status is not a failure).
  std::unique_ptr<ipm::host::HostImage> Render(ipm::host::HostImage& source,
                                             const ipm::host::RenderOptions& options,
                                             Level level = kModuleDispatch,
                                             ipm::host::RenderReport* report = nullptr);

 private:
  struct Proxy;
  ipm::host::FilterInstance& InstanceAt(Level level);

  std::unique_ptr<TestHost> host_;
  std::unique_ptr<ipm::host::FilterInstance> instance_;
  std::vector<std::unique_ptr<Proxy>> proxies_;
  std::vector<std::unique_ptr<ipm::host::FilterInstance>> proxyInstances_;
};

// A flat image (NoiseImage, pictures.h, makes one of noise).
std::unique_ptr<ipm::host::HostImage> FlatImage(int32_t pixelType, int32_t width, int32_t height,
                                              Pixel value, ipm::host::ImageLayout layout = {});

// Renders a noise picture at every level, with several source tile layouts
// and 1 and 4 threads, and expects the same pixels everywhere. With
// `requestGridMayVary` (filters whose pixels do not depend on how the
// picture is split into requests) the request grid varies too; otherwise
// every render uses `fixedGrid`.
struct SamePixelsOptions {
  int32_t width = 157;
  int32_t height = 93;
  uint32_t seed = 1;
  bool requestGridMayVary = true;
  ipm::host::RenderOptions fixedGrid = {};  // tiles 0 x 0: one whole-image request
};
void ExpectSamePixelsEverywhere(FilterHarness& filter, int32_t pixelType,
                                const SamePixelsOptions& options = {});

// Output pixel of an image as read by the modules' three planes.
Pixel PixelAt(const ipm::host::HostImage& image, int32_t x, int32_t y);

}  // namespace ipmtest
