/*
 * Carries a filter between host and kernels: the region of interest grows by the margins the
 * derived class reports, rendering goes to the dispatch, and the advanced tab's histogram is
 * turned into four label texts. The label names, the text buffers and the statistics zones share
 * one index, so their orders must stay the same. Null requests are answered with 0 and change
 * nothing.
 */
#include "framework/common_filter.h"

#include <algorithm>
#include <cstring>

#include "framework/clipping_statistics.h"
#include "platform/platform.h"

const char* const ipmCommonFilter::kStatisticsLabelNames[kStatisticsLabels] = {
    "RedIntegral", "GreenIntegral", "OrangeIntegral", "BlueIntegral"};

// The kernel table is kept by reference and must outlive the filter.
ipmCommonFilter::ipmCommonFilter(ipmHost* host, bool hasAdvancedTab,
                                 const ipm::KernelTable& kernels)
    : ipmFilter(host), hasAdvancedTab_(hasAdvancedTab ? 1 : 0), kernels_(kernels) {
  const ipmParameterServices* services = host ? host->parameters : nullptr;
  if (hasAdvancedTab_ && services != nullptr) {
    for (const char* label : kStatisticsLabelNames) services->SetText(host, label, "");
  }
  // Loaded even without a host to show it; the destructor deletes the handle either way.
  logoBitmap_ = ipm::platform::LoadBitmapResource(ipm::platform::kLogoBitmap,
                                                   ipm::platform::BitmapOwnership::kOwned);
  if (services != nullptr) services->SetImageLabel(host, "oruvtplogo", logoBitmap_);
}

ipmCommonFilter::~ipmCommonFilter() { ipm::platform::DeleteBitmap(logoBitmap_); }

void ipmCommonFilter::GetMargins(double, int32_t* horizontal, int32_t* vertical) {
  *horizontal = 0;
  *vertical = 0;
}

int32_t ipmCommonFilter::GetRegionOfInterest(ipmRegionRequest* request) {
  if (request == nullptr) return 0;
  int32_t mx = 0, my = 0;
  GetMargins(request->scale, &mx, &my);
  // 64-bit so that any request and margins stay defined; the results are
  // limited to the int32 range the record holds.
  auto widen = [](int32_t at, int32_t length, int32_t margin, int32_t limit, int32_t* outAt,
                  int32_t* outLength) {
    int64_t a = int64_t(at) - margin;
    int64_t n = int64_t(length) + 2 * int64_t(margin);
    // What sticks out before 0 is cut from the length too, so the far edge stays put. With at 10,
    // length 100, margin 16 and limit 120: a = -6 and n = 132 become 0 and 126, then the limit
    // cuts n to 120.
    if (a < 0) {
      n += a;
      a = 0;
    }
    if (a + n > limit) n = int64_t(limit) - a;
    *outAt = int32_t(std::clamp<int64_t>(a, INT32_MIN, INT32_MAX));
    *outLength = int32_t(std::clamp<int64_t>(n, INT32_MIN, INT32_MAX));
  };
  widen(request->requested.x, request->requested.width, mx, request->imageWidth,
        &request->needed.x, &request->needed.width);
  widen(request->requested.y, request->requested.height, my, request->imageHeight,
        &request->needed.y, &request->needed.height);
  return 0;
}

int32_t ipmCommonFilter::GetUserInterface(const char** document) {
  GetUIDescription(document);
  return 0;
}

int32_t ipmCommonFilter::Render(ipmRenderRequest* request) {
  if (request == nullptr) return 0;
  return ipm::DispatchRender(*this, *request);
}

int32_t ipmCommonFilter::IsControlEnabled(ipmControlQuery* query) {
  if (query == nullptr) return 0;
  // Every control counts as enabled, a nameless one included, unless it is one of the four
  // statistics labels.
  query->enabled = 1;
  if (query->name == nullptr) return 0;
  for (const char* label : kStatisticsLabelNames) {
    if (std::strcmp(query->name, label) == 0) query->enabled = 0;
  }
  return 0;
}

int32_t ipmCommonFilter::UpdateDisplay(ipmDisplayRequest* request) {
  if (!hasAdvancedTab_) return 0;
  ipmHost* host = Host();
  // Without the parameter services there is nowhere to show the results, and
  // nothing is asked of the host.
  if (host == nullptr || host->images == nullptr || host->parameters == nullptr ||
      request == nullptr) {
    return 0;
  }
  ipmHistogram* histogram = host->images->GetHistogram(request->image);
  // A host that has no histogram to give leaves the display as it was.
  if (histogram == nullptr || histogram->combined == nullptr || histogram->red == nullptr ||
      histogram->green == nullptr || histogram->blue == nullptr) {
    // An incomplete histogram still has to be given back to the host.
    if (histogram != nullptr && histogram->release != nullptr) histogram->release(histogram);
    return 0;
  }
  ipm::ComputeClippingStatistics(histogram, statisticsText_);
  for (int label = 0; label < kStatisticsLabels; ++label) {
    host->parameters->SetText(host, kStatisticsLabelNames[label], statisticsText_[label]);
  }
  // Must follow the statistics, which put the combined counts and bar colours into the histogram,
  // and come before its release.
  host->parameters->SetHistogram(host, "AdvancedHistogram", histogram);
  if (histogram->release != nullptr) histogram->release(histogram);
  return 0;
}
