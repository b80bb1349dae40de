// A host record for the Foliage and Graduated Orange tests that logs the
// declaration calls in their order ("SetParameterDefault popup 0",
// "SetImageLabel popupa1", ...) and lets SetImageLabel answer a chosen code.
// The reference host keeps defaults and labels in separate lists and always
// answers 0; these tests need the order between the two and a failing label.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "module/ipm_records.h"

namespace declaration_test {

class DeclarationLog {
 public:
  DeclarationLog() {
    parameters_.SetParameterDefault = &SetParameterDefault;
    parameters_.SetImageLabel = &SetImageLabel;
    parameters_.SetText = &SetText;
    holder_.record.parameters = &parameters_;
    holder_.owner = this;
  }
  DeclarationLog(const DeclarationLog&) = delete;
  DeclarationLog& operator=(const DeclarationLog&) = delete;

  ipmHost* Record() { return &holder_.record; }

  // What SetImageLabel answers for the label of that name (0 for others).
  std::string failingLabel;
  int32_t failingLabelResult = 0;

  std::vector<std::string> calls;

 private:
  struct Holder {
    ipmHost record;  // first: the filter hands back its address
    DeclarationLog* owner;
  };

  static DeclarationLog& Of(ipmHost* host) { return *reinterpret_cast<Holder*>(host)->owner; }

  static int32_t IPM_CALL SetParameterDefault(ipmHost* host, const char* name, int32_t value) {
    Of(host).calls.push_back(std::string("SetParameterDefault ") + name + " " + std::to_string(value));
    return 0;
  }
  static int32_t IPM_CALL SetImageLabel(ipmHost* host, const char* name, ipmBitmapHandle) {
    DeclarationLog& self = Of(host);
    self.calls.push_back(std::string("SetImageLabel ") + name);
    return self.failingLabel == name ? self.failingLabelResult : 0;
  }
  static int32_t IPM_CALL SetText(ipmHost* host, const char* name, const char* text) {
    Of(host).calls.push_back(std::string("SetText ") + name + " " + text);
    return 0;
  }

  Holder holder_{};
  ipmParameterServices parameters_{};
};

}  // namespace declaration_test
