// ipmCommonFilter: what all six filters share. It widens the region of
// interest by the filter's margins, hands out the UI document, shows the
// logo, owns the four statistics labels of the advanced tab and renders
// through the kernel dispatch.
#pragma once

#include <cstdint>

#include "framework/dispatch.h"
#include "module/ipm_filter.h"

class ipmCommonFilter : public ipmFilter {
 public:
  static constexpr int kStatisticsLabels = 4;
  static constexpr int kStatisticsTextBytes = 32;
  // The labels in the order of `statisticsText`.
  static const char* const kStatisticsLabelNames[kStatisticsLabels];

  ipmCommonFilter(ipmHost* host, bool hasAdvancedTab, const ipm::KernelTable& kernels);
  ~ipmCommonFilter() override;

  int32_t GetRegionOfInterest(ipmRegionRequest* request) override;
  int32_t GetUserInterface(const char** document) override;
  int32_t Render(ipmRenderRequest* request) override;
  int32_t UpdateDisplay(ipmDisplayRequest* request) override;
  int32_t IsControlEnabled(ipmControlQuery* query) override;

  virtual void GetMargins(double scale, int32_t* horizontal, int32_t* vertical);
  virtual int32_t GetUIDescription(const char** document) = 0;

  const ipm::KernelTable& Kernels() const { return kernels_; }
  bool HasAdvancedTab() const { return hasAdvancedTab_ != 0; }
  ipmBitmapHandle LogoBitmap() const { return logoBitmap_; }
  const char* StatisticsText(int label) const { return statisticsText_[label]; }

 private:
  char statisticsText_[kStatisticsLabels][kStatisticsTextBytes] = {};
  uint8_t hasAdvancedTab_;
  ipmBitmapHandle logoBitmap_ = nullptr;
  const ipm::KernelTable& kernels_;
};
