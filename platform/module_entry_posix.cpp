// The module entry on systems without Windows: on load, keep the module's
// handle as the instance through which its resources are found and bind the
// module's about entry to the about window; on unload, close that window.
#include <dlfcn.h>

#include "module/ipm_registry.h"
#include "platform/platform.h"

namespace {

__attribute__((constructor)) void ModuleAttach() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ModuleAttach), &info) != 0) {
    ipm::platform::SetModuleInstance(info.dli_fbase);
  }
  ipm::BindAboutWindow(&ipm::platform::ShowAboutWindow);
}

__attribute__((destructor)) void ModuleDetach() { ipm::platform::DestroyAboutWindow(); }

}  // namespace
