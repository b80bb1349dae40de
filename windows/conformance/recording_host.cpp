/*
 * Implements the callbacks a filter reaches through the host record. The constructor wires them
 * into the tables; each callback that needs state gets back to its object through the record's
 * owner pointer. Declared defaults are appended to lists, and the getters answer from those same
 * lists, so a value can be read only after it was declared.
 */
#include "recording_host.h"

#include <type_traits>

namespace conformance {

RecordingHost::RecordingHost() {
  static_assert(std::is_standard_layout_v<HostRecord>, "services find the host through its record");
  parameters_.GetParameter = &GetParameter;
  parameters_.SetParameterDefault = &SetParameterDefault;
  parameters_.GetColorParameter = &GetColorParameter;
  parameters_.SetColorParameterDefault = &SetColorParameterDefault;
  parameters_.SetHistogram = &SetHistogram;
  parameters_.SetImageLabel = &SetImageLabel;
  parameters_.SetText = &SetText;
  record_.host.IsCancelled = &IsCancelled;
  record_.host.parameters = &parameters_;
  record_.host.images = nullptr;  // nothing is rendered through this host
  // The record and its table pointer refer to this very object, so it must stay at one address
  // while a filter holds the record.
  record_.owner = this;
}

uint8_t IPM_CALL RecordingHost::IsCancelled(ipmHost*) { return 0; }

int32_t IPM_CALL RecordingHost::GetParameter(ipmHost* host, const char* name, int32_t* value) {
  // The first match wins: after declaring 5 and then 9 under one name, the list holds both and
  // this returns 5.
  for (const auto& [declared, fallback] : From(host).defaults_) {
    if (declared == name) {
      *value = fallback;
      return 0;
    }
  }
  // An undeclared name yields 1 and leaves the output untouched.
  return 1;
}

int32_t IPM_CALL RecordingHost::SetParameterDefault(ipmHost* host, const char* name, int32_t value) {
  From(host).defaults_.emplace_back(name, value);
  return 0;
}

int32_t IPM_CALL RecordingHost::GetColorParameter(ipmHost* host, const char* name, double* rgb) {
  for (const auto& [declared, color] : From(host).colorDefaults_) {
    if (declared == name) {
      for (int i = 0; i < 3; ++i) rgb[i] = color[size_t(i)];
      return 0;
    }
  }
  return 1;
}

int32_t IPM_CALL RecordingHost::SetColorParameterDefault(ipmHost* host, const char* name,
                                                         const double* rgb) {
  From(host).colorDefaults_.emplace_back(name, std::vector<double>(rgb, rgb + 3));
  return 0;
}

int32_t IPM_CALL RecordingHost::SetHistogram(ipmHost*, const char*, ipmHistogram* histogram) {
  // Nothing is kept, so the histogram is given back at once through its own callback.
  if (histogram != nullptr && histogram->release != nullptr) histogram->release(histogram);
  return 0;
}

int32_t IPM_CALL RecordingHost::SetImageLabel(ipmHost* host, const char* name, ipmBitmapHandle bitmap) {
  // Only the handle is stored; the bitmap is neither copied nor deleted here.
  From(host).labels_.emplace_back(name, bitmap);
  return 0;
}

int32_t IPM_CALL RecordingHost::SetText(ipmHost*, const char*, const char*) { return 0; }

}  // namespace conformance
