// The module's export, its two static records and the list of filters it
// offers. Each filter enters itself at load time through one static
// ipmFilterRegistrar.
#pragma once

#include "module/ipm_records.h"

namespace ipm {

ipmModuleInfo* ModuleInfo();
const ipmModuleFunctions* ModuleFunctions();

// What the table's ShowAbout does: the module entry binds it to the
// platform's about window when the module is loaded; unbound, the entry
// does nothing.
using AboutAction = void (*)();
void BindAboutWindow(AboutAction show);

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
