// cFilterBase<Filter>: the part of every filter class that is the same for
// all six. It enters the filter into the module's list (the entry the build
// states, framework/module_identity.h, with a factory of Filter), hands out
// the module's UI document, owns the table of the six kernels, declares and
// reads the controls from the filter's table (framework/filter_controls.h),
// holds the pictures of its pop-up's items and keeps Prepare's rule of the
// zero-height request. A filter states what is its own:
//
//   class Foliage : public cFilterBase<Foliage> {
//    public:
//     static constexpr bool kHasAdvancedTab = false;
//     // The level's kernel with what Prepare built (the base's kernel
//     // table calls it for each level and sample width).
//     template <class Level, class Sample>
//     int32_t RenderLevel(const ipmRenderRequest& request) const;
//    private:
//     friend cFilterBase<Foliage>;
//     // Optional, each with a default here:
//     void BuildTables();       // Prepare's tables, once the checked read succeeded
//     void BuildRenderState();  // what the kernels read; see Prepare below
//     ... members ...
//    public:
//     static constexpr ipm::Control<Foliage> kControls[] = {...};  // after the members it names
//   };
//
// A member that starts at its control's default says so with
// `kDefault<&Filter::member_>`. The filter's constructor is defined in the
// filter's own source file: building it there is what enters the filter
// into the module's list.
#pragma once

#include <cstdint>
#include <new>

#include "framework/common_filter.h"
#include "framework/dispatch.h"
#include "framework/filter_controls.h"
#include "framework/module_identity.h"
#include "framework/swatch_set.h"
#include "module/ipm_registry.h"

template <class Filter>
class cFilterBase : public ipmCommonFilter {
 public:
  explicit cFilterBase(ipmHost* host)
      : ipmCommonFilter(host, Filter::kHasAdvancedTab, kKernels),
        swatches_(kPictures.pictures.firstResource, kPictures.count, kPictures.pictures.ownership) {
    // Naming the registrar here makes every filter that is built enter the
    // module's list when the module loads.
    (void)&kRegistrar;
  }

  // Declares the controls of the table, then the pictures of the pop-up's
  // items; the result is the last host call's.
  int32_t DeclareParameters() final {
    ipmHost* host = Host();
    if (host == nullptr || host->parameters == nullptr) return 0;
    const int32_t declared = ipm::DeclareControls(host, Self(), Filter::kControls);
    return swatches_.Count() > 0 ? swatches_.Declare(host) : declared;
  }

  // Only a request without rows reads the controls, each in the table's
  // order; only the last read's result counts. When it fails, Prepare
  // returns it and keeps the tables, but the values the earlier reads wrote
  // stay, and what the kernels read is derived from them again, as it is
  // from every Prepare that read the controls.
  int32_t Prepare(ipmRenderRequest* request) final {
    if (request == nullptr || request->rect.height != 0) return 0;
    ipmHost* host = Host();
    if (host == nullptr || host->parameters == nullptr) return 0;
    Filter& self = Self();
    const int32_t status = ipm::ReadControls(host, self, Filter::kControls);
    if (status == 0) self.BuildTables();
    self.BuildRenderState();
    return status;
  }

  int32_t GetUIDescription(const char** document) final {
    *document = ipm::kModuleUiDocument;
    return 0;
  }

  // The pictures of the pop-up's items ("popupa1" and up), none without one.
  static constexpr int SwatchCount() { return kPictures.count; }
  ipmBitmapHandle Swatch(int index) const { return swatches_[index]; }

  // The entry the kernel table holds for each level and sample width.
  template <class Level, class Sample>
  static int32_t Kernel(ipmCommonFilter& filter, const ipmRenderRequest& request) {
    return static_cast<const Filter&>(filter).template RenderLevel<Level, Sample>(request);
  }

 protected:
  template <auto kMember>
  static constexpr int32_t kDefault = ipm::DefaultOf(Filter::kControls, kMember);

  void BuildTables() {}
  void BuildRenderState() {}

 private:
  Filter& Self() { return static_cast<Filter&>(*this); }
  static constexpr ipm::PopupPictures kPictures = ipm::PopupPicturesOf(Filter::kControls);

  static constexpr ipm::KernelTable kKernels = ipm::MakeKernelTable<cFilterBase>();

  static ipmFilter* IPM_CALL Create(ipmHost* host) { return new (std::nothrow) Filter(host); }
  static inline const ipmFilterRegistrar kRegistrar{&ipm::kModuleFilter, &Create};

  cSwatchSet swatches_;
};
