// A host that only records what a filter declares while it is created: the
// control defaults, the colour defaults and the bitmaps it hands over. The
// record checks create their filters with it; rendering goes through the
// reference host.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "module/ipm_records.h"

namespace conformance {

class RecordingHost {
 public:
  RecordingHost();
  RecordingHost(const RecordingHost&) = delete;
  RecordingHost& operator=(const RecordingHost&) = delete;

  ipmHost* Record() { return &record_.host; }

  // In the order the filter declared them.
  const std::vector<std::pair<std::string, int32_t>>& Defaults() const { return defaults_; }
  const std::vector<std::pair<std::string, std::vector<double>>>& ColorDefaults() const {
    return colorDefaults_;
  }
  const std::vector<std::pair<std::string, ipmBitmapHandle>>& Labels() const { return labels_; }
  void ClearLabels() { labels_.clear(); }

 private:
  // Standard layout, host record first: a service finds this object from
  // the ipmHost pointer it receives.
  struct HostRecord {
    ipmHost host;
    RecordingHost* owner;
  };
  static RecordingHost& From(ipmHost* host) { return *reinterpret_cast<HostRecord*>(host)->owner; }

  static uint8_t IPM_CALL IsCancelled(ipmHost*);
  static int32_t IPM_CALL GetParameter(ipmHost* host, const char* name, int32_t* value);
  static int32_t IPM_CALL SetParameterDefault(ipmHost* host, const char* name, int32_t value);
  static int32_t IPM_CALL GetColorParameter(ipmHost* host, const char* name, double* rgb);
  static int32_t IPM_CALL SetColorParameterDefault(ipmHost* host, const char* name, const double* rgb);
  static int32_t IPM_CALL SetHistogram(ipmHost* host, const char* name, ipmHistogram* histogram);
  static int32_t IPM_CALL SetImageLabel(ipmHost* host, const char* name, ipmBitmapHandle bitmap);
  static int32_t IPM_CALL SetText(ipmHost* host, const char* name, const char* text);

  HostRecord record_{};
  ipmParameterServices parameters_{};
  std::vector<std::pair<std::string, int32_t>> defaults_;
  std::vector<std::pair<std::string, std::vector<double>>> colorDefaults_;
  std::vector<std::pair<std::string, ipmBitmapHandle>> labels_;
};

}  // namespace conformance
