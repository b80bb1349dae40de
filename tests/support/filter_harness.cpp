/*
 * Creates one linked-in filter on a test host and renders pictures through it, either at the level
 * the module picks or at a forced one. A render makes a destination, binds both pictures to the
 * harness's host and hands them to the render driver with the instance that InstanceAt returns.
 * For a forced level that instance sits on a proxy table around the same filter object, so Prepare
 * and Render still work on shared state. The pixel comparison at the end builds on this, setting
 * many renders of one noise pattern against a single ANSIC reference.
 */
#include "tests/support/filter_harness.h"

#include <gtest/gtest.h>

#include <sstream>

#include "framework/common_filter.h"
#include "framework/dispatch.h"
#include "module/ipm_registry.h"

namespace ipmtest {

// An interface table in front of the real one: every entry forwards, but
// Render runs the driver of one chosen level, and Release leaves the object
// to the real instance.
struct FilterHarness::Proxy {
  ipmFilterInterface table;  // first: the entries find the proxy from it
  ipmFilterInterface* real;
  ipmCommonFilter* object;
  ipm::ImplementationLevel level;

  // The cast holds only while table sits at offset zero, so Proxy must keep it as the first member
  // and gain no virtual functions.
  static Proxy* Of(ipmFilterInterface* fi) { return reinterpret_cast<Proxy*>(fi); }
  // Forwarding entries pass this table on instead of their own argument, so the module's code
  // receives the interface it created and not the proxy.
  static ipmFilterInterface* Real(ipmFilterInterface* fi) { return Of(fi)->real; }

  static int32_t IPM_CALL Release(ipmFilterInterface*) { return 0; }
  static int32_t IPM_CALL DescribeOutput(ipmFilterInterface* fi, ipmFormatRequest* r) {
    return Real(fi)->DescribeOutput(Real(fi), r);
  }
  static int32_t IPM_CALL GetRegionOfInterest(ipmFilterInterface* fi, ipmRegionRequest* r) {
    return Real(fi)->GetRegionOfInterest(Real(fi), r);
  }
  static int32_t IPM_CALL GetUserInterface(ipmFilterInterface* fi, const char** d) {
    return Real(fi)->GetUserInterface(Real(fi), d);
  }
  static int32_t IPM_CALL Prepare(ipmFilterInterface* fi, ipmRenderRequest* r) {
    return Real(fi)->Prepare(Real(fi), r);
  }
  // Prepare was forwarded to the real table, whose self is this same object, so the driver finds
  // whatever state Prepare left there.
  static int32_t IPM_CALL Render(ipmFilterInterface* fi, ipmRenderRequest* r) {
    Proxy* p = Of(fi);
    return ipm::RunDriver(p->level, p->object->Kernels(), *p->object, *r);
  }
  static int32_t IPM_CALL ButtonPressed(ipmFilterInterface* fi, ipmControlEvent* e) {
    return Real(fi)->ButtonPressed(Real(fi), e);
  }
  static int32_t IPM_CALL IsControlEnabled(ipmFilterInterface* fi, ipmControlQuery* q) {
    return Real(fi)->IsControlEnabled(Real(fi), q);
  }
  static int32_t IPM_CALL UpdateDisplay(ipmFilterInterface* fi, ipmDisplayRequest* r) {
    return Real(fi)->UpdateDisplay(Real(fi), r);
  }
  static int32_t IPM_CALL QueryOptions(ipmFilterInterface* fi, ipmOptionsQuery* q) {
    return Real(fi)->QueryOptions(Real(fi), q);
  }
  static int32_t IPM_CALL QueryA(ipmFilterInterface* fi, void* p) { return Real(fi)->QueryA(Real(fi), p); }
  static int32_t IPM_CALL QueryB(ipmFilterInterface* fi, void* p) { return Real(fi)->QueryB(Real(fi), p); }

