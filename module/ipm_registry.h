// The module's export, its two static records and the list of filters it
// offers. Each filter enters itself at load time through one static
// ipmFilterRegistrar.
#pragma once

#include "module/ipm_records.h"

namespace ipm {

ipmModuleInfo* ModuleInfo();
const ipmModuleFunctions* ModuleFunctions();

}  // namespace ipm

class ipmFilterRegistrar {
 public:
  ipmFilterRegistrar(const ipmFilterDescriptor* descriptor, ipmFilterFactory factory);
  ~ipmFilterRegistrar();

  ipmFilterRegistrar(const ipmFilterRegistrar&) = delete;
  ipmFilterRegistrar& operator=(const ipmFilterRegistrar&) = delete;

  const ipmFilterEntry* Entry() const { return entry_; }

 private:
  ipmFilterEntry* entry_;
};

// Defines the factory of `FilterClass` and enters the filter described by
// `descriptor` into the module's list.
#define IPM_REGISTER_FILTER(FilterClass, descriptor)                              \
  namespace {                                                                     \
  ipmFilter* IPM_CALL FilterClass##Factory(ipmHost* host) {                       \
    return new (std::nothrow) FilterClass(host);                                  \
  }                                                                               \
  const ipmFilterRegistrar FilterClass##Registrar(&(descriptor), &FilterClass##Factory); \
  }
