// The module entry on systems without Windows: on load, keep the module's
// handle as the instance through which its resources are found.
#include <dlfcn.h>

#include "platform/platform.h"

namespace {

__attribute__((constructor)) void ModuleAttach() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ModuleAttach), &info) != 0) {
    ipm::platform::SetModuleInstance(info.dli_fbase);
  }
}

}  // namespace