  // The initialisers follow the field order of ipmFilterInterface, and a new entry must go in at
  // its matching place. self is copied from the real table, so code that reads it through a proxy
  // reaches the same object.
  Proxy(ipmFilterInterface* realTable, ipmCommonFilter* filter, ipm::ImplementationLevel at)
      : table{3,          realTable->self, &Release,         &DescribeOutput, &GetRegionOfInterest,
              &GetUserInterface, &Prepare, &Render,          &ButtonPressed,  &IsControlEnabled,
              &UpdateDisplay,    &QueryOptions, &QueryA,     &QueryB},
        real(realTable),
        object(filter),
        level(at) {}
};

FilterHarness::FilterHarness(const std::string& identifier) : host_(new TestHost) {
  ipmFilterInterface* fi = ipm::ModuleFunctions()->CreateFilter(host_->Record(), identifier.c_str());
  EXPECT_NE(fi, nullptr) << "CreateFilter gave nothing for " << identifier;
  // instance_ stays null here, and the other methods dereference it without a check, so a test
  // cannot go on with this harness.
  if (fi == nullptr) return;
  instance_ = std::make_unique<ipm::host::FilterInstance>(*host_, fi, identifier);
}

FilterHarness::~FilterHarness() {
  // Proxy instances go while the tables they point at and the real instance still exist. proxies_
  // and host_ are members and outlive this body.
  proxyInstances_.clear();
  instance_.reset();
}

ipmCommonFilter& FilterHarness::Object() {
  return *static_cast<ipmCommonFilter*>(instance_->Interface()->self);
}

int32_t FilterHarness::Prepare() {
  ipmRenderRequest request{nullptr, nullptr, {0, 0, 0, 0}, 1.0};
  return instance_->Prepare(request);
}

// Each call with a forced level adds a new proxy and instance, kept until the harness is
// destroyed. The returned reference survives later calls because the vectors hold pointers, and
// growing them moves no instance.
ipm::host::FilterInstance& FilterHarness::InstanceAt(Level level) {
  if (level == kModuleDispatch) return *instance_;
  proxies_.push_back(std::make_unique<Proxy>(instance_->Interface(), &Object(),
                                             ipm::ImplementationLevel(level)));
  proxyInstances_.push_back(
      std::make_unique<ipm::host::FilterInstance>(*host_, &proxies_.back()->table, instance_->Identifier()));
  return *proxyInstances_.back();
}

Pixel FilterHarness::RenderPixel(int32_t pixelType, int32_t width, int32_t height, int32_t x,
                                 int32_t y, Pixel value, Level level) {
  auto source = FlatImage(pixelType, width, height, value);
  std::string error;
  auto destination = NewImage(pixelType, width, height, {}, &error);
  if (source == nullptr || destination == nullptr) {
    ADD_FAILURE() << "cannot make a " << width << "x" << height << " picture: " << error;
    // Image samples are written as 0 to 65535, so -1 also fails a caller's comparison with an
    // expected pixel.
    return {-1, -1, -1};
  }
  source->BindHost(host_.get());
  destination->BindHost(host_.get());
  destination->Checks()->FillUnwritten();
  ipm::host::RenderReport report;
  // The rectangle is origin then size: x 0 and y 999 request just that pixel, while both pictures
  // keep their full width and height.
  const int32_t status =
      ipm::host::RenderRectangle(InstanceAt(level), *source, *destination, {x, y, 1, 1}, &report);
  EXPECT_EQ(status, 0) << report.Describe();
  EXPECT_TRUE(report.Clean()) << report.Describe();
  return PixelAt(*destination, x, y);
}

// Returns null, with a test failure, when the destination cannot be made. The source stays bound
// to this harness's host after the call.
std::unique_ptr<ipm::host::HostImage> FilterHarness::Render(ipm::host::HostImage& source,
                                                          const ipm::host::RenderOptions& options,
                                                          Level level,
                                                          ipm::host::RenderReport* report) {
  std::string error;
  auto destination = NewImage(source.PixelType(), source.Width(), source.Height(), {}, &error);
  if (destination == nullptr) {
    ADD_FAILURE() << error;
    return nullptr;
  }
  source.BindHost(host_.get());
  destination->BindHost(host_.get());
  destination->Checks()->FillUnwritten();
  ipm::host::RenderReport local;
  ipm::host::RenderReport& r = report != nullptr ? *report : local;
  const int32_t status = ipm::host::RenderImage(InstanceAt(level), source, *destination, options, &r);
  // A caller that passes a report takes over both checks, Clean() as well as the status.
  if (report == nullptr) {
    EXPECT_EQ(status, 0) << r.Describe();
    EXPECT_TRUE(r.Clean()) << r.Describe();
  }
  return destination;
}

namespace {

std::unique_ptr<ipm::host::HostImage> MakeImage(int32_t pixelType, int32_t width, int32_t height,
                                                ipm::host::ImageLayout layout) {
  std::string error;
  auto image = NewImage(pixelType, width, height, layout, &error);
  EXPECT_NE(image, nullptr) << error;
  return image;
}

}  // namespace

// One row buffer is refilled per plane and written to every line: {100, 80, 60} on three channels
// gives a plane of 100s, one of 80s and one of 60s. With one channel only value[0] is read. Values
// are cut to 16 bits, so 65536 would become 0.
std::unique_ptr<ipm::host::HostImage> FlatImage(int32_t pixelType, int32_t width, int32_t height,
                                              Pixel value, ipm::host::ImageLayout layout) {
  auto image = MakeImage(pixelType, width, height, layout);
  if (image == nullptr) return nullptr;
  std::vector<uint16_t> row(static_cast<size_t>(width));
  for (int plane = 0; plane < image->Channels(); ++plane) {
    std::fill(row.begin(), row.end(), uint16_t(value[size_t(plane)]));
    for (int32_t y = 0; y < height; ++y) image->WriteRow(plane, y, 0, width, row.data());
  }
  return image;
}

Pixel PixelAt(const ipm::host::HostImage& image, int32_t x, int32_t y) {
  return {image.Sample(x, y, 0), image.Sample(x, y, 1), image.Sample(x, y, 2)};
}

// Only the source's tile layout varies, since Render gives each destination the default one. With
// a varying grid this makes 4 levels x 3 layouts x 3 grids x 2 thread counts, 72 renders besides
// the reference.
void ExpectSamePixelsEverywhere(FilterHarness& filter, int32_t pixelType,
                                const SamePixelsOptions& options) {
  const ipm::host::ImageLayout layouts[] = {ipm::host::ImageLayout::Whole(),
                                          ipm::host::ImageLayout::Tiles(16, 8),
                                          ipm::host::ImageLayout::Tiles(5, 3)};
  std::vector<ipm::host::RenderOptions> grids;
  if (options.requestGridMayVary) {
    grids.push_back({});
    ipm::host::RenderOptions tiles;
    // At the default 157x93 this gives 5 by 5 requests, the last column 9 pixels wide and the last
    // row 1 high, so ragged edges are covered too.
    tiles.tileWidth = 37;
    tiles.tileHeight = 23;
    grids.push_back(tiles);
    tiles.tileWidth = 64;
    tiles.tileHeight = 1;
    grids.push_back(tiles);
  } else {
    grids.push_back(options.fixedGrid);
  }

  auto reference = [&] {
    auto source = NoiseImage(pixelType, options.width, options.height, options.seed);
    return filter.Render(*source, grids.front(), ipm::kLevelAnsic);
  }();
  ASSERT_NE(reference, nullptr);

  for (Level level : kAllLevels) {
    for (const ipm::host::ImageLayout& layout : layouts) {
      auto source = NoiseImage(pixelType, options.width, options.height, options.seed, layout);
      // Copied by value, because the thread count is overwritten below, including one set in
      // fixedGrid.
      for (ipm::host::RenderOptions grid : grids) {
        for (int threads : {1, 4}) {
          grid.threads = threads;
          auto out = filter.Render(*source, grid, level);
          ASSERT_NE(out, nullptr);
          if (out->PixelHash() == reference->PixelHash()) continue;
          std::ostringstream where;
          // Runs only after the hashes differ. Both loops stop once a position is recorded, so it
          // is the leftmost difference in the topmost differing row; 37,0 on the 37x23 grid would
          // point at a request edge.
          for (int32_t y = 0; y < options.height && where.str().empty(); ++y) {
            for (int32_t x = 0; x < options.width && where.str().empty(); ++x) {
              if (PixelAt(*out, x, y) != PixelAt(*reference, x, y)) where << "first at " << x << "," << y;
            }
          }
          ADD_FAILURE() << "type " << pixelType << " level " << level << " layout " << layout.tileWidth
                        << "x" << layout.tileHeight << " grid " << grid.tileWidth << "x"
                        << grid.tileHeight << " threads " << threads << " differs: " << where.str();
          // The first mismatch ends the whole comparison, so later combinations go untested in
          // that run.
          return;
        }
      }
    }
  }
}

}  // namespace ipmtest
