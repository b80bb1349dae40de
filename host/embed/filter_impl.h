// What a Catalog and a Filter of the embedding interface hold: the host's
// own objects behind them. For the interface's implementation alone.
#pragma once

#include <memory>
#include <vector>

#include "host/embed/filter_host.h"
#include "host/filter_instance.h"
#include "host/host_image.h"
#include "host/module_loader.h"
#include "host/reference_host.h"

namespace ipm::embed {

struct Catalog::Impl {
  std::vector<FilterInfo> filters;
  std::vector<std::shared_ptr<const ipm::host::Module>> modules;  // the module of each filter
  std::vector<SkippedModule> skipped;
};

struct Filter::Impl {
  FilterInfo info;
  std::shared_ptr<const ipm::host::Module> module;  // outlives the instance
  std::unique_ptr<ipm::host::Host> host;            // outlives the instance too
  std::unique_ptr<ipm::host::FilterInstance> instance;
  UiModel ui;
  bool check = false;

  // The host's images for a picture of this size: checked when the filter is.
  std::unique_ptr<ipm::host::HostImage> NewImage(int32_t pixelType, int32_t width, int32_t height,
                                                 const ipm::host::ImageLayout& layout, std::string* error) const;
};

// Filter::Plan, for the stream too.
RenderPlan PlanRender(const Filter::Impl& impl, int32_t width, int32_t height, const PixelFormat& format,
                      const RenderOptions& options);

// The host's pixel type for a format: 8, 16, 24 or 48.
inline int32_t PixelTypeOf(const PixelFormat& format) { return format.colourChannels * format.bitsPerSample; }

}  // namespace ipm::embed
